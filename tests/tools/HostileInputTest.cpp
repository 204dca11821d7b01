// Hostile inputs under every pcache command: counts at the ends of their
// range, caches of no points or no samples, steps and start frames that place
// nothing or lie at the ends of float32, MDD files whose times overflow
// float32 or do not rise, OBJ sequences of files that hold no vertex or lie
// at frames no cache names. Every command ends with one of its exit codes and
// only its own one-line errors; in the asan build an overflow, a read outside
// a buffer, a huge allocation or any other undefined behaviour on the way
// would print the sanitizer's report instead.

#include <algorithm>
#include <climits>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "Commands.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFloatMax = std::numeric_limits<float>::max();

struct HostileFile {
  const char* name;
  // The files, by their names in the test's folder; the input is the first
  // name, or `pattern` for an OBJ sequence.
  std::vector<std::pair<std::string, std::string>> files;
  std::string pattern;
};

std::string Header(std::int32_t points, float start, float step, std::int32_t samples) {
  return Pc2Header(points, start, step, samples).str();
}

std::vector<HostileFile> HostileFiles() {
  const std::string body = TwoPointBody().str();  // 2 points, 3 samples
  const std::string binary(
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
      20);
  return {
      {"points_max_no_samples", {{"a.pc2", Header(INT_MAX, 1, 1, 0)}}, ""},
      {"points_max_cut_short", {{"a.pc2", Header(INT_MAX, 1, 1, 1)}}, ""},
      {"counts_max", {{"a.pc2", Header(INT_MAX, 1, 1, INT_MAX)}}, ""},
      {"samples_max", {{"a.pc2", Header(1, 1, 1, INT_MAX) + body.substr(0, 12)}}, ""},
      {"counts_negative", {{"a.pc2", Header(-1, 1, 1, INT_MIN)}}, ""},
      {"no_points", {{"a.pc2", Header(0, 1, 1, 5)}}, ""},
      {"nothing", {{"a.pc2", Header(0, 0, 0, 0)}}, ""},
      {"step_nan", {{"a.pc2", Header(2, 1, kNan, 3) + body}}, ""},
      {"start_infinite", {{"a.pc2", Header(2, -kInf, 1, 3) + body}}, ""},
      {"step_denormal", {{"a.pc2", Header(2, 0, 1e-45f, 3) + body}}, ""},
      {"float_ends", {{"a.pc2", Header(2, -kFloatMax, kFloatMax, 3) + body}}, ""},
      {"pts_rate_max",
       {{"a.pts", PtsHeader(INT_MAX, 3).str() + body + zrtest::PtsTrailer(2, 3).str()}},
       ""},
      {"pts_samples_max", {{"a.pts", PtsHeader(1, INT_MAX).str() + body}}, ""},
      {"pts_points_max", {{"a.pts", PtsHeader(1, 1).Int(INT_MAX).str()}}, ""},
      {"mdd_no_points", {{"a.mdd", zrtest::MddFile(0, {0, 0.04f, 0.08f}, {}).str()}}, ""},
      {"mdd_times_overflow",
       {{"a.mdd", zrtest::MddFile(1, {0, 1e38f, 2e38f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str()}},
       ""},
      {"mdd_time_nan",
       {{"a.mdd", zrtest::MddFile(1, {0, 0.04f, kNan}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str()}},
       ""},
      {"mdd_time_nan_cut_short",
       {{"a.mdd", zrtest::MddFile(1, {0, kNan, 0.08f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})
                      .str()
                      .substr(0, 40)}},
       ""},
      {"mdd_times_fall",
       {{"a.mdd", zrtest::MddFile(1, {0.08f, 0.04f, 0}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str()}},
       ""},
      {"mdd_times_equal",
       {{"a.mdd", zrtest::MddFile(1, {1, 1, 2}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str()}},
       ""},
      {"obj_empty", {{"seq/f.1.obj", ""}, {"seq/f.2.obj", ""}}, "seq/f.%d.obj"},
      {"obj_binary", {{"seq/f.1.obj", binary}, {"seq/f.2.obj", binary}}, "seq/f.%d.obj"},
      {"obj_beyond_named_frames",
       {{"seq/f.16777217.obj", "v 0 0 0\n"}, {"seq/f.16777218.obj", "v 1 1 1\n"}},
       "seq/f.%d.obj"},
  };
}

// Every command, with the options that reach its arithmetic at the ends.
std::vector<std::vector<std::string>> Commands(const std::string& in, const std::string& other,
                                               const std::string& out) {
  return {
      {"info", in, "--json"},
      {"check", in, "--points", "2147483647"},
      {"check", in, "--json"},
      {"dump", in, "--sample", "0"},
      {"dump", in, "--sample", "2147483646", "--points", "2147483646"},
      {"dump", in, "--frame", "1.5", "--mode", "cubic", "--points", "0"},
      {"dump", in, "--frame", "-1e308", "--scene-axes"},
      {"plot", in, "--point", "0", "-o", out + ".svg"},
      {"plot", in, "--point", "2147483646", "--frames", "-1e30:1e30", "-o", out + ".svg"},
      {"preview", in, "-o", out + ".html"},
      {"preview", in, "--frames", "1e30:", "--budget", "1e-9", "-o", out + ".html"},
      {"diff", in, in},
      {"diff", in, other, "--json", "--tolerance", "1e308"},
      {"convert", in, out + ".pc2"},
      {"convert", in, out + ".pts"},
      {"convert", in, out + ".mdd", "--fps", "1e-300"},
      {"convert", in, out + "/f.%d.obj"},
      {"convert", in, out + ".pc2", "--step", "0.5", "--mode", "bezier"},
      {"convert", in, out + ".pc2", "--frames", "2:", "--start", "-3e38"},
      {"join", in, "-o", out + ".pc2"},
      {"join", in, other, "-o", out + ".pc2", "--tolerance", "1e308"},
      {"join", other, in, in, "-o", out + ".mdd", "--fps", "1e-300"},
  };
}

class HostileInput : public Pcache, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileInput, EveryCommandEndsWithItsOwnErrors) {
  const HostileFile& hostile = GetParam();
  std::filesystem::create_directories(Path("seq"));
  for (const auto& [name, bytes] : hostile.files) Make(name, bytes);
  const std::string in = Path(hostile.pattern.empty() ? hostile.files[0].first : hostile.pattern);
  const std::string other = Make("small.pc2", SmallPc2());
  std::set<std::string> covered;
  for (const std::vector<std::string>& args : Commands(in, other, Path("out"))) {
    covered.insert(args[0]);
    const RunResult run = RunPcache(args);
    std::string command;
    for (const std::string& word : args) command += " " + word;
    EXPECT_GE(run.exitCode, 0) << command << "\n" << run.err;
    EXPECT_LE(run.exitCode, 2) << command << "\n" << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("pcache: ", 0), 0u) << command << "\n" << run.err;
    }
  }
  std::set<std::string> every;
  for (const pcache::Command* command : pcache::AllCommands()) every.insert(command->line.name);
  EXPECT_EQ(covered, every);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pcache_test
