// pcache convert --axes, --flip and --scale: positions turned and scaled to
// values worked out by hand, the one line that says what was done, the
// layers that record it (a USD layer's upAxis and metersPerUnit), faces that
// wind the other way under a mirror, and the forms that are refused.

#include <cstring>
#include <string>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

// One point at (1, 2, 3), then (-4, 0.5, 8), from frame 1.
std::string OnePoint() {
  return Pc2Header(1, 1, 1, 2).str() + Bytes().Floats({1, 2, 3, -4, 0.5f, 8}).str();
}

std::vector<float> Pc2Values(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<float> values(bytes.size() < 32 ? 0 : (bytes.size() - 32) / 4);
  if (!values.empty()) std::memcpy(values.data(), bytes.data() + 32, values.size() * 4);
  return values;
}

class Axes : public Pcache {};

TEST_F(Axes, ConvertTurnsAndScalesToHandWorkedValues) {
  struct Case {
    std::vector<std::string> options;
    std::vector<float> expected;
    std::string note;  // after "note: "
  };
  const float c = 0.01f;  // a centimetre in metres, as float32 rounds it
  const std::vector<Case> cases = {
      {{}, {1, 2, 3, -4, 0.5f, 8}, "axes and scale kept: positions as stored"},
      // The operator's convention: a cached (x, y, z) enters the scene as (x, z, -y).
      {{"--axes", "cache:scene"},
       {1, 3, -2, -4, 8, -0.5f},
       "axes: (x, y, z) written as (x, z, -y), Z up, -Y forward to Y up, Z forward; scale kept"},
      {{"--axes", "z,-y:y,z"},
       {1, 3, -2, -4, 8, -0.5f},
       "axes: (x, y, z) written as (x, z, -y), Z up, -Y forward to Y up, Z forward; scale kept"},
      // And back, as the recorder stores the scene.
      {{"--axes", "scene:cache"},
       {1, -3, 2, -4, -8, 0.5f},
       "axes: (x, y, z) written as (x, -z, y), Y up, Z forward to Z up, -Y forward; scale kept"},
      // Z up, X forward to Y up, Z forward: right is -Y before and -X after.
      {{"--axes", "z,x:y,+z"},
       {2, 3, 1, 0.5f, 8, -4},
       "axes: (x, y, z) written as (y, z, x), Z up, X forward to Y up, Z forward; scale kept"},
      {{"--flip", "x"},
       {-1, 2, 3, 4, 0.5f, 8},
       "axes: (x, y, z) written as (-x, y, z), mirrored in x; scale kept"},
      {{"--scale", "cm:m"},
       {c, 2 * c, 3 * c, float(-4 * 0.01), float(0.5 * 0.01), float(8 * 0.01)},
       "axes kept; scale 0.01 (cm to m)"},
      {{"--scale", "2", "--axes", "cache:scene"},
       {2, 6, -4, -8, 16, -1},
       "axes: (x, y, z) written as (x, z, -y), Z up, -Y forward to Y up, Z forward; scale 2"},
      {{"--scale", "m:cm", "--flip", "z"},
       {100, 200, -300, -400, 50, -800},
       "axes: (x, y, z) written as (x, y, -z), mirrored in z; scale 100 (m to cm)"},
  };
  const std::string in = Make("in.pc2", OnePoint());
  for (const Case& k : cases) {
    std::vector<std::string> args = {"convert", in, Path("out.pc2")};
    args.insert(args.end(), k.options.begin(), k.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pcache: " + Path("out.pc2") + ": note: " + k.note + "\n");
    EXPECT_EQ(Pc2Values(Path("out.pc2")), k.expected) << k.note;
  }
}

// Each application's name stands for its up and forward axes: the Z-up ones
// (Blender's scene and MDD, Max) take (1, 2, 3) to the Y-up ones (Maya,
// Houdini, the host's scene, Blender's PC2 export) as (1, 3, -2), and back as
// (1, -3, 2); two names of one orientation change nothing.
TEST_F(Axes, ApplicationNamesTurnAPointToHandWorkedValues) {
  struct Case {
    std::string axes;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"blender:maya", {1, 3, -2}},
      {"blender:houdini", {1, 3, -2}},
      {"max:host", {1, 3, -2}},
      {"cache:gltf", {1, 3, -2}},
      {"blender-pc2:blender", {1, -3, 2}},
      {"maya:max", {1, -3, 2}},
      {"houdini:cache", {1, -3, 2}},
      {"host:blender", {1, -3, 2}},
      {"blender:x,y", {3, -2, 1}},
      {"maya:y,x", {3, 2, -1}},
  };
  const std::string in =
      Make("in.pc2", Pc2Header(1, 1, 1, 1).str() + Bytes().Floats({1, 2, 3}).str());
  for (const Case& k : cases) {
    const RunResult run = RunPcache({"convert", in, Path("out.pc2"), "--axes", k.axes});
    ASSERT_EQ(run.exitCode, 0) << k.axes << ": " << run.err;
    EXPECT_EQ(Pc2Values(Path("out.pc2")), k.expected) << k.axes;
  }
  for (const std::string same : {"blender:max", "maya:houdini", "host:blender-pc2"}) {
    const RunResult run = RunPcache({"convert", in, Path("out.pc2"), "--axes", same});
    EXPECT_NE(run.exitCode, 0) << same;
    EXPECT_NE(run.err.find("change nothing in this conversion"), std::string::npos) << run.err;
  }
}

// Importers take an OBJ as Y up: a Z-up cache's (1, 2, 3) is written as
// "v 1 3 -2", an OBJ's "v 1 2 3" read as the cache's (1, -3, 2), and a glTF
// asset, Y up too, meets an OBJ sequence unturned. Writing and reading are
// inverse, so a cache comes back bit for bit.
TEST_F(Axes, AnObjSequenceIsYUpBothWays) {
  const std::string cache =
      Make("one.pc2", Pc2Header(1, 1, 1, 1).str() + Bytes().Floats({1, 2, 3}).str());
  struct Written {
    std::vector<std::string> options;
    std::string vertex, note;
  };
  for (const Written& w : std::vector<Written>{
           {{},
            "v 1 3 -2\n",
            "axes: (x, y, z) written as (x, z, -y), the cache's Z up to the OBJ sequence's Y up; "
            "scale kept"},
           {{"--axes", "keep"}, "v 1 2 3\n", "axes and scale kept: positions as stored"},
           {{"--axes", "blender-pc2:blender"},
            "v 1 -3 2\n",
            "axes: (x, y, z) written as (x, -z, y), Y up, Z forward to Z up, -Y forward; scale "
            "kept"},
       }) {
    std::vector<std::string> args = {"convert", cache, Path("w/f.%d.obj")};
    args.insert(args.end(), w.options.begin(), w.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pcache: " + Path("w/f.%d.obj") + ": note: " + w.note + "\n");
    EXPECT_NE(ReadFile(Path("w/f.1.obj")).find(w.vertex), std::string::npos) << w.note;
  }
  Make("r.1.obj", "v 1 2 3\n");
  RunResult run = RunPcache({"convert", Path("r.%d.obj"), Path("r.pc2")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Pc2Values(Path("r.pc2")), (std::vector<float>{1, -3, 2}));
  EXPECT_NE(run.err.find("the OBJ sequence's Y up to the cache's Z up"), std::string::npos)
      << run.err;
  // dump shows the cache the sequence reads as.
  run = RunPcache({"dump", Path("r.%d.obj"), "--sample", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 -3 2"), std::string::npos) << run.out;

  // A sequence held against an OBJ rest: both Y up, compared as stored.
  Make("s.1.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\n");
  const std::string rest = Make("rest.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\nf 1 2 3\n");
  run = RunPcache({"check", Path("s.%d.obj"), "--mesh", rest});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("the first sample matches the rest in the same order"), std::string::npos)
      << run.out;

  // Both ways: the cache, bit for bit, signed zeros too.
  const std::string odd = Make(
      "odd.pc2", Pc2Header(2, 1, 1, 2).str() +
                     Bytes().Floats({0.1f, -0.0f, 3e-7f, 0, 1e30f, -2.5f, 7, 8, 9, 1, 2, 3}).str());
  ASSERT_EQ(RunPcache({"convert", odd, Path("t/f.%d.obj")}).exitCode, 0);
  ASSERT_EQ(RunPcache({"convert", Path("t/f.%d.obj"), Path("back.pc2")}).exitCode, 0);
  EXPECT_EQ(ReadFile(Path("back.pc2")), ReadFile(odd));
}

TEST_F(Axes, AUsdLayerSaysItsUpAxisAndMetresPerUnit) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> holds;
  };
  const std::vector<Case> cases = {
      // A unit is always written: a reader that finds none takes centimetres.
      {{}, {"upAxis = \"Z\"", "metersPerUnit = 1\n", "(1, 2, 3)"}},
      {{"--axes", "cache:scene"}, {"upAxis = \"Y\"", "metersPerUnit = 1\n", "(1, 3, -2)"}},
      {{"--scale", "2"}, {"metersPerUnit = 1\n", "(2, 4, 6)"}},
      {{"--scale", "m:cm"}, {"upAxis = \"Z\"", "metersPerUnit = 0.01", "(100, 200, 300)"}},
      {{"--scale", "cm:m", "--axes", "z,-y:y,z"},
       {"upAxis = \"Y\"", "metersPerUnit = 1", "(0.01, 0.03, -0.02)"}},
  };
  const std::string in = Make("in.pc2", OnePoint());
  for (const Case& k : cases) {
    std::vector<std::string> args = {"convert", in, Path("out.usda"), "--fps", "24"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = ReadFile(Path("out.usda"));
    for (const std::string& part : k.holds) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
  }
  // A layer that is Y up stays Y up when its points are kept; its unit turns
  // with a scale.
  const std::string layer = Make("y.usda", R"(#usda 1.0
(
    metersPerUnit = 0.01
    upAxis = "Y"
)
def Points "p"
{
    point3f[] points.timeSamples = {
        1: [(1, 2, 3)],
        2: [(4, 5, 6)],
    }
}
)");
  RunResult run = RunPcache({"convert", layer, Path("back.usda"), "--scale", "10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = ReadFile(Path("back.usda"));
  for (const char* part : {"upAxis = \"Y\"", "metersPerUnit = 0.001", "(10, 20, 30)"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // glTF is in metres: the layer's centimetres are scaled to them, and its Y
  // up is glTF's.
  run = RunPcache({"convert", layer, Path("y.glb")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("note: axes kept; scale 0.01 (the layer's metersPerUnit, to glTF's "
                         "metres)"),
            std::string::npos)
      << run.err;
  run = RunPcache({"convert", Path("y.glb"), Path("y.pc2"), "--axes", "keep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Pc2Values(Path("y.pc2")),
            (std::vector<float>{0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f}));
}

// A mirror turns a face's front to its back unless its corners run the other
// way: an OBJ sequence written with --flip names them the other way round.
// info on a USD layer or a glTF asset names what it read of the file, the up
// axis and the unit the file states, in text and JSON (the prim, node and
// animation are named after the cache).
TEST_F(Axes, InfoNamesWhatItReadItsUpAxisAndItsUnit) {
  const std::string in = Make("one.pc2", OnePoint());
  struct Case {
    std::vector<std::string> convert;
    std::string out;
    std::vector<std::string> lines;
    std::string json;
  };
  const std::vector<Case> cases = {
      {{"--fps", "24", "--scale", "m:cm"},
       "cm.usda",
       {"reads         prim /one/one (Points)\n", "up axis       Z (the layer's upAxis)\n",
        "units         metersPerUnit 0.01\n"},
       R"j("reads":"prim /one/one (Points)","upAxis":"Z","metersPerUnit":0.01})j"},
      {{"--fps", "24", "--axes", "cache:scene"},
       "y.usda",
       {"up axis       Y (the layer's upAxis)\n", "units         metersPerUnit 1\n"},
       R"j("reads":"prim /one/one (Points)","upAxis":"Y","metersPerUnit":1})j"},
      {{},
       "a.glb",
       {"reads         node \"one\", animation \"one\"\n",
        "up axis       Y (glTF's; the boxes below are a Z-up cache's, as pcache reads it)\n",
        "units         metersPerUnit 1 (glTF is in metres)\n"},
       R"j("reads":"node \"one\", animation \"one\"","upAxis":"Y","metersPerUnit":1})j"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", in, Path(c.out)};
    args.insert(args.end(), c.convert.begin(), c.convert.end());
    ASSERT_EQ(RunPcache(args).exitCode, 0) << c.out;
    RunResult run = RunPcache({"info", Path(c.out)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    run = RunPcache({"info", Path(c.out), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(c.json), std::string::npos) << run.out;
  }
  // A cache states none of them.
  const RunResult run = RunPcache({"info", in});
  EXPECT_EQ(run.out.find("up axis"), std::string::npos) << run.out;
}

TEST_F(Axes, AMirrorWindsFacesTheOtherWay) {
  const std::string in = Make(
      "tri.pc2", Pc2Header(3, 1, 1, 1).str() + Bytes().Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).str());
  const std::string mesh =
      Make("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  for (const auto& [flip, face] : std::vector<std::pair<std::string, std::string>>{
           {"", "f 1//1 2//2 3//3"}, {"y", "f 1//1 3//3 2//2"}}) {
    std::vector<std::string> args = {"convert", in,    Path("f.%d.obj"), "--mesh", mesh,
                                     "--axes",  "keep"};
    if (!flip.empty()) args.insert(args.end(), {"--flip", flip});
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string obj = ReadFile(Path("f.1.obj"));
    EXPECT_NE(obj.find(face + "\n"), std::string::npos) << obj;
    // Made from the frame's positions, the normals still face +z.
    EXPECT_NE(obj.find("vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"), std::string::npos) << obj;
  }
}

TEST_F(Axes, FormsThatSayNothingClearAreRefused) {
  const std::string in = Make("in.pc2", OnePoint());
  struct Case {
    std::vector<std::string> options;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--axes", "z,-z:y,z"}, "points up and forward along one axis"},
      {{"--axes", "cache"}, "--axes takes FROM:TO"},
      {{"--axes", "up:down"}, "\"up\" is none of them"},
      {{"--flip", "-x"}, "--flip takes the axis of the result to mirror"},
      {{"--scale", "0"}, "--scale must be a finite factor above 0"},
      {{"--scale", "-1"}, "(--flip mirrors an axis)"},
      {{"--scale", "cm:furlong"}, "--scale takes a factor or FROM:TO of mm, cm"},
      // Nothing to do: refused rather than ignored.
      {{"--axes", "keep"}, "change nothing in this conversion: it keeps the axes and scale"},
      {{"--axes", "scene:scene", "--scale", "1"}, "change nothing in this conversion"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"convert", in, Path("out.pc2")};
    args.insert(args.end(), k.options.begin(), k.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 2) << k.says;
    EXPECT_NE(run.err.find(k.says), std::string::npos) << run.err;
  }
  const RunResult run =
      RunPcache({"convert", in, Path("out.usda"), "--axes", "cache:x,y", "--fps", "24"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("a USD layer is Y up or Z up"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pcache_test
