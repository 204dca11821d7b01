// pcache diff: the exit code a farm script gates on (0 equal within the
// tolerance, 1 different, 2 an error), and what it says of the difference.

#include <cmath>
#include <limits>

#include "MiniParsers.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

using zrtest::Sample;

// Two points over three samples from frame 1; `moved` shifts x of point 1 of
// sample 1 by 2^-11 (the distance then is exactly that).
zrtest::Bytes TwoPoints(float start = 1, float moved = 0) {
  // Both points differ in every coordinate, and from one sample to the next only x of point 0 and
  // the last z change. The 3 + 2^-11 is exact in a float32, so moving that x along one axis gives
  // a distance of 0.00048828125 with no rounding, and the expected texts can spell it out in full.
  return zrtest::Pc2File(2, start, 1,
                         {{0, 1, 2, 3, 4, 5}, {1, 1, 2, 3 + moved, 4, 5}, {2, 1, 2, 3, 4, 6}});
}

TEST_F(Pcache, DiffExitCodesGateOnTheTolerance) {
  // 2^-11 is 0.00048828125, which lies between the two tolerances the rows try: 0.0001 must report
  // a difference and 0.001 must not.
  const float nudge = 1.0f / 2048;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string a = Make("a.pc2", TwoPoints().str());
  // The rows below read these three converted files, so a failed conversion ends the test here.
  // The PTS copy starts at frame 0 where the PC2 starts at 1, which is why it compares equal only
  // with --offset -1 (0 = 1 - 1) or --by-sample.
  ASSERT_EQ(RunPcache({"convert", a, Path("a.mdd")}).exitCode, 0);
  ASSERT_EQ(RunPcache({"convert", a, Path("a.pts")}).exitCode, 0);
  ASSERT_EQ(RunPcache({"convert", a, Path("y_up.pc2"), "--axes", "cache:scene"}).exitCode, 0);
  // One string goes into two files, so the NaN has the same bits in both and must count as equal,
  // although NaN never equals itself as a float. Against the plain zeros of zero.pc2 it counts as
  // infinitely far, beyond a tolerance of 1.
  const std::string withNaN = zrtest::Pc2File(1, 0, 1, {{nan, 0, -0.0}}).str();
  struct Case {
    std::string a, b;
    std::vector<std::string> options;
    int exitCode;
    // Text that must appear somewhere in the output. Where it spans several lines, those lines
    // must follow each other directly, so a per-sample line slipped in between fails the row.
    std::string says;
  };
  // Every Make runs while this table is built, before the first diff, so a row can name by Path a
  // file that another row makes. Removing a row with a Make can therefore break others; only
  // missing.pc2 is made by none. In the --flip row the turn is right but x is mirrored: 3 against
  // -3 gives the distance 6. Zero and negative zero are 0 apart with different bits, so they
  // differ by default and are equal once a tolerance is given.
  const std::vector<Case> cases = {
      {a, Make("copy.pc2", TwoPoints().str()), {}, 0, "equal, bit for bit\n"},
      {a, Path("a.mdd"), {}, 0, "note: the layouts differ (PC2, MDD)"},
      {a, Path("a.pts"), {}, 1, "header: the start frames differ (1, 0)"},
      {a, Path("a.pts"), {}, 1, "note: --offset -1 compares B that many frames earlier"},
      // B's frames N after A's, or the samples by their index alone.
      {a,
       Path("a.pts"),
       {"--offset", "-1"},
       0,
       "note: B's frames are taken -1 frame(s) earlier (--offset)\n"
       "positions: the same bits in 3 samples\nequal, bit for bit\n"},
      {a, Make("later.pc2", TwoPoints(5).str()), {"--offset", "4"}, 0, "equal, bit for bit\n"},
      {a,
       Path("later.pc2"),
       {"--offset", "3"},
       1,
       "header: the start frames differ (1, 5, taken as 2)"},
      {a,
       Path("a.pts"),
       {"--by-sample"},
       0,
       "note: compared sample by sample (--by-sample): their frames differ\n"
       "positions: the same bits in 3 samples\nequal, bit for bit\n"},
      {a,
       Make("moved_later.pc2", TwoPoints(9, nudge).str()),
       {"--by-sample", "--verbose"},
       1,
       "sample 1 (frame 2): largest distance 0.00048828125 at point 1\n"},
      {a, Path("a.pts"), {"--offset", "nan"}, 2, ""},
      // B written Y up: turned back, the same bits.
      {a, Path("y_up.pc2"), {}, 1, "largest distance"},
      {a,
       Path("y_up.pc2"),
       {"--axes", "scene:cache"},
       0,
       "note: B's positions turned, stored (x, y, z) as (x, -z, y)\n"
       "positions: the same bits in 3 samples\nequal, bit for bit\n"},
      {a, Path("y_up.pc2"), {"--axes", "y,z:z,-y", "--flip", "x"}, 1, "largest distance 6 at"},
      {a,
       Make("moved.pc2", TwoPoints(1, nudge).str()),
       {"--verbose"},
       1,
       "sample 1 (frame 2): largest distance 0.00048828125 at point 1\n"
       "largest distance 0.00048828125 at sample 1, point 1\n"
       "first above the tolerance 0: sample 1, point 1 (distance 0.00048828125)\ndiffer\n"},
      // A summary line, not one per sample, unless --verbose.
      {a,
       Path("moved.pc2"),
       {},
       1,
       "apart\npositions: other bits in 1 of 3 samples\n"
       "largest distance 0.00048828125 at sample 1, point 1\n"
       "first above the tolerance 0: sample 1, point 1 (distance 0.00048828125)\ndiffer\n"},
      {a,
       Path("moved.pc2"),
       {"--tolerance", "0.0001"},
       1,
       "apart\npositions: other bits in 1 of 3 samples, 1 of them above the tolerance 0.0001\n"
       "largest distance"},
      {a,
       Path("moved.pc2"),
       {"--tolerance", "0.001"},
       0,
       "apart\npositions: other bits in 1 of 3 samples, 0 of them above the tolerance 0.001\n"
       "largest distance 0.00048828125 at sample 1, point 1\nequal within 0.001\n"},
      {a,
       Path("moved.pc2"),
       {"--tolerance", "0.001", "--verbose"},
       0,
       "apart\nsample 1 (frame 2): largest distance 0.00048828125 at point 1, within the "
       "tolerance\nlargest distance"},
      {a, Path("moved.pc2"), {"--tolerance", "0.001"}, 0, "equal within 0.001\n"},
      {a, Path("moved.pc2"), {"--tolerance", "0.0001"}, 1, "first above the tolerance 0.0001"},
      {Make("zero.pc2", zrtest::Pc2File(1, 0, 1, {{0, 0, 0}}).str()),
       Make("negative_zero.pc2", zrtest::Pc2File(1, 0, 1, {{0, 0, -0.0}}).str()),
       {},
       1,
       "largest distance 0 at sample 0, point 0"},
      {Path("zero.pc2"), Path("negative_zero.pc2"), {"--tolerance", "1e-9"}, 0, "equal within"},
      {Make("nan.pc2", withNaN), Make("nan_too.pc2", withNaN), {}, 0, "equal, bit for bit"},
      {Path("nan.pc2"), Path("zero.pc2"), {"--tolerance", "1"}, 1, "largest distance inf"},
      {a,
       Path("zero.pc2"),
       {},
       1,
       "header: the point counts differ (2, 1): positions not compared"},
      {a, Path("missing.pc2"), {}, 2, "missing.pc2: cannot open"},
      {a, Make("notes.txt", "a few words\n"), {}, 2, "notes.txt: is text, no point cache"},
      {a, a, {"--tolerance", "-1"}, 2, "--tolerance must be 0 or more"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"diff", c.a, c.b};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.b << "\n" << run.out << run.err;
    // Standard output and standard error are searched as one text, output first, so a row need not
    // say which stream carries its message.
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos)
        << c.b << ": " << run.out << run.err;
  }
}

// The same comparison as one JSON object, every sample listed.
TEST_F(Pcache, DiffJsonListsEverySample) {
  const std::string a = Make("a.pc2", TwoPoints().str());
  const std::string b = Make("b.pc2", TwoPoints(1, 1.0f / 2048).str());
  const RunResult run = RunPcache({"diff", a, b, "--json"});
  // --json changes the form of the report, not the exit code: the moved point still gives 1.
  EXPECT_EQ(run.exitCode, 1);
  // Whole lists are compared, so an extra key fails here just as a lost one does.
  EXPECT_EQ(JsonObjectKeys(run.out),
            (std::vector<std::string>{"a", "b", "tolerance", "equal", "differences", "notes",
                                      "largest", "firstAbove", "samples"}))
      << run.out;
  EXPECT_NE(run.out.find(R"("equal":false)"), std::string::npos);
  // With no --tolerance the limit is 0, and sample 1 is the first to exceed it, since sample 0 is
  // the same in both files.
  EXPECT_NE(run.out.find(R"("firstAbove":{"distance":0.00048828125,"sample":1,"point":1})"),
            std::string::npos)
      << run.out;
  // Sample 2 is the same in both files and is listed all the same, with no point to name because
  // nothing is apart. Its frame is 1 + 2 * 1 = 3, from the start frame and the step.
  EXPECT_NE(run.out.find(R"({"sample":2,"frame":3,"largest":0,"point":null,"differs":false})"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace pcache_test
