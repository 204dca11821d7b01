// pcache join: caches recorded in pieces, as a farm records a long shot
// split by frame range, joined into the bytes one recording of the whole
// range writes; and the pieces that cannot be joined, refused with the
// reason and nothing written.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

// One animated grid recorded by the plug-in in the stand-in host, once for
// each range given: "NAME START END STEP".
void Record(const zrtest::Scratch& scratch, const std::vector<std::string>& recordings) {
  std::string script = "load \"" + std::string(ZR_PLUGIN_LIBRARY) +
                       "\"\n"
                       "grid g 5 4 3\n"
                       "deform g wave 0.7 3 0.4\n"
                       "key g 1 1 2 3\n"
                       "key g 48 -4 6 0.5 10 70 -20 1 2 0.5\n";
  for (const std::string& r : recordings) {
    const std::string name = r.substr(0, r.find(' '));
    script += "run ZR_PC_Record \"" + scratch.Path(name) + "\" g" + r.substr(r.find(' ')) +
              " 1 true\nexpect status OK\n";
  }
  const RunResult run =
      zrtest::RunProgram(ZR_STANDIN_HOST, {scratch.Write("record.host", Bytes(script))});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST(Join, PiecesJoinToTheBytesOfOneRecordingOfTheWholeRange) {
  zrtest::Scratch scratch;
  Record(scratch, {"whole.pc2 1 48 1", "a.pc2 1 24 1", "b.pc2 25 48 1", "c.pc2 1 30 1",
                   "d.pc2 20 48 1", "e.pc2 1 10 1", "f.pc2 11 24 1", "inner.pc2 10 20 1",
                   "half.pc2 1 10 0.5", "h1.pc2 1 5 0.5", "h2.pc2 5.5 10 0.5"});
  const std::string whole = zrtest::ReadFile(scratch.Path("whole.pc2")).str();
  // 20 points, 48 samples from frame 1 in steps of 1.
  ASSERT_EQ(whole, (Pc2Header(20, 1, 1, 48).str() + whole.substr(32)));
  ASSERT_EQ(whole.size(), 32u + 48u * 20u * 12u);
  struct Case {
    std::vector<std::string> pieces;
    std::string same;  // the one recording whose bytes the result holds
    std::string says;  // on stdout
  };
  const Case cases[] = {
      {{"a.pc2", "b.pc2"}, "whole.pc2", "(2 pieces, frames 1 to 48: 48 samples of 20 points)"},
      {{"c.pc2", "d.pc2"}, "whole.pc2", "(2 pieces, frames 1 to 48: 48 samples of 20 points)"},
      // Given in any order; a piece wholly inside another adds nothing.
      {{"b.pc2", "f.pc2", "e.pc2"}, "whole.pc2", "(3 pieces, frames 1 to 48"},
      {{"whole.pc2", "inner.pc2"}, "whole.pc2", "(2 pieces, frames 1 to 48"},
      {{"a.pc2"}, "a.pc2", "(1 piece, frames 1 to 24: 24 samples of 20 points)"},
      // Half frames: frame 5.5 is the sample after frame 5.
      {{"h2.pc2", "h1.pc2"}, "half.pc2", "(2 pieces, frames 1 to 10: 19 samples of 20 points)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces.front() + " " + c.same);
    const std::string out = scratch.Path("joined.pc2");
    std::vector<std::string> args = {"join"};
    for (const std::string& piece : c.pieces) args.push_back(scratch.Path(piece));
    args.insert(args.end(), {"-o", out});
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("pcache: wrote " + out + " " + c.says, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(zrtest::ReadFile(out).str() == zrtest::ReadFile(scratch.Path(c.same)).str());
  }

  // Into the other layouts, the bytes convert writes of the whole recording.
  for (const char* layout : {"pts", "mdd"}) {
    SCOPED_TRACE(layout);
    const std::string converted = scratch.Path(std::string("whole.") + layout);
    const std::string joined = scratch.Path(std::string("joined.") + layout);
    ASSERT_EQ(RunPcache({"convert", scratch.Path("whole.pc2"), converted}).exitCode, 0);
    const RunResult run =
        RunPcache({"join", scratch.Path("c.pc2"), scratch.Path("d.pc2"), "-o", joined});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(zrtest::ReadFile(joined).str() == zrtest::ReadFile(converted).str());
  }
}

// Two points; the point p of the sample at frame k + 1 is (10k + p, 10k + p
// + 0.5, -(10k + p)), so that pieces cut from one range agree where they
// overlap. `nudged` moves point 1 of the sample at frame `nudged` + 1.
Bytes Samples(int firstK, int count, int nudged = -1) {
  Bytes body;
  for (int k = firstK; k < firstK + count; ++k) {
    for (int p = 0; p < 2; ++p) {
      const float v = float(10 * k + p);
      body.Floats({v + (k == nudged && p == 1 ? 1.0f / 2048 : 0.0f), v + 0.5f, -v});
    }
  }
  return body;
}

class JoinRefusal : public zrtest::ScratchTest {
 protected:
  std::string Make(const std::string& name, const Bytes& bytes) const {
    return scratch.Write(name, bytes);
  }
  // The PTS file convert makes of a PC2 file, beside it.
  std::string Pts(const std::string& pc2) const {
    const std::string pts = pc2.substr(0, pc2.size() - 4) + ".pts";
    EXPECT_EQ(RunPcache({"convert", pc2, pts}).exitCode, 0);
    return pts;
  }
};

TEST_F(JoinRefusal, PiecesThatDoNotMakeOneRangeAreRefusedAndNothingIsWritten) {
  // Frames 1 to 3: samples k = 0 to 2.
  const std::string a = Make("a.pc2", Pc2Header(2, 1, 1, 3) + Samples(0, 3));
  struct Case {
    std::string other;  // joined after a
    std::vector<std::string> options;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {Make("gap.pc2", Pc2Header(2, 5, 1, 2) + Samples(4, 2)),
       {},
       1,
       "gap.pc2: starts at frame 5 and " + a +
           " ends at frame 3: frame 4 lies in no piece; record them and join them too"},
      {Make("gaps.pc2", Pc2Header(2, 7, 1, 1) + Samples(6, 1)),
       {},
       1,
       "frames 4 to 6 lie in no piece"},
      {Make("one_point.pc2", Pc2Header(1, 4, 1, 1).Floats({30, 30.5f, -30})),
       {},
       1,
       "one_point.pc2: holds 1 points and " + a +
           " 2: pieces of one recording hold the same points"},
      {Make("half_step.pc2", Pc2Header(2, 4, 0.5f, 2) + Samples(3, 2)),
       {},
       1,
       "half_step.pc2: has a step of 0.5 frame(s) and " + a + " 1"},
      {Make("between.pc2", Pc2Header(2, 3.5f, 1, 2) + Samples(3, 2)),
       {},
       1,
       "between.pc2: starts at frame 3.5, between the samples of " + a +
           " (from frame 1 in steps of 1)"},
      // Frames 3 to 5, frame 3 moved by 1/2048.
      {Make("moved.pc2", Pc2Header(2, 3, 1, 3) + Samples(2, 3, 2)),
       {},
       1,
       "moved.pc2: overlaps " + a +
           " at frame 3, and they differ there: point 1 lies 0.00048828125 apart (sample 2 of " +
           a + ", sample 0 of " + scratch.Path("moved.pc2") + "), other bits"},
      {scratch.Path("moved.pc2"),
       {"--tolerance", "0.0004"},
       1,
       "lies 0.00048828125 apart (sample 2 of " + a + ", sample 0 of " + scratch.Path("moved.pc2") +
           "), beyond the tolerance 0.0004"},
      {Pts(Make("b.pc2", Pc2Header(2, 4, 1, 3) + Samples(3, 3))),
       {},
       1,
       "b.pts: is PTS, which stores no start frame"},
      {Make("nan.pc2", Pc2Header(2, std::nanf(""), 1, 1) + Samples(0, 1)),
       {},
       2,
       "nan.pc2: starts at frame nan, no finite frame to place it at"},
      {scratch.Path("gap.pc2"), {"--tolerance", "-1"}, 2, "--tolerance must be 0 or more"},
      {scratch.Path("gap.pc2"), {"--layout", "glb"}, 2, "join writes a .pc2, .pts or .mdd file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string out = scratch.Path("out.pc2");
    std::vector<std::string> args = {"join", a, c.other, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(out));
  }

  // Within the tolerance, the overlap takes the earlier piece's sample.
  const std::string out = scratch.Path("joined.pc2");
  const RunResult run =
      RunPcache({"join", scratch.Path("moved.pc2"), a, "--tolerance", "0.001", "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(zrtest::ReadFile(out).str() == (Pc2Header(2, 1, 1, 5) + Samples(0, 5)).str());
}

}  // namespace
}  // namespace pcache_test
