// One operator instance in the stand-in host, driven in-process: caches
// changed on disk while the instance holds them, and thousands of
// evaluations switching files and load options, after which the instance's
// end releases every file handle (and, under the sanitizer build, every
// allocation: LeakSanitizer checks at exit).

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "CacheFile.h"
#include "HostileSupport.h"
#include "standin/Host.h"

namespace hostile {
namespace {

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the listing's own descriptor
}

class OperatorInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Dir().empty());
    host_.LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_.AddGrid("g", 2, 2);
    host_.Select({"g"});
    ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  }

  void Set(const std::string& parameter, const XSI::CValue& value) {
    host_.SetParameter("g", 0, parameter, value);
  }
  void Play(const std::string& path, int loadOption) {
    Set("FileName", XSI::CValue(XSI::FromUtf8(path)));
    Set("LoadOption", XSI::CValue(loadOption));
  }

  // Compares the grid at `frame` with `value(p, c)`; returns the first
  // difference, empty when there is none.
  std::string Differs(double frame, const std::function<double(int, int)>& value) {
    const XSI::MATH::CVector3Array points = host_.EvaluatePoints("g", frame);
    if (points.GetCount() != kPoints) return "point count " + std::to_string(points.GetCount());
    for (int p = 0; p < kPoints; ++p) {
      const double got[] = {points[p].GetX(), points[p].GetY(), points[p].GetZ()};
      for (int c = 0; c < 3; ++c) {
        if (got[c] != value(p, c)) {
          return "frame " + Number(frame) + " point " + std::to_string(p) + " coordinate " +
                 std::to_string(c) + ": " + Number(got[c]) + ", expected " + Number(value(p, c));
        }
      }
    }
    return "";
  }

  static std::function<double(int, int)> SampleOf(int s, int readablePoints = kPoints) {
    return [=](int p, int c) { return PlayedValue(s, p, c, readablePoints); };
  }
  static std::function<double(int, int)> Grid() { return GridValue; }

  Scratch scratch_;
  standin::Host host_;
};

// A file that another program cuts short or replaces while the instance
// holds it: every load option plays the file as it now is at the next
// evaluation, never the bytes held from before.
TEST_F(OperatorInstance, CacheCutOrReplacedOnDiskWhileHeld) {
  const std::string path = scratch_.Path("held.pc2");
  // Another program's change shows at the next tick of the reader's clock.
  const auto waitForTheChange = [] {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * FileLookStamp::kLongestTickMilliseconds));
  };
  for (bool replace : {false, true}) {
    for (int loadOption : zrtest::kLoadOptions) {
      SCOPED_TRACE(std::string(replace ? "replaced" : "cut") + ", load option " +
                   std::to_string(loadOption));
      Play(scratch_.Path("other.pc2"), loadOption);  // lets go of the last case's file
      WriteFile(path, Pc2());
      waitForTheChange();
      Play(path, loadOption);
      ASSERT_EQ(Differs(1, SampleOf(0)), "");

      if (replace) {
        // The new file starts at frame 0, so frame f shows sample f.
        const std::string fresh = scratch_.Path("fresh.pc2");
        WriteFile(fresh, Pc2(kPoints, 0, 1, 3, 3));
        ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
      } else {
        ASSERT_EQ(truncate(path.c_str(), 32 + 12 * kPoints), 0);  // sample 0 alone
      }
      waitForTheChange();

      for (int frame : {1, 2, 3}) {
        // Cut to sample 0 alone, every later time holds it.
        EXPECT_EQ(Differs(frame, SampleOf(replace ? (frame < 2 ? frame : 2) : 0)), "");
      }
    }
  }
}

// Files of both layouts, a cut one and a missing one, in turn under every
// load option: every evaluation plays what it should, holds at most the one
// file that "stream" keeps open, and the instance's end closes it.
TEST_F(OperatorInstance, TenThousandEvaluationsSwitchingFilesAndLoadOptionsLeaveNothingOpen) {
  const char* countText = std::getenv("ZR_HOSTILE_EVALUATIONS");
  const int evaluations = countText != nullptr ? std::atoi(countText) : 10000;

  struct Source {
    std::string path;
    bool opens;
    std::function<double(int, int)> (*at)(int frame);
  };
  const Source sources[] = {
      {scratch_.Path("a.pc2"), true, [](int frame) { return SampleOf(frame - 1); }},
      {scratch_.Path("b.pts"), true, [](int frame) { return SampleOf(frame < 2 ? frame : 2); }},
      {scratch_.Path("cut.pc2"), true,  // two whole samples: frame 3 holds the second
       [](int frame) { return SampleOf(frame < 3 ? frame - 1 : 1); }},
      {scratch_.Path("missing.pc2"), false, [](int) { return Grid(); }},
  };
  WriteFile(sources[0].path, Pc2());
  WriteFile(sources[1].path, Pts(1, 3, 3, true));
  WriteFile(sources[2].path, Pc2(kPoints, 1, 1, 3, 3));
  ASSERT_EQ(truncate(sources[2].path.c_str(), 32 + 12 * (2 * kPoints + 2)), 0);

  const int baseline = OpenDescriptors();
  ASSERT_GT(baseline, 0);
  int failures = 0;
  for (int i = 0; i < evaluations && failures < 5; ++i) {
    const Source& source = sources[i % 4];
    const int loadOption = (i / 4) % 3;
    const int frame = 1 + (i / 12) % 3;
    Play(source.path, loadOption);
    const std::string difference = Differs(frame, source.at(frame));
    const int held = OpenDescriptors() - baseline;
    const int expectedHeld = loadOption == 0 && source.opens ? 1 : 0;
    if (!difference.empty() || held != expectedHeld) {
      ++failures;
      ADD_FAILURE() << "evaluation " << i << ", " << source.path << ", load option " << loadOption
                    << ": " << difference << "; " << held << " files held, expected "
                    << expectedHeld;
    }
  }

  host_.UnloadPlugin(ZR_PLUGIN_LIBRARY);  // ends the instance: its _Term
  EXPECT_EQ(OpenDescriptors(), baseline);
}

// A handle of the instance that outlives the plug-in's library: what the
// host kept of the instance's evaluations (their results among them, which
// the plug-in made) goes when the instance ends, not with the handle.
TEST_F(OperatorInstance, HandleHeldPastTheUnloadHoldsNothingOfThePlugin) {
  const std::string path = scratch_.Path("a.pc2");
  WriteFile(path, Pc2());
  Play(path, 1);
  ASSERT_EQ(Differs(2, SampleOf(1)), "");
  const XSI::CustomOperator held = host_.GetOperator("g", 0);
  host_.UnloadPlugin(ZR_PLUGIN_LIBRARY);
  EXPECT_TRUE(held.IsValid());
}

}  // namespace
}  // namespace hostile
