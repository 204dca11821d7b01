// pcache convert: byte-exact round trips, refusals that leave the target alone.

#include <cstring>
#include <filesystem>
#include <limits>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

TEST_F(Pcache, ConvertRoundTripIsByteExact) {
  // A signalling NaN payload must survive the copy bit for bit.
  std::string original = SmallPc2(5, 2);
  const std::uint32_t payload = 0x7f800123;
  std::memcpy(&original[40], &payload, 4);
  const std::string pc2 = Make("a.pc2", original);
  const std::string pts = Path("a.pts");
  const std::string back = Path("b.pc2");

  const RunResult toPts = RunPcache({"convert", pc2, pts});
  EXPECT_EQ(toPts.exitCode, 0) << toPts.err;
  EXPECT_NE(toPts.err.find("stores no start frame"), std::string::npos);
  std::string expectedPts =
      PtsHeader(2, 3).str() + original.substr(32) + Bytes().Int(2).Int(2).Int(2).str();
  EXPECT_EQ(ReadFile(pts), expectedPts);

  const RunResult toPc2 = RunPcache({"convert", pts, back, "--start", "5"});
  EXPECT_EQ(toPc2.exitCode, 0) << toPc2.err;
  EXPECT_EQ(ReadFile(back), original);
}

TEST_F(Pcache, ConvertChoosesTheLayout) {
  const std::string pts = Make("a.pts", SmallPts());
  const std::string out = Path("out.cache");
  // PTS to PC2 by default, starting at frame 0 as the PTS file plays.
  ASSERT_EQ(RunPcache({"convert", pts, out}).exitCode, 0);
  EXPECT_EQ(ReadFile(out), SmallPc2(0, 1));
  // PC2 to PC2 with a new start frame.
  ASSERT_EQ(RunPcache({"convert", out, out, "--layout", "pc2", "--start", "-3.5"}).exitCode, 0);
  EXPECT_EQ(ReadFile(out), SmallPc2(-3.5f, 1));
}

// A file with a second name is rewritten in place, so converting it onto
// itself must not empty it before it is read: both names show the result.
TEST_F(Pcache, ConvertOntoItselfKeepsTheSamples) {
  const std::string samples(SmallPc2(1, 1).substr(32));
  std::string large = SmallPc2(1, 1);
  for (int copy = 0; copy < 2000; ++copy) large += samples;  // beyond any first read
  const std::int32_t count = 3 * 2001;
  std::memcpy(&large[28], &count, 4);
  const std::string out = Make("big.pc2", large);
  std::filesystem::create_hard_link(out, Path("twin.pc2"));
  const RunResult run = RunPcache({"convert", out, out, "--layout", "pc2", "--start", "7"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string expected = large;
  const float start = 7;
  std::memcpy(&expected[20], &start, 4);
  EXPECT_EQ(ReadFile(out), expected);
  EXPECT_EQ(ReadFile(Path("twin.pc2")), expected);
}

TEST_F(Pcache, ConvertRefusesAndKeepsTheTarget) {
  const std::string previous = "previous contents";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    int exitCode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"step_1_5", SmallPc2(1, 1.5f), {"--layout", "pts"}, 1, "whole number of frames"},
      {"step_0_5", SmallPc2(1, 0.5f), {}, 1, "whole number of frames"},
      {"step_nan", SmallPc2(1, std::numeric_limits<float>::quiet_NaN()), {}, 1, "not nan"},
      {"cut_body", SmallPc2().substr(0, 90), {}, 2, "does not match its header"},
      {"no_trailer", SmallPts().substr(0, 84), {}, 2, "does not match its header"},
      {"start_into_pts", SmallPc2(), {"--start", "3"}, 2, "a PTS file stores no start frame"},
      {"bad_layout", SmallPc2(), {"--layout", "obj"}, 2, "--layout must be pc2 or pts"},
  };
  for (const Case& c : cases) {
    const std::string target = Make(std::string(c.name) + ".out", previous);
    std::vector<std::string> args = {"convert", Make(c.name, c.source), target};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadFile(target), previous) << c.name;
  }
  // Nothing but the target was left behind.
  EXPECT_EQ(scratch_.Entries(), 2 * std::size(cases));
}

TEST_F(Pcache, ConvertReportsATargetItCannotWrite) {
  const std::string source = Make("a.pc2", SmallPc2());
  for (const std::string& target : {Path("missing/a.pts"), Dir()}) {
    const RunResult run = RunPcache({"convert", source, target});
    EXPECT_EQ(run.exitCode, 1) << target;
    EXPECT_EQ(run.err.rfind("pcache: " + target + ": ", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace pcache_test
