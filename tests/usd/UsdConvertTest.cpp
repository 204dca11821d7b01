// pcache with USD layers, run as a user runs it: what convert writes into a
// layer (the prim's name, the rate, the faces and texture coordinates of a
// rest mesh), what it says and refuses, and reading layers back: choosing a
// prim, time codes that are not evenly spaced, the layer's rate in an MDD
// file's times, what a layer takes from other files, diff across layouts.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

// Ends in a slash, so that a file name can be appended as it is.
const std::string kOpenUsd = std::string(ZR_FIXTURES_DIR) + "/openusd/";

// A quad of four points whose corners name texture coordinates.
constexpr char kQuadObj[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";

// Four points at start frame 1 and a step of 1, in two samples: the unit square at z = 0 on frame
// 1 and at z = 1 on frame 2. Hence the time codes 1 and 2 that the tests look for.
std::string Quad() {
  return zrtest::Pc2File(
             4, 1, 1, {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}})
      .str();
}

// What a layer written from a cache, which states no unit, says of its unit.
std::string MetreNote(const std::string& cache) {
  return ": note: metersPerUnit 1, one unit one metre: " + cache +
         " states no unit (--scale FROM:TO names the units, as in cm:m)\n";
}

TEST_F(Pcache, UsdOutNamesThePrimTheRateAndTheFaces) {
  const std::string cache = Make("walk-01.pc2", Quad());
  const std::string rest = Make("rest.obj", kQuadObj);
  struct Case {
    std::string out;
    std::vector<std::string> options;
    std::vector<std::string> holds;  // in the text written
    std::string note;                // on stderr
  };
  // Only a.usda is written without --fps, so only there does stderr tell of the default rate. The
  // cache states no unit, so the note on metersPerUnit ends each expected text.
  const std::vector<Case> cases = {
      {"a.usda",
       {},
       {"def Xform \"walk_01\"", "    def Points \"walk_01\"", "timeCodesPerSecond = 25",
        "framesPerSecond = 25", "upAxis = \"Z\"", "startTimeCode = 1", "endTimeCode = 2"},
       "a.usda: note: 25 time codes per second, pcache's default rate, as " + cache +
           " states none (--fps gives the rate)\npcache: " + Path("a.usda") + MetreNote(cache)},
      {"b.usda",
       {"--fps", "24", "--mesh", rest},
       // Named after the cache, not the rest mesh's file, in a component root.
       {"def Xform \"walk_01\" (\n    kind = \"component\"\n)\n{\n    def Mesh \"walk_01\"",
        "defaultPrim = \"walk_01\"", "timeCodesPerSecond = 24", "int[] faceVertexCounts = [4]",
        "int[] faceVertexIndices = [0, 1, 2, 3]",
        "texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)]",
        "int[] primvars:st:indices = [0, 1, 2, 3]",
        "2: [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],", "metersPerUnit = 1\n"},
       "b.usda" + MetreNote(cache)},
      {"n.usda",
       {"--fps", "24", "--mesh",
        Make("lit.obj",
             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n"
             "f 1//1 2//1 3//1 4//1\n")},
       {"    def Mesh \"walk_01\""},
       "n.usda: note: the rest mesh's normals left out: they would be stale once the points "
       "move, and readers make normals from each time code's points\npcache: " +
           Path("n.usda") + MetreNote(cache)},
      {"c.usda",
       {"--fps", "30", "--name", "9 lives"},
       {"def Points \"_9_lives\""},
       "c.usda: note: the prim is named _9_lives: a prim's name holds letters, digits and '_' "
       "only, and no digit first\npcache: " +
           Path("c.usda") + MetreNote(cache)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", cache, Path(c.out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 0) << c.out << ": " << run.err;
    // The whole of stderr is compared, so an extra note fails the test too. Path() puts the
    // directory in front of the note, which therefore has to begin with the output's file name;
    // each further message within a note spells out its own "pcache: " and path.
    EXPECT_EQ(run.err, (c.note.empty() ? "" : "pcache: " + Path(c.note)) + KeptAxes(Path(c.out)))
        << c.out;
    const std::string text = ReadFile(Path(c.out));
    for (const std::string& line : c.holds) {
      EXPECT_NE(text.find(line), std::string::npos) << c.out << " lacks " << line << "\n" << text;
    }
  }
}

TEST_F(Pcache, UsdRefusalsLeaveTheTargetAlone) {
  const std::string cache = Make("a.pc2", Quad());
  const float nan = std::nanf("");
  // Sample 0 is finite, so the value that is refused comes only with sample 1, and the earlier
  // file at the target must still be there afterwards.
  const std::string broken =
      Make("nan.pc2", zrtest::Pc2File(1, 1, 1, {{0, 0, 0}, {0, nan, 0}}).str());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Options that do not fit the files or are unknown exit with 2; a value in the data that a layer
  // cannot hold exits with 1.
  const std::vector<Case> cases = {
      {{"convert", cache, Path("out.pc2"), "--name", "x"},
       2,
       "pcache: --name names the prim of a USD layer: OUT is none\n"},
      {{"convert", cache, Path("out.usda"), "--prim", "/x"},
       2,
       "pcache: --prim chooses a prim of a USD layer: IN is none\n"},
      {{"diff", cache, cache, "--prim", "/x"},
       2,
       "pcache: --prim chooses a prim of a USD layer: neither A nor B is one\n"},
      {{"convert", broken, Path("out.usdc"), "--fps", "24"},
       1,
       "pcache: " + Path("out.usdc") +
           ": not written: point 0 of sample 1 has y = nan, and a USD layer's points and extents "
           "are written as finite numbers only\n"},
      {{"convert", cache, Path("out.usda"), "--layout", "usdz"},
       2,
       "pcache: --layout must be pc2, pts, mdd, obj, glb, gltf, usda or usdc, not \"usdz\"\n"},
  };
  for (const Case& c : cases) {
    // Both targets are written afresh before each run, so every case starts with a file that a
    // refusal must leave as it was, whichever of the two it names.
    Make("out.usdc", "earlier");
    Make("out.usda", "earlier");
    const RunResult run = RunPcache(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(ReadFile(Path("out.usdc")), "earlier");
    EXPECT_EQ(ReadFile(Path("out.usda")), "earlier");
  }
}

TEST_F(Pcache, UsdInChoosesAPrimAndKeepsItsTime) {
  const std::string cloth = kOpenUsd + "cloth.usdc";
  const std::string uneven = kOpenUsd + "uneven.usdc";
  // Expected whenever a prim of cloth.usdc is converted: the points are not turned to another up
  // axis, and the user is told so.
  const std::string yUp = "pcache: " + cloth +
                          ": note: the layer is Y up; its points are carried in its axes (the "
                          "operator plays a Y-up cache with \"Use cached Y as scene up\")\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    std::string info;  // the frames of the result, as info tells them
  };
  // The order matters: the last case leaves out.pc2 holding uneven.usdc resampled at a step of 1,
  // and the dump after the loop reads that file. The layer's samples lie at 1, 2 and 4, so without
  // --step the gap from 2 to 4 breaks the step of 1 set by the first two.
  const std::vector<Case> cases = {
      {{"convert", cloth, Path("out.pc2")},
       2,
       "pcache: " + cloth +
           ": 2 prims have time-sampled points: /World/cloth (Mesh, 16 points, 4 samples) and "
           "/World/spray (Points, 20 points, 3 samples); --prim PATH chooses one\n",
       ""},
      {{"convert", cloth, Path("out.pc2"), "--prim", "/World/spray"},
       0,
       yUp + KeptAxes(Path("out.pc2")),
       "frame range   1.5 to 3.5"},
      {{"convert", uneven, Path("out.pc2")},
       2,
       "pcache: " + uneven +
           ": the time codes of /m are not evenly spaced: 4 follows 2, where the step of those "
           "before puts the next at 3; --step S resamples it at a step of S frames\n",
       ""},
      {{"convert", uneven, Path("out.pc2"), "--step", "1"},
       0,
       KeptAxes(Path("out.pc2")),
       "frame range   1 to 4"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunPcache(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
    EXPECT_EQ(run.err, c.err);
    // A refused conversion has no result for info to describe.
    if (c.info.empty()) continue;
    const RunResult info = RunPcache({"info", Path("out.pc2")});
    EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out;
  }
  // Frame 3 lies halfway between the samples at 2 and 4.
  const RunResult dump = RunPcache({"dump", Path("out.pc2"), "--sample", "2"});
  // Sample 2 of the resampled cache is frame 1 + 2 * 1 = 3. Each line of the dump is a point's
  // index and then its x, y and z.
  EXPECT_NE(dump.out.find("0 0 0 2\n1 1 0 2\n2 0 1 2\n"), std::string::npos) << dump.out;
}

TEST_F(Pcache, UsdRateBecomesAnMddFilesTimes) {
  // uneven.usdc plays 30 time codes per second.
  ASSERT_EQ(RunPcache({"convert", kOpenUsd + "uneven.usdc", Path("a.mdd"), "--step", "1"}).exitCode,
            0);
  const zrtest::Bytes mdd = zrtest::ReadFile(Path("a.mdd"));
  // An MDD file begins with two 32-bit counts, 8 bytes in all, followed by one big-endian float
  // per frame for its time; so the time of frame index 3 starts at byte 8 + 4 * 3 = 20.
  const auto time = [&mdd](int frame) {
    const std::string bytes = mdd.str().substr(8 + 4 * frame, 4);
    // Each byte goes through uint8_t first, because char may be signed and a byte of 0x80 or more
    // would then widen to a negative number and spoil the upper bits.
    const std::uint32_t bits = std::uint32_t(std::uint8_t(bytes[0])) << 24 |
                               std::uint32_t(std::uint8_t(bytes[1])) << 16 |
                               std::uint32_t(std::uint8_t(bytes[2])) << 8 | std::uint8_t(bytes[3]);
    float value;
    // Copies the bits instead of converting the value, which would turn the integer into a float
    // of the same number.
    std::memcpy(&value, &bits, 4);
    return value;
  };
  EXPECT_EQ(time(0), static_cast<float>(1.0 / 30));
  // A time is the frame number over the rate, counted from frame 0 and not from the first sample:
  // index 3 is frame 4, hence 4 / 30, and index 0 is frame 1, hence 1 / 30.
  EXPECT_EQ(time(3), static_cast<float>(4.0 / 30));
}

TEST_F(Pcache, UsdLayersCompareAndNameWhatTheyAre) {
  const std::string cache = Make("a.pc2", Quad());
  ASSERT_EQ(RunPcache({"convert", cache, Path("a.usdc"), "--fps", "25"}).exitCode, 0);
  const RunResult diff = RunPcache({"diff", Path("a.usdc"), cache});
  // A difference in layout is only a note; the exit code stays 0 as long as the samples agree.
  EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
  EXPECT_NE(diff.out.find("note: the layouts differ (USD crate, PC2)"), std::string::npos);
  EXPECT_NE(diff.out.find("equal, bit for bit"), std::string::npos);
  // Every command reads a layer.
  const RunResult info = RunPcache({"info", Path("a.usdc")});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("layout        USD crate\n"), std::string::npos) << info.out;
  // A layer is never written over the layer it is read from.
  const RunResult over = RunPcache({"convert", Path("a.usdc"), Path("a.usdc"), "--frames", "2:"});
  // Refused like a wrong option, even though --frames would have made the result differ from the
  // input.
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_NE(over.err.find("would replace the input"), std::string::npos) << over.err;
}

TEST_F(Pcache, UsdInSaysWhatTheCacheLeavesBehind) {
  // The layer depends on three things beyond the prim's own points: a sublayer, a reference on the
  // prim and a scale on its parent. The test creates neither anim.usda nor body.usda, and the
  // conversion must still succeed.
  const std::string layer = Make("shot.usda", R"(#usda 1.0
(
    subLayers = [@anim.usda@]
)
def Xform "World"
{
    uniform token[] xformOpOrder = ["xformOp:scale"]
    float3 xformOp:scale = (2, 2, 2)

    def Mesh "body" (
        prepend references = @body.usda@
    )
    {
        point3f[] points.timeSamples = {
            1: [(0, 0, 0)],
            2: [(1, 1, 1)],
        }
    }
}
)");
  const RunResult run = RunPcache({"convert", layer, Path("out.pc2")});
  EXPECT_EQ(run.exitCode, 0);
  // The two notes come in this order, what other files would add and then the transforms left out.
  // With the scale not applied, the point at time code 2 stays (1, 1, 1) and does not become (2,
  // 2, 2).
  EXPECT_EQ(run.err,
            "pcache: " + layer +
                ": note: the layer takes sublayers @anim.usda@ and references on /World/body from "
                "other files, which pcache does not follow; /World/body is read from this layer "
                "alone\npcache: " +
                layer +
                ": note: /World/body is moved by the transforms of /World, which are not "
                "applied: the points are read in /World/body's own space\n" +
                KeptAxes(Path("out.pc2")));
}

// A Mesh read from a layer is written a Mesh with its faces, through both
// encodings; faces that cannot be carried leave a Points prim and a note.
TEST_F(Pcache, UsdToUsdKeepsAMeshAMesh) {
  const auto layer = [](const std::string& counts, const std::string& indices) {
    return "#usda 1.0\ndef Xform \"World\"\n{\n    def Xform \"geo\"\n    {\n        def Mesh "
           "\"body\"\n        {\n            int[] faceVertexCounts = " +
           counts + "\n            int[] faceVertexIndices = " + indices +
           "\n            point3f[] points.timeSamples = {\n"
           "                1: [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],\n"
           "                2: [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],\n"
           "            }\n        }\n    }\n}\n";
  };
  const std::string shot = Make("shot.usda", layer("[3, 3]", "[0, 1, 2, 0, 2, 3]"));
  // Shared by every conversion that reads a layer made by the lambda above, where the prim lies
  // under two Xforms.
  const std::vector<std::string> prim = {"--prim", "/World/geo/body", "--fps", "24"};
  std::vector<std::string> toCrate = {"convert", shot, Path("a.usdc")};
  toCrate.insert(toCrate.end(), prim.begin(), prim.end());
  RunResult run = RunPcache(toCrate);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("a.usdc: note: metersPerUnit 0.01: " + shot +
                         " authors none, which USD readers take as centimetres\n"),
            std::string::npos)
      << run.err;
  // No --prim is needed here, since a.usdc holds the single prim that the first conversion wrote.
  run = RunPcache({"convert", Path("a.usdc"), Path("b.usda"), "--fps", "24"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = ReadFile(Path("b.usda"));
  // The layer authors no unit, which readers take as centimetres: so it stays.
  EXPECT_NE(ReadFile(Path("a.usdc")).find("metersPerUnit"), std::string::npos);
  // The prim is named after the file it was read from, a.usdc, and no longer body. Unit, faces and
  // points must come through the crate unchanged.
  for (const char* part :
       {"    def Mesh \"a\"\n", "metersPerUnit = 0.01\n", "int[] faceVertexCounts = [3, 3]\n",
        "int[] faceVertexIndices = [0, 1, 2, 0, 2, 3]\n",
        "2: [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }

  // A mesh large enough that the crate file compresses its faces.
  const std::string grid = std::string(ZR_FIXTURES_DIR) + "/blender/wave_grid";
  // The same cache and rest mesh are converted twice, once to a crate and once straight to text.
  // The crate is then turned into text as well, and the faces of the two texts are compared.
  run = RunPcache({"convert", grid + ".pc2", Path("grid.usdc"), "--mesh", grid + "_rest.obj",
                   "--name", "grid", "--fps", "24"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunPcache(
      {"convert", grid + ".pc2", Path("grid.usda"), "--mesh", grid + "_rest.obj", "--fps", "24"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunPcache({"convert", Path("grid.usdc"), Path("grid-back.usda"), "--fps", "24"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Cuts out the text from the face counts up to the first "uniform token", the subdivision scheme
  // that the writer puts after the face data. The prim's name stands before the cut, so it may
  // differ between the files.
  const auto faces = [](const std::string& usda) {
    return usda.substr(usda.find("int[] faceVertexCounts"),
                       usda.find("uniform token") - usda.find("int[] faceVertexCounts"));
  };
  const std::string direct = ReadFile(Path("grid.usda"));
  const std::string back = ReadFile(Path("grid-back.usda"));
  // Must stop the test on failure: with no faces in the text, find gives npos and substr in the
  // lambda would throw.
  ASSERT_NE(back.find("int[] faceVertexCounts"), std::string::npos) << back;
  // The texture coordinates are the rest mesh's, which the layer read leaves out.
  const std::string directFaces = faces(direct);
  EXPECT_EQ(directFaces.substr(0, directFaces.find("texCoord2f")), faces(back));

  struct Case {
    std::string counts, indices;
    std::string note;
  };
  // The first three lists are read as integers and fail when held against each other or the
  // points; [3, 2] has five matching indices, so only its face of two corners is at fault. The
  // last two fail while being read, as 3.5 is no integer and 3000000000 is above 2147483647, so
  // their messages name a line.
  const std::vector<Case> cases = {
      {"[3, 3]", "[0, 1, 2, 0, 2, 7]", "/World/geo/body's faceVertexIndices name point 7 of 4"},
      {"[3, 2]", "[0, 1, 2, 0, 2]", "/World/geo/body has a face of 2 corners"},
      {"[3, 3]", "[0, 1, 2]",
       "/World/geo/body's faceVertexCounts add up to 6 corners, and its faceVertexIndices hold 3"},
      {"[3, 3.5]", "[0, 1, 2, 0, 2, 3]",
       "the faces of /World/geo/body cannot be read: line 8: faceVertexCounts holds \"3.5\", no "
       "32-bit integer"},
      {"[3, 3]", "[0, 1, 2, 0, 2, 3000000000]",
       "the faces of /World/geo/body cannot be read: line 9: faceVertexIndices holds "
       "\"3000000000\", no 32-bit integer"},
  };
  for (const Case& c : cases) {
    const std::string bad = Make("bad.usda", layer(c.counts, c.indices));
    std::vector<std::string> args = {"convert", bad, Path("bad-out.usda")};
    args.insert(args.end(), prim.begin(), prim.end());
    run = RunPcache(args);
    // Faces that cannot be used do not fail the conversion: the points are still written, and the
    // loss is told in a note.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.err.find("bad-out.usda: note: written as Points, without faces: " + c.note + "\n"),
        std::string::npos)
        << run.err;
    // Checks the file itself and not only the note: the prim, named after bad.usda, is of type
    // Points.
    EXPECT_NE(ReadFile(Path("bad-out.usda")).find("    def Points \"bad\"\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace pcache_test
