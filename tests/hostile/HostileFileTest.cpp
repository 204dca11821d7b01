// Hostile cache files played through the stand-in host program with the real
// plug-in, under every load option: each leaves the grid as it was or plays
// what the file holds, and nothing crashes or reads outside the file (the
// asan build watches the reads).

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

#include "HostileSupport.h"

namespace hostile {
namespace {

constexpr int kUnchanged = -1;

// At `frame` the grid shows `sample` (kUnchanged: its own points).
struct Check {
  double frame;
  int sample;
};

const std::vector<Check> kStaysUnchanged = {
    {1, kUnchanged}, {1.5, kUnchanged}, {2, kUnchanged}, {3, kUnchanged}};
const std::vector<Check> kPlaysFromFrameOne = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 2}};

struct HostileCase {
  const char* name;
  // Makes the case's file (or folder) in the scratch folder; returns the
  // FileName to give the operator.
  std::string (*make)(const Scratch&);
  std::vector<Check> checks;
  const char* locale = "";    // LC_ALL for the host; empty: as the test runs
  bool needsNonRoot = false;  // run as an ordinary user, even when the test is root
  bool playsPart = false;     // plays, but not every sample the header counts
};

std::string Write(const Scratch& scratch, const Bytes& bytes) {
  const std::string path = scratch.Path("case.cache");
  WriteFile(path, bytes);
  return path;
}

Bytes Cut(Bytes bytes, std::size_t size) {
  return bytes.CutTo(size);
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A path of exactly `length` bytes below the scratch folder, its folders
// made; the file name ends the path.
std::string LongPath(const Scratch& scratch, std::size_t length) {
  std::string path = scratch.Dir();
  while (length - path.size() > 200) {
    path += "/" + std::string(150, 'd');
    mkdir(path.c_str(), 0700);
  }
  path += "/";
  return path + std::string(length - path.size(), 'f');
}

std::string LongPathCase(const Scratch& scratch, std::size_t length) {
  const std::string path = LongPath(scratch, length);
  WriteFile(path, Pc2());
  return path;
}

const HostileCase kCases[] = {
    {"sound_pc2", [](const Scratch& s) { return Write(s, Pc2()); }, kPlaysFromFrameOne},
    {"sound_pts",
     [](const Scratch& s) { return Write(s, Pts(1, 3, 3, true)); },
     {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {5, 2}}},
    {"missing_file", [](const Scratch& s) { return s.Path("nothing-here.pc2"); }, kStaysUnchanged},
    {"empty_file", [](const Scratch& s) { return Write(s, Bytes()); }, kStaysUnchanged},
    {"one_byte", [](const Scratch& s) { return Write(s, Bytes("P")); }, kStaysUnchanged},
    {"eleven_bytes", [](const Scratch& s) { return Write(s, zrtest::Pc2Magic().CutTo(11)); },
     kStaysUnchanged},
    {"twelve_bytes_of_magic", [](const Scratch& s) { return Write(s, zrtest::Pc2Magic()); },
     kStaysUnchanged},
    // A PTS header alone: its point count is its own sample count, 3.
    {"twelve_bytes_of_pts_header", [](const Scratch& s) { return Write(s, Pts(1, 3, 0, false)); },
     kStaysUnchanged},
    {"thirty_one_bytes", [](const Scratch& s) { return Write(s, Cut(Pc2(), 31)); },
     kStaysUnchanged},
    {"negative_point_count",
     [](const Scratch& s) {
       Bytes b = Pc2(-4, 1, 1, 3, 0);
       b.Append(Samples(kPoints, 3));
       return Write(s, b);
     },
     kStaysUnchanged},
    {"negative_sample_count", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, 1, -3, 3)); },
     kStaysUnchanged},
    {"pts_negative_sample_count",
     [](const Scratch& s) {
       Bytes b = Pts(1, -3, 3, false);
       b.Int(kPoints);
       return Write(s, b);
     },
     kStaysUnchanged},
    {"zero_point_count", [](const Scratch& s) { return Write(s, Pc2(0, 1, 1, 3, 0)); },
     kStaysUnchanged},
    {"zero_sample_count", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, 1, 0, 3)); },
     kStaysUnchanged},
    {"largest_point_count",
     [](const Scratch& s) {
       Bytes b = Pc2(INT_MAX, 1, 1, 3, 0);
       b.Append(Samples(kPoints, 3));
       return Write(s, b);
     },
     kStaysUnchanged},
    // A file shorter than its header plays the samples it holds whole, and
    // later times hold the last of them.
    {"largest_sample_count",
     [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, 1, INT_MAX, 3)); },
     {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {1e9, 2}},
     "",
     false,
     true},
    {"body_shorter_than_header",
     [](const Scratch& s) { return Write(s, Cut(Pc2(), 32 + 12 * (2 * kPoints + 2))); },
     {{1, 0}, {2, 1}, {3, 1}, {50, 1}},
     "",
     false,
     true},
    // The point count then comes from the last float of the body.
    {"pts_without_trailer", [](const Scratch& s) { return Write(s, Pts(1, 3, 3, false)); },
     kStaysUnchanged},
    {"sample_rate_nan", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, kNan, 3, 3)); },
     kStaysUnchanged},
    {"sample_rate_infinite", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, kInf, 3, 3)); },
     kStaysUnchanged},
    {"sample_rate_zero", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, 0, 3, 3)); },
     kStaysUnchanged},
    {"sample_rate_negative", [](const Scratch& s) { return Write(s, Pc2(kPoints, 1, -1, 3, 3)); },
     kStaysUnchanged},
    {"pts_rate_zero", [](const Scratch& s) { return Write(s, Pts(0, 3, 3, true)); },
     kStaysUnchanged},
    {"pts_rate_negative", [](const Scratch& s) { return Write(s, Pts(-1, 3, 3, true)); },
     kStaysUnchanged},
    {"pts_rate_two",
     [](const Scratch& s) { return Write(s, Pts(2, 3, 3, true)); },
     {{0, 0}, {2, 1}, {4, 2}, {7, 2}}},
    {"start_frame_nan", [](const Scratch& s) { return Write(s, Pc2(kPoints, kNan, 1, 3, 3)); },
     kStaysUnchanged},
    {"start_frame_infinite", [](const Scratch& s) { return Write(s, Pc2(kPoints, kInf, 1, 3, 3)); },
     kStaysUnchanged},
    // Every time lies after an infinitely early start: the last sample.
    // No start that is not finite places a time among the samples.
    {"start_frame_minus_infinite",
     [](const Scratch& s) { return Write(s, Pc2(kPoints, -kInf, 1, 3, 3)); }, kStaysUnchanged},
    {"start_frame_zero",
     [](const Scratch& s) { return Write(s, Pc2(kPoints, 0, 1, 3, 3)); },
     {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}}},
    {"start_frame_negative",
     [](const Scratch& s) { return Write(s, Pc2(kPoints, -5, 0.5f, 3, 3)); },
     {{-9, 0}, {-5, 0}, {-4.5, 1}, {-4, 2}, {1, 2}}},
    {"directory",
     [](const Scratch& s) {
       const std::string path = s.Path("folder.pc2");
       mkdir(path.c_str(), 0700);
       return path;
     },
     kStaysUnchanged},
    {"no_read_permission",
     [](const Scratch& s) {
       const std::string path = Write(s, Pc2());
       chmod(path.c_str(), 0);
       return path;
     },
     kStaysUnchanged, "", true},
    // A name of 4095 bytes and its terminator fill Linux's limit exactly.
    {"path_of_4095_bytes", [](const Scratch& s) { return LongPathCase(s, 4095); },
     kPlaysFromFrameOne},
    // Too long for the system, which holds no file of that name; a cache
    // under the name cut to 4095 bytes must not play in its place.
    {"path_of_4096_bytes",
     [](const Scratch& s) {
       const std::string path = LongPath(s, 4096);
       WriteFile(path.substr(0, 4095), Pc2(kPoints, 0, 1, 3, 3));
       return path;
     },
     kStaysUnchanged},
    {"path_of_9000_bytes", [](const Scratch& s) { return LongPath(s, 9000); }, kStaysUnchanged},
    // "café" has no form in the C locale's encoding: it is taken as UTF-8,
    // as where the locale is UTF-8.
    {"path_the_locale_cannot_encode",
     [](const Scratch& s) {
       const std::string path = s.Path("caf\xC3\xA9.pc2");
       WriteFile(path, Pc2());
       return path;
     },
     kPlaysFromFrameOne, "C"},
    {"path_the_locale_can_encode",
     [](const Scratch& s) {
       const std::string path = s.Path("caf\xC3\xA9.pc2");
       WriteFile(path, Pc2());
       return path;
     },
     kPlaysFromFrameOne, "C.UTF-8"},
};

std::string ExpectShape(const Check& check) {
  std::string lines;
  for (int p = 0; p < kPoints; ++p) {
    lines += "expect point g " + Number(check.frame) + " " + std::to_string(p);
    for (int c = 0; c < 3; ++c) {
      const double value =
          check.sample == kUnchanged ? GridValue(p, c) : PlayedValue(check.sample, p, c);
      lines += " " + Number(value);
    }
    lines += " 0\n";
  }
  return lines;
}

// Test names and failure messages show the case by its name.
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, LeavesTheGridOrPlaysWhatIsReadable) {
  const HostileCase& c = GetParam();
  std::string user;
  if (c.needsNonRoot && !UnprivilegedPrefix(user)) GTEST_SKIP() << "root reads any file";
  Scratch scratch;
  ASSERT_FALSE(scratch.Dir().empty());
  if (!user.empty()) chmod(scratch.Dir().c_str(), 0755);
  const std::string good = scratch.Path("good.pc2");
  WriteFile(good, Pc2());
  const std::string fileName = c.make(scratch);

  // In every load option the instance first holds a sound cache, so the
  // hostile one must also replace what is held.
  std::string script = PlaybackPrelude();
  for (int loadOption : zrtest::kLoadOptions) {
    script += "set g LoadOption " + std::to_string(loadOption) + "\n";
    script += "set g Interpolation 0\nset g FileName " + Quoted(good) + "\n";
    script += ExpectShape({2, 1});
    script += "set g FileName " + Quoted(fileName) + "\n";
    for (int mode : {0, 4}) {
      script += "set g Interpolation " + std::to_string(mode) + "\n";
      for (const Check& check : c.checks) script += ExpectShape(check);
    }
  }
  const std::string locale = *c.locale != '\0' ? "LC_ALL=" + std::string(c.locale) + " " : "";
  const zrtest::RunResult run = RunHost(scratch, script, locale + user);
  EXPECT_EQ(run.exitCode, 0) << run.err;

  // A file that leaves the grid as it is, or plays only part, says why once
  // each time it takes the sound file's place (once per load option), over
  // every evaluation and both modes; a file that plays whole says nothing.
  const bool unchanged = std::all_of(c.checks.begin(), c.checks.end(),
                                     [](const Check& check) { return check.sample == kUnchanged; });
  const bool told = unchanged || c.playsPart;
  const std::string warning = "[warning] RO_Rezed: ZE_VazarErore on \"g\" ";
  std::size_t lines = 0;
  for (std::size_t at = 0; at < run.err.size(); ++lines) {
    const std::size_t end = run.err.find('\n', at);
    const std::string line = run.err.substr(at, end - at);
    EXPECT_EQ(line.rfind(warning, 0), 0u) << line;
    EXPECT_NE(line.find(fileName), std::string::npos) << line;
    at = end == std::string::npos ? run.err.size() : end + 1;
  }
  EXPECT_EQ(lines, told ? std::size(zrtest::kLoadOptions) : 0u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace hostile
