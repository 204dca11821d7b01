// pcache info and dump on small PC2 and PTS files.

#include <algorithm>
#include <limits>

#include "MiniParsers.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

const std::vector<std::string> kInfoKeys = {
    "file",       "layout",       "version",   "numPoints",       "numSamples", "startFrame",
    "sampleRate", "firstFrame",   "lastFrame", "framesPerSecond", "firstTime",  "lastTime",
    "fileSize",   "expectedSize", "bboxFirst", "bboxLast"};

TEST_F(Pcache, InfoJsonOfPc2AndPts) {
  struct Case {
    std::string name, bytes, expected;
  };
  const std::vector<Case> cases = {
      {"a.pc2", SmallPc2(1, 2),
       R"("layout":"PC2","version":1,"numPoints":2,"numSamples":3,"startFrame":1,)"
       R"("sampleRate":2,"firstFrame":1,"lastFrame":5,"framesPerSecond":null,"firstTime":null,)"
       R"("lastTime":null,"fileSize":104,)"
       R"("expectedSize":104,)"
       R"("bboxFirst":{"min":[0,0.5,-1],"max":[1,1.5,-0]},)"
       R"("bboxLast":{"min":[20,20.5,-21],"max":[21,21.5,-20]}})"},
      {"a.pts", SmallPts(),
       R"("layout":"PTS","version":-100,"numPoints":2,"numSamples":3,"startFrame":0,)"
       R"("sampleRate":1,"firstFrame":0,"lastFrame":2,"framesPerSecond":null,"firstTime":null,)"
       R"("lastTime":null,"fileSize":96,)"
       R"("expectedSize":96,)"
       R"("bboxFirst":{"min":[0,0.5,-1],"max":[1,1.5,-0]},)"
       R"("bboxLast":{"min":[20,20.5,-21],"max":[21,21.5,-20]}})"},
  };
  for (const Case& c : cases) {
    const std::string path = Make(c.name, c.bytes);
    const RunResult run = RunPcache({"info", path, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "{\"file\":\"" + path + "\"," + c.expected + "\n");
    EXPECT_EQ(JsonObjectKeys(run.out), kInfoKeys) << run.out;
  }
}

// A broken header is something for info to report, not an error, so the exit code stays 0. JSON
// has no way to write NaN, which is why the output has to be parsed here and not just searched.
TEST_F(Pcache, InfoJsonStaysValidOnBrokenHeaders) {
  // A NaN start, a cut body (the last sample is not there) and a negative count.
  const std::vector<std::string> files = {
      Make("nan.pc2", SmallPc2(std::numeric_limits<float>::quiet_NaN())),
      Make("cut.pc2", SmallPc2().substr(0, 70)),
      Make("neg.pc2", Pc2Header(-1, 0, 1, 3).str()),
  };
  for (const std::string& path : files) {
    const RunResult run = RunPcache({"info", path, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(JsonObjectKeys(run.out), kInfoKeys) << run.out;
  }
  // The samples take 24 bytes each after the 32 of the header, so a file of 70 bytes holds sample
  // 0, ends inside sample 1 (bytes 56 to 79) and has nothing of sample 2. The header still implies
  // 104, and the last box has no points to cover.
  const RunResult cut = RunPcache({"info", files[1], "--json"});
  EXPECT_NE(cut.out.find(R"("fileSize":70,"expectedSize":104,)"), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find(R"("bboxLast":null)"), std::string::npos) << cut.out;
  // A negative point count implies no size at all, so null is printed instead of a number computed
  // from it.
  const RunResult negative = RunPcache({"info", files[2], "--json"});
  EXPECT_NE(negative.out.find(R"("expectedSize":null)"), std::string::npos) << negative.out;
}

// Rate 2 puts the 3 samples at frames 0, 2 and 4, PTS starting at 0. The rate does not change the
// size.
TEST_F(Pcache, InfoTextNamesLayoutSizeAndRange) {
  const RunResult run = RunPcache({"info", Make("a.pts", SmallPts(2))});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* line :
       {"layout        PTS, version -100\n", "points        2\n",
        "sample step   2 frame(s) from one sample to the next (rate field 2)\n",
        "frame range   0 to 4\n", "file size     96 bytes, the header implies 96 bytes\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

// The range in seconds at --fps or at the rate of the file's times; the box
// of what the operator plays at any frame, by its curves: a sample's own,
// between two, or the first before the cache.
TEST_F(Pcache, InfoGivesSecondsAndTheBoxAtAFrame) {
  // Point p of sample s at (10s + p, 10s + p + 0.5, -(10s + p)), samples at
  // frames 1, 3 and 5.
  const std::string pc2 = Make("a.pc2", SmallPc2(1, 2));
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--fps", "4"}, "time range    0.25 to 1.25 s at 4 frames per second\n"},
      {{"--frame", "3"}, "bbox frame 3 min (10, 10.5, -11)  max (11, 11.5, -10) (on sample 1)\n"},
      // A quarter of the way from sample 0 to 1: 2.5 further on.
      {{"--frame", "1.5"},
       "bbox frame 1.5 min (2.5, 3, -3.5)  max (3.5, 4, -2.5) (between samples 0 and 1 (0.25 of "
       "the way), linear)\n"},
      // Cosine: 0.5 - cos(0.25 pi) / 2 of the way, 0.146446609.
      {{"--frame", "1.5", "--mode", "cosine"},
       "bbox frame 1.5 min (1.46446609, 1.96446609, -2.46446609)  max (2.46446609, 2.96446609, "
       "-1.46446609) (between samples 0 and 1 (0.25 of the way), cosine)\n"},
      {{"--frame", "-7"}, "bbox frame -7 min (0, 0.5, -1)  max (1, 1.5, -0) (on sample 0)\n"},
      // Sample 0 played at frame 0: frame 2 is sample 1.
      {{"--frame", "2", "--start", "0"},
       "bbox frame 2 min (10, 10.5, -11)  max (11, 11.5, -10) (on sample 1)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"info", pc2};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.line << run.out;
  }
  RunResult run = RunPcache({"info", pc2, "--frame", "4", "--json"});
  EXPECT_NE(run.out.find(R"(,"frame":4,"bboxAtFrame":{"min":[15,15.5,-16],"max":[16,16.5,-15]}})"),
            std::string::npos)
      << run.out;
  for (const char* option : {"--mode", "--start"}) {
    run = RunPcache({"info", pc2, option, "1"});
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find("it needs --frame"), std::string::npos) << run.err;
  }
}

// One result per file, a blank line between; one that is not a cache is
// named on stderr, and the exit status is the worst.
TEST_F(Pcache, InfoTakesSeveralFiles) {
  const std::string a = Make("a.pc2", SmallPc2());
  const std::string b = Make("b.pts", SmallPts());
  const std::string text = Make("notes.txt", "words\n");
  // The bad file stands between two good ones, which shows that its error does not keep the files
  // after it from being read.
  RunResult run = RunPcache({"info", a, text, b});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out.find("file          " + a + "\n"), 0u) << run.out;
  // The text before b's result must end in an empty line, with no trace of the bad file between
  // the two results.
  EXPECT_NE(run.out.find("\n\nfile          " + b + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "pcache: " + text + ": is text, no point cache\n");
  run = RunPcache({"info", "--json", a, b});
  EXPECT_EQ(run.exitCode, 0);
  // With --json each file gets one object on a line of its own, so the first newline separates the
  // two.
  const std::size_t newline = run.out.find('\n');
  EXPECT_EQ(JsonObjectKeys(run.out.substr(0, newline)), kInfoKeys) << run.out;
  EXPECT_EQ(JsonObjectKeys(run.out.substr(newline + 1)), kInfoKeys) << run.out;
}

// Sample 0 is 36 zero bytes, 3 points of 12, and sample 1 holds the values, so reading the wrong
// sample prints zeros. A range A:B leaves out B, an open end reaches the first or last point, and
// a single number is one point.
TEST_F(Pcache, DumpPrintsTheRequestedPoints) {
  // 0.1 shows that values print with the digits of a float32.
  const std::string path =
      Make("d.pc2", Pc2Header(3, 0, 1, 2).str() +
                        Bytes().Zeros(36).Floats({0.1f, 2, 3, 4, 5, 6, 7, 8, 9}).str());
  struct Case {
    std::string points, expected;
  };
  const std::vector<Case> cases = {
      {"0:3", "0 0.100000001 2 3\n1 4 5 6\n2 7 8 9\n"},
      {"1:", "1 4 5 6\n2 7 8 9\n"},
      {":1", "0 0.100000001 2 3\n"},
      {"2", "2 7 8 9\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunPcache({"dump", path, "--sample", "1", "--points", c.points});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The first line is a # heading, and the points start after its newline.
    const std::size_t body = run.out.find('\n') + 1;
    EXPECT_EQ(run.out.substr(0, 2), "# ");
    EXPECT_EQ(run.out.substr(body), c.expected) << c.points;
  }
  // Without --points every point of the sample is printed.
  const RunResult pts = RunPcache({"dump", Make("d.pts", SmallPts()), "--sample", "2"});
  EXPECT_EQ(pts.out.substr(pts.out.find('\n') + 1), "0 20 20.5 -20\n1 21 21.5 -21\n");
}

// The cut file keeps 92 bytes. Sample 2 starts at 32 + 2 * 24 = 80, so its point 0 is there whole
// and its point 1 is missing; asking for point 0 alone is refused all the same.
TEST_F(Pcache, DumpRefusesWhatTheFileDoesNotHold) {
  const std::string path = Make("d.pc2", SmallPc2());
  const std::string cut = Make("cut.pc2", SmallPc2().substr(0, 92));
  // With 3 samples and 2 points, sample 3 and the range 1:3 lie just past the end, and 1:1 is an
  // empty range.
  const std::vector<std::vector<std::string>> refused = {
      {"dump", path, "--sample", "3"},
      {"dump", path, "--sample", "-1"},
      {"dump", path, "--sample", "0", "--points", "1:3"},
      {"dump", path, "--sample", "0", "--points", "1:1"},
      {"dump", path, "--sample", "x"},
      {"dump", cut, "--sample", "2"},
      // Of a sample cut short, as the operator plays none of it.
      {"dump", cut, "--sample", "2", "--points", "0"},
  };
  for (const auto& args : refused) {
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    // Nothing may reach standard output before the refusal, or a script could take a part for the
    // whole.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("pcache: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// At a frame, dump prints what the operator's own sampling code plays, each
// value as %.9g: on a sample and between samples, in the cache's axes and the
// scene's.
TEST_F(Pcache, DumpAtAFramePrintsWhatTheOperatorPlays) {
  const std::string path = Make("d.pc2", SmallPc2(1, 0.5f));  // frames 1, 1.5, 2
  struct Case {
    std::vector<std::string> options;
    std::string head;  // the end of the # line
    std::string body;
  };
  // Point p of sample s is (10s + p, 10s + p + 0.5, -(10s + p)).
  const std::vector<Case> cases = {
      {{"--frame", "1.5"},
       "on sample 1, points 0 to 1: point x y z in the cache's axes\n",
       "0 10 10.5 -10\n1 11 11.5 -11\n"},
      {{"--frame", "1.25", "--points", "1"},
       "between samples 0 and 1 (0.5 of the way), linear, points 1 to 1: point x y z in the "
       "cache's axes\n",
       "1 6 6.5 -6\n"},
      {{"--frame", "1.25", "--points", "1", "--scene-axes"},
       "in the scene's axes",
       "1 6 -6 -6.5\n"},
      {{"--frame", "1.125", "--points", "0", "--mode", "bezier"},
       "(0.25 of the way), bezier, points 0 to 0",
       "0 1.71875 2.21875 -1.71875\n"},
      {{"--frame", "-4"}, "on sample 0,", "0 0 0.5 -0\n1 1 1.5 -1\n"},
      // --start 10.5 plays sample 0 at frame 10.5: frame 10.75 is frame 1.25.
      {{"--frame", "10.75", "--start", "10.5", "--points", "1"},
       "at frame 10.75, between samples 0 and 1 (0.5 of the way)",
       "1 6 6.5 -6\n"},
      {{"--frame", "1.5", "--start", "-1"}, "on sample 2,", "0 20 20.5 -20\n1 21 21.5 -21\n"},
      {{"--sample", "1", "--start", "0", "--points", "0"},
       "sample 1 (frame 0.5)",
       "0 10 10.5 -10\n"},
      {{"--frame", "9"}, "on sample 2,", "0 20 20.5 -20\n1 21 21.5 -21\n"},
      // The scene's axes mirrored in x and doubled: (-2x, 2z, -2y).
      {{"--frame", "1.25", "--points", "1", "--scene-axes", "--flip", "x", "--scale", "2"},
       "turned, stored (x, y, z) as (-x, z, -y), scale 2",
       "1 -12 -12 -13\n"},
      // Y up, Z forward back to the cache's Z up, -Y forward: (x, -z, y).
      {{"--frame", "1.25", "--points", "1", "--axes", "scene:cache"},
       "turned, stored (x, y, z) as (x, -z, y)",
       "1 6 6 6.5\n"},
      {{"--sample", "2", "--axes", "z,-y:y,z", "--scale", "cm:m"},
       "point x y z turned, stored (x, y, z) as (x, z, -y), scale 0.01",
       "0 0.200000003 -0.200000003 -0.204999998\n1 0.209999993 -0.209999993 -0.215000004\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t body = run.out.find('\n') + 1;
    EXPECT_NE(run.out.substr(0, body).find(c.head), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(body), c.body) << c.options[1];
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"dump", path, "--frame", "1", "--sample", "0"},
           {"dump", path, "--sample", "0", "--mode", "cubic"},
           {"dump", path, "--frame", "1", "--start", "inf"},
           {"dump", Make("rate0.pc2", SmallPc2(1, 0)), "--frame", "1"},
       }) {
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 2) << args[2];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// A point that a sample the curve reads holds as no finite number keeps its
// incoming position, as in the operator: with no object behind dump, 0 0 0.
// The stored values show as they are.
TEST_F(Pcache, DumpShowsWhatPlaysOfAPointThatIsNoNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two points, three samples from frame 1: point 1 is NaN in sample 0 and
  // infinite in sample 2.
  const std::string path =
      Make("bad.pc2", Pc2Header(2, 1, 1, 3)
                          .Floats({0, 0, 0, 1, nan, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, inf, 5})
                          .str());
  struct Case {
    std::vector<std::string> options;
    std::string body;
    std::string note;  // "" for none
  };
  const std::vector<Case> cases = {
      {{"--frame", "1.5"}, "0 1 1 1\n1 0 0 0\n", "the first met at point 1 of sample 0 (frame 1)"},
      {{"--frame", "2"}, "0 2 2 2\n1 3 3 3\n", ""},
      // Cubic reads the samples on either side too: point 0 runs through 0,
      // 2, 4 and 4 (the last held), 3.25 half way from 2 to 4.
      {{"--frame", "2.5", "--mode", "cubic"},
       "0 3.25 3.25 3.25\n1 0 0 0\n",
       "the first met at point 1 of sample 0"},
      {{"--frame", "2.5"}, "0 3 3 3\n1 0 0 0\n", "the first met at point 1 of sample 2 (frame 3)"},
      {{"--sample", "0"}, "0 0 0 0\n1 1 nan 1\n", ""},
      {{"--sample", "2"}, "0 4 4 4\n1 5 inf 5\n", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.body) << c.options[1];
    if (c.note.empty()) {
      EXPECT_EQ(run.err, "") << c.options[1];
    } else {
      EXPECT_NE(run.err.find("note: holds positions that are not finite numbers, " + c.note),
                std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
}  // namespace pcache_test
