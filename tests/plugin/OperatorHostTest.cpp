// The plug-in library as the host loads it: the operator applied through the
// menu, its parameters set as a user would, the object evaluated at frames.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CacheCodes.h"
#include "GridCache.h"
#include "PointCacheFormat.h"
#include "Scratch.h"
#include "standin/Host.h"

namespace {

using namespace gridcache;

using zrtest::kLoadOptions;

Sample Flatten(const standin::Mesh& mesh) {
  Sample values;
  for (int i = 0; i < mesh.points.GetCount(); ++i) {
    values.push_back(mesh.points[i].GetX());
    values.push_back(mesh.points[i].GetY());
    values.push_back(mesh.points[i].GetZ());
  }
  return values;
}

void ExpectNear(const Sample& got, const Sample& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t j = 0; j < got.size(); ++j) {
    EXPECT_NEAR(got[j], expected[j], 1e-9 * (1 + std::fabs(expected[j])))
        << what << ", value " << j;
  }
}

#ifdef _WIN32
// Windows lists no handles of a process at hand. An open asking to share
// nothing fails while any other handle is open: 1 means at least one.
int OpenDescriptorsOn(const std::string& path) {
  const HANDLE alone =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (alone == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : -1;
  CloseHandle(alone);
  return 0;
}

// The plug-in's callback as the host already loaded it.
void* LoadedCallback(const char* name) {
  HMODULE library = GetModuleHandleA("ZE_VazarErore.dll");
  return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}
#else
// Open descriptors of this process that point at `path`.
int OpenDescriptorsOn(const std::string& path) {
  char wanted[PATH_MAX];
  if (realpath(path.c_str(), wanted) == nullptr) return -1;
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (std::string(target) == wanted) ++count;
  }
  closedir(dir);
  return count;
}

#ifdef __linux__
// What the process holds in memory, in bytes.
std::int64_t ResidentBytes() {
  long long pages = 0;
  long long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}
#endif

// The plug-in's callback as the host already loaded it.
void* LoadedCallback(const char* name) {
  void* library = dlopen(ZR_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void* callback = dlsym(library, name);
  dlclose(library);  // only drops the reference just taken
  return callback;
}
#endif

class Operator : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_.AddGrid("grid", 2, 2);
    input_ = Flatten(host_.Evaluate("grid", 1));
    host_.Select({"grid"});
    ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
    ASSERT_EQ(host_.GetOperators("grid").size(), 1u);
  }

  void Set(const std::string& parameter, const XSI::CValue& value) {
    host_.SetParameter("grid", 0, parameter, value);
  }
  void Play(const std::string& file, int loadOption, int mode = kInterpolateLinear) {
    Set("FileName", XSI::CValue(file.c_str()));
    Set("LoadOption", XSI::CValue(loadOption));
    Set("Interpolation", XSI::CValue(mode));
  }
  Sample At(double frame) { return Flatten(host_.Evaluate("grid", frame)); }

  standin::Host host_;
  Sample input_;
  zrtest::Scratch scratch_;
  const std::string cache_ = scratch_.Write("grid.pc2", CacheFile());
};

TEST_F(Operator, PlaysTheCacheAtWholeAndFractionalFramesInEveryModeAndLoadOption) {
  Set("HermiteTension", XSI::CValue(kTension));
  Set("HermiteBias", XSI::CValue(kBias));
  const double frames[] = {-3, 1, 1.5, 2, 4.25, 6.5, 10.75, 11.5, 12, 30};
  for (int loadOption : kLoadOptions) {
    for (int mode : {0, 1, 2, 3, 4}) {
      Play(cache_, loadOption, mode);
      for (double frame : frames) {
        ExpectNear(At(frame), Expected(frame, mode, input_),
                   "load " + std::to_string(loadOption) + ", mode " + std::to_string(mode) +
                       ", frame " + std::to_string(frame));
      }
    }
  }
}

// The operator writes each result into the array it handed the host last
// time. Results the caller still holds keep their values, evaluations in any
// order play right, and so does a host that copies every array.
TEST_F(Operator, ResultsTheCallerHoldsNeverChangeWhetherTheHostSharesOrCopiesArrays) {
  Set("HermiteTension", XSI::CValue(kTension));
  Set("HermiteBias", XSI::CValue(kBias));
  for (bool copies : {false, true}) {
    host_.SetPositionCopies(copies);
    for (int loadOption : kLoadOptions) {
      for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
        Play(cache_, loadOption, mode);
        const std::string what = std::string(copies ? "copies" : "shares") + ", load " +
                                 std::to_string(loadOption) + ", mode " + std::to_string(mode);
        const Sample first = At(4.25);
        const XSI::MATH::CVector3Array held = host_.EvaluatePoints("grid", 6.5);
        const Sample onASample = At(3);
        const Sample again = At(4.25);
        ExpectNear(first, Expected(4.25, mode, input_), what + ", frame 4.25");
        ExpectNear(onASample, SceneSample(2), what + ", frame 3");
        EXPECT_EQ(again, first) << what;
        ExpectNear(Flatten({held, {}}), Expected(6.5, mode, input_), what + ", held result");
        // Another file, then none: the input passes through, then plays again.
        Set("FileName", XSI::CValue(""));
        EXPECT_EQ(At(5), input_) << what;
        Set("FileName", XSI::CValue(cache_.c_str()));
        ExpectNear(At(6.5), Expected(6.5, mode, input_), what + ", played again");
      }
    }
  }
}

// A point cached as no finite number keeps its incoming position at
// influence 1 as below it, at the first evaluation and the ones after (the
// operator fetches the incoming positions only where playing may read
// them), in a host that shares its arrays and in one that copies them.
TEST_F(Operator, PointsCachedAsNoFiniteNumberKeepTheInputAtEveryInfluence) {
  std::vector<Sample> holed = CachedSamples();
  holed[4][3 * 2 + 1] = std::nan("");  // point 2 of sample 4, frame 5
  const std::string file = scratch_.Write("holed.pc2", zrtest::Pc2File(kPoints, 1.0f, 1.0f, holed));
  Set("HermiteTension", XSI::CValue(kTension));
  Set("HermiteBias", XSI::CValue(kBias));
  for (bool copies : {false, true}) {
    host_.SetPositionCopies(copies);
    for (double influence : {1.0, 0.5}) {
      Set("Influence", XSI::CValue(influence));
      for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
        Play(file, pcformat::kLoadMemory, mode);
        // On the sample, between it and its neighbours, beyond it (where
        // only hermite reads it), and on a sample without a hole.
        for (int round = 0; round < 2; ++round) {
          for (double frame : {5.0, 4.5, 6.25, 3.0}) {
            zrtest::PlaySettings s;
            s.time = frame;
            s.mode = mode;
            s.tension = kTension;
            s.bias = kBias;
            s.influence = influence;
            ExpectNear(At(frame), zrtest::ModelPlay({1.0, 1.0, holed}, s, input_),
                       std::string(copies ? "copies" : "shares") + ", influence " +
                           std::to_string(influence) + ", mode " + std::to_string(mode) +
                           ", frame " + std::to_string(frame) + ", round " + std::to_string(round));
          }
        }
      }
    }
  }
}

TEST_F(Operator, WithoutAPlayableFileTheInputShapeStays) {
  const std::string missing = cache_ + ".missing";
  const std::string tooLong(600, 'a');
  for (int loadOption : kLoadOptions) {
    for (const std::string& name : {std::string(), missing, tooLong}) {
      Play(cache_, loadOption);
      Set("FileName", XSI::CValue(name.c_str()));
      EXPECT_EQ(At(3), input_) << "load " << loadOption << ", name of " << name.size();
    }
  }
}

TEST_F(Operator, PathLongerThanTheBufferDoesNotOpenItsShortenedForm) {
#ifdef _WIN32
  GTEST_SKIP() << "the narrow Windows file calls open no path beyond MAX_PATH (260)";
#else
  // A cache whose path is exactly the 4095 bytes, Linux's longest, that a
  // cut would keep.
  const std::size_t longest = 4095;
  std::string dir = scratch_.Dir();
  while (dir.size() < longest - 60) {
    dir += "/" + std::string(50, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  }
  const std::string path = dir + "/" + std::string(longest - dir.size() - 1, 'c');
  ASSERT_EQ(path.size(), 4095u);
  zrtest::WriteFile(path, CacheFile());
  Set("FileName", XSI::CValue(path.c_str()));
  ExpectNear(At(3), SceneSample(2), "the 4095-byte path itself plays");
  Set("FileName", XSI::CValue((path + "xyz").c_str()));
  EXPECT_EQ(At(3), input_);
#endif
}

TEST_F(Operator, ChangedFileNamePlaysTheNewFile) {
  const std::string doubled = scratch_.Write("doubled.pc2", CacheFile(2.0));
  for (int loadOption : kLoadOptions) {
    Play(cache_, loadOption);
    ExpectNear(At(3), SceneSample(2), "first file");
    Set("FileName", XSI::CValue(doubled.c_str()));
    Sample twice = SceneSample(2);
    for (double& v : twice) v *= 2;
    ExpectNear(At(3), twice, "second file, load " + std::to_string(loadOption));
  }
}

TEST_F(Operator, FrameLoadOptionKeepsNoFileOpenBetweenEvaluations) {
  Play(cache_, pcformat::kLoadStream);
  At(2.5);
  EXPECT_EQ(OpenDescriptorsOn(cache_), 1) << "stream keeps its file open";
  Play(cache_, pcformat::kLoadFrame);
  for (double frame : {2.5, 3.0, 7.0}) {
    ExpectNear(At(frame), Expected(frame, kInterpolateLinear, input_), "frame");
    EXPECT_EQ(OpenDescriptorsOn(cache_), 0) << frame;
  }
}

// An operator whose FileName is cleared, or can no longer be opened, holds
// nothing of the file it played once it has evaluated again.
TEST_F(Operator, ClearedOrUnopenableFileNameLetsGoOfTheFileAtTheNextEvaluation) {
  const std::string tooLong(600, 'a');
  for (const std::string& name : {std::string(), cache_ + ".missing", tooLong}) {
    Play(cache_, pcformat::kLoadStream);
    At(2.5);
    ASSERT_EQ(OpenDescriptorsOn(cache_), 1);
    Set("FileName", XSI::CValue(name.c_str()));
    EXPECT_EQ(At(2.5), input_);
    EXPECT_EQ(OpenDescriptorsOn(cache_), 0) << "name of " << name.size();
  }
#ifdef __linux__
  // Under "memory" the loaded copy goes: what the process holds resident
  // falls by about the file's size.
  const std::int64_t samples = 1 << 19;  // 24 MiB of 4 points
  const std::string large =
      scratch_.Write("large.pc2", zrtest::Pc2Header(kPoints, 1, 1, static_cast<int>(samples))
                                      .Zeros(static_cast<std::size_t>(samples * kPoints * 12)));
  const std::int64_t fileSize = 32 + samples * kPoints * 12;
  Play(large, pcformat::kLoadMemory);
  const std::int64_t before = ResidentBytes();
  At(2);
  const std::int64_t loaded = ResidentBytes();
  EXPECT_GT(loaded - before, fileSize * 9 / 10);
  for (const std::string& name : {std::string(), tooLong}) {
    Set("FileName", XSI::CValue(large.c_str()));
    At(2);
    Set("FileName", XSI::CValue(name.c_str()));
    At(2);
    EXPECT_LT(ResidentBytes(), loaded - fileSize * 9 / 10) << "name of " << name.size();
  }
#endif
}

// A cache that another program is still writing warns once that it is cut
// short, however far it grows, says nothing once it is whole, and warns
// again when it is cut anew.
TEST_F(Operator, CacheThatGrowsWhileItPlaysWarnsOnceUntilItPlaysWhole) {
  const zrtest::Bytes whole = CacheFile();
  const std::size_t sampleBytes = 12 * kPoints;
  const std::string path = scratch_.Path("growing.pc2");
  Play(path, pcformat::kLoadFrame);  // reopened at every evaluation
  host_.ClearLog();
  for (std::size_t samples = 3; samples <= 12; ++samples) {
    const std::size_t partial = samples < 12 ? 5 : 0;  // and a few bytes of the next
    zrtest::WriteFile(path, zrtest::Bytes(whole).CutTo(32 + samples * sampleBytes + partial));
    ExpectNear(At(2.5), Expected(2.5, kInterpolateLinear, input_), std::to_string(samples));
  }
  zrtest::WriteFile(path, zrtest::Bytes(whole).CutTo(32 + 5 * sampleBytes));
  At(2.5);
  std::vector<std::string> warnings;
  for (const standin::LogEntry& entry : host_.GetLog()) warnings.push_back(entry.message);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("plays only the first 3 of its 12 samples"), std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("plays only the first 5 of its 12 samples"), std::string::npos)
      << warnings[1];
}

// An MDD file keeps its times in seconds; the operator places them on frames
// at the scene's rate, asked at every evaluation: a change of rate moves the
// samples at the next one, in every load option.
TEST_F(Operator, MddTimesLieOnFramesAtTheScenesFrameRate) {
  std::vector<float> times;
  for (int k = 0; k < 12; ++k) times.push_back(static_cast<float>(k / 25.0));
  const std::string mdd =
      scratch_.Write("grid.mdd", zrtest::MddFile(kPoints, times, CachedSamples()));
  for (int loadOption : kLoadOptions) {
    const std::string what = "load " + std::to_string(loadOption);
    Play(mdd, loadOption);
    host_.SetFrameRate(25);
    ExpectNear(At(3), SceneSample(3), what + ", 25 frames per second");
    host_.SetFrameRate(50);
    ExpectNear(At(6), SceneSample(3), what + ", 50 frames per second");
    Sample half = SceneSample(1);
    const Sample two = SceneSample(2);
    for (std::size_t j = 0; j < half.size(); ++j) half[j] = (half[j] + two[j]) / 2;
    ExpectNear(At(3), half, what + ", between samples at 50");
  }
  EXPECT_TRUE(host_.GetLog().empty());
}

// Times that are not evenly spaced play, with one warning that says so and
// how pcache resamples them.
TEST_F(Operator, MddWithUnevenTimesPlaysWithOneWarning) {
  const std::vector<float> times = {0.0f, 0.04f, 0.12f, 0.16f};
  std::vector<Sample> samples = CachedSamples();
  samples.resize(times.size());
  const std::string mdd = scratch_.Write("uneven.mdd", zrtest::MddFile(kPoints, times, samples));
  Play(mdd, pcformat::kLoadStream);
  host_.ClearLog();
  for (double frame : {0.0, 1.0, 2.5, 4.0, 9.0}) At(frame);
  ExpectNear(At(0), SceneSample(0), "the first sample");
  ExpectNear(At(4), SceneSample(3), "the last sample");
  ASSERT_EQ(host_.GetLog().size(), 1u);
  const std::string& warning = host_.GetLog()[0].message;
  for (const char* word : {"uneven.mdd", "not evenly spaced", "pcache convert", "--step"}) {
    EXPECT_NE(warning.find(word), std::string::npos) << word << " in " << warning;
  }
}

TEST_F(Operator, CustomPlaybackFrameMinusOffsetIsSampledWhateverTheSceneTime) {
  Play(cache_, pcformat::kLoadStream);
  Set("UseCustomPlayback", XSI::CValue(true));
  Set("customFrame", XSI::CValue(12.0));
  Set("Offset", XSI::CValue(2.0));
  Set("TimeWarp", XSI::CValue(1.0));
  for (double frame : {1.0, 5.5, 40.0}) {
    ExpectNear(At(frame), SceneSample(9), "scene frame " + std::to_string(frame));  // frame 10
  }
}

// Offset is taken in whole frames, as the host rounds it; a fraction rounded
// off is told once, while any fractional Offset stays, and again after a
// whole one. Cache frame f is sample f - 1.
TEST_F(Operator, FractionalOffsetIsRoundedToWholeFramesAndToldOnce) {
  Play(cache_, pcformat::kLoadStream);
  struct Step {
    double offset;
    int sample;          // shown at scene frame 8
    const char* warned;  // what the evaluation logs, "" for nothing
  };
  const Step steps[] = {
      {2.0, 5, ""},
      {2.5, 4, "ZE_VazarErore on \"grid\" takes Offset 2.5 as 3: Offset is taken in whole frames"},
      {2.5, 4, ""},
      {-1.25, 8, ""},  // still fractional: told already
      {3.0, 4, ""},
      {1.75, 5, "takes Offset 1.75 as 2:"},
  };
  for (const Step& step : steps) {
    const std::string what = "Offset " + std::to_string(step.offset);
    Set("Offset", XSI::CValue(step.offset));
    host_.ClearLog();
    ExpectNear(At(8), SceneSample(step.sample), what);
    const std::vector<standin::LogEntry> log = host_.GetLog();
    if (*step.warned == '\0') {
      EXPECT_TRUE(log.empty()) << what << ": " << (log.empty() ? "" : log[0].message);
    } else {
      ASSERT_EQ(log.size(), 1u) << what;
      EXPECT_NE(log[0].message.find(step.warned), std::string::npos) << log[0].message;
    }
  }
}

// A Y-up cache blended with the grid: every value the host receives.
TEST_F(Operator, YUpCacheAtPartialInfluenceBlendsWithTheGrid) {
  Set("UseYUp", XSI::CValue(true));
  Set("Influence", XSI::CValue(0.25));
  Set("HermiteTension", XSI::CValue(kTension));
  Set("HermiteBias", XSI::CValue(kBias));
  zrtest::PlaySettings s;
  s.useYUp = true;
  s.influence = 0.25;
  s.tension = kTension;
  s.bias = kBias;
  for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
    Play(cache_, pcformat::kLoadStream, mode);
    s.mode = mode;
    for (double frame : {3.0, 4.25}) {
      s.time = frame;
      ExpectNear(At(frame), zrtest::ModelPlay({1.0, 1.0, CachedSamples()}, s, input_),
                 "mode " + std::to_string(mode) + ", frame " + std::to_string(frame));
    }
  }
}

TEST_F(Operator, MutedOperatorPassesTheInputThrough) {
  Play(cache_, pcformat::kLoadMemory);
  ExpectNear(At(3), SceneSample(2), "playing");
  Set("Mute", XSI::CValue(true));
  EXPECT_EQ(At(3), input_);
}

// Contexts that carry nothing: an Update without an input geometry and a
// Term of an instance whose Init stored nothing.
TEST_F(Operator, EmptyContextsAreRefusedOrIgnored) {
  using Callback = XSI::CStatus (*)(XSI::CRef&);
  const auto update = reinterpret_cast<Callback>(LoadedCallback("ZE_VazarErore_Update"));
  const auto term = reinterpret_cast<Callback>(LoadedCallback("ZE_VazarErore_Term"));
  ASSERT_NE(update, nullptr);
  ASSERT_NE(term, nullptr);
  XSI::CRef nothing;
  EXPECT_EQ(update(nothing).GetCode(), 0x80070057u);
  EXPECT_EQ(term(nothing).GetCode(), 0u);
}

}  // namespace
