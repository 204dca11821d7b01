// pcache's commands give playback's verdict in the operator's own words: for
// each cache that does not play, or plays with something to tell, the words
// after the file's name in the operator's warning (the stand-in host playing
// it on a grid of four points) are those after the file's name in pcache
// check, dump, plot and preview.

#include <limits>
#include <sstream>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

struct Fault {
  const char* name;  // the file's, whose extension tells its layout
  std::string bytes;
  bool plays;  // with a note; otherwise the operator leaves the points as they are
  // Judged against an object: only check, with --points, knows of one.
  bool object = false;
};

std::vector<Fault> Faults() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<zrtest::Sample> samples;
  for (int s = 0; s < 3; ++s) samples.push_back({0, 0, 0, 1, 0, 0, 0, 0, double(s), 1, 1, 1});
  const std::string pc2 = zrtest::Pc2File(4, 1, 1, samples).str();
  const std::string mdd = zrtest::MddFile(4, {0, 0.04f, 0.08f}, samples).str();
  return {
      {"no_samples.pc2", zrtest::Pc2Header(4, 1, 1, 0).str(), false},
      {"step_zero.pc2", zrtest::Pc2File(4, 1, 0, samples).str(), false},
      {"start_nan.pc2", zrtest::Pc2File(4, nan, 1, samples).str(), false},
      {"rate_zero.pts", zrtest::PtsFile(4, 0, samples).str(), false},
      {"counts_no_file_holds.pc2",
       zrtest::Pc2Header(2147483647, 1, 1, 2147483647).str() + pc2.substr(32), false},
      {"no_whole_sample.pc2", pc2.substr(0, 32 + 20), false},
      {"other_points.pc2", zrtest::Pc2File(3, 1, 1, {{0, 0, 0, 1, 0, 0, 0, 0, 1}}).str(), false,
       true},
      {"cut_short.pc2", pc2.substr(0, pc2.size() - 4), true},
      {"cut_short.mdd", mdd.substr(0, mdd.size() - 4), true},
      {"uneven.mdd", zrtest::MddFile(4, {0, 0.04f, 0.12f}, samples).str(), true},
  };
}

// The operator's one warning on the file, from its name on.
std::string OperatorWords(const std::string& log, const std::string& path) {
  const std::string named = "the point cache file \"" + path + "\" ";
  const std::size_t at = log.find(named);
  if (at == std::string::npos) return "(no warning: " + log + ")";
  const std::size_t end = log.find('\n', at);
  return log.substr(at + named.size(), end - at - named.size());
}

// The line of `text` that begins with `prefix`, without it.
std::string LineAfter(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return "(no line " + prefix + " in: " + text + ")";
}

class VerdictWords : public Pcache, public ::testing::WithParamInterface<Fault> {};

TEST_P(VerdictWords, AreTheOperators) {
  const Fault& fault = GetParam();
  const std::string path = Make(fault.name, fault.bytes);
  const std::string script = "load " + zrtest::Quoted(ZR_PLUGIN_LIBRARY) +
                             "\ngrid g 2 2\nselect g\nmenu ZE_VazarErore\nset g FileName " +
                             zrtest::Quoted(path) + "\neval g 1 " +
                             zrtest::Quoted(Path("played.obj")) + "\n";
  const RunResult host =
      zrtest::RunProgram(ZR_STANDIN_HOST, {scratch_.Write("play.host", zrtest::Bytes(script))});
  ASSERT_EQ(host.exitCode, 0) << host.err;
  const std::string words = OperatorWords(Lines(host.err), path);
  const std::string opening = fault.plays ? "finds that " : "leaves the points as they are: ";
  EXPECT_NE(host.err.find(opening + "the point cache file"), std::string::npos) << host.err;

  RunResult run = RunPcache({"check", path, "--points", "4"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(LineAfter(run.out, path + ": "), words);
  if (fault.object) return;

  // What plays only with a note is said so beside the output; what does not
  // play is the error.
  const std::string said = "pcache: " + path + (fault.plays ? ": note: " : ": ");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", path, "--frame", "1"},
        std::vector<std::string>{"plot", path, "--point", "0", "-o", Path("out.svg")},
        std::vector<std::string>{"preview", path, "-o", Path("out.html")}}) {
    run = RunPcache(args);
    const bool written = fault.plays || args[0] == "preview";
    EXPECT_EQ(run.exitCode, written ? 0 : 2) << args[0] << ": " << run.err;
    EXPECT_EQ(LineAfter(run.err, said), words) << args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, VerdictWords, ::testing::ValuesIn(Faults()), [](const auto& row) {
  std::string name = row.param.name;
  for (char& c : name) c = c == '.' ? '_' : c;
  return name;
});

}  // namespace
}  // namespace pcache_test
