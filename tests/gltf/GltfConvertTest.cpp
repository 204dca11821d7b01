// pcache convert and diff with glTF assets, as a user runs them: caches out
// to .glb and .gltf and back bit for bit, what a conversion says of the axes,
// refusals that write nothing, failures that keep the earlier files, the
// choices an asset asks for when it is read, and Blender's own shape-key
// export read back to Blender's positions.

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "GltfTestSupport.h"

namespace gltf_test {
namespace {

const std::string kBlender = std::string(ZR_FIXTURES_DIR) + "/blender/";

class GltfConvert : public zrtest::ScratchTest {
 protected:
  zrtest::RunResult Run(const std::vector<std::string>& args) {
    return Pcache(args, scratch.Dir());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    return scratch.Write(name, zrtest::Bytes(bytes));
  }
};

// Whether `text` holds `part`, whatever line ends a Windows program's C
// runtime gave its lines.
bool Has(std::string text, const std::string& part) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text.find(part) != std::string::npos;
}

TEST_F(GltfConvert, CachesGoOutAndComeBackBitForBit) {
  for (const WriteCase& c : WriteCases()) {
    zrtest::Scratch dir;
    zrtest::RunResult run = Pcache(ExpectedArguments(c, dir));
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    run = Pcache(GltfArguments(c, dir));
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_TRUE(Has(run.err,
                    "note: axes: (x, y, z) written as (x, z, -y), the cache's Z up to glTF's Y "
                    "up; one unit one metre"))
        << c.name << ": " << run.err;
    // Read without --fps: the asset names the rate it was written at.
    std::vector<std::string> diff = {"diff", dir.Path("expected.pc2"), dir.Path(c.out)};
    if (!c.exact) diff.insert(diff.end(), {"--tolerance", "1e-4"});
    run = Pcache(diff);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.out << run.err;
    EXPECT_TRUE(Has(run.out, c.exact ? "equal, bit for bit" : "equal within"))
        << c.name << ": " << run.out;
    EXPECT_TRUE(Has(run.err, "note: axes: glTF's Y-up (x, y, z) read as a Z-up cache's (x, -z, y)"))
        << c.name << ": " << run.err;
  }
}

// The accessor's values of a .gltf that pcache wrote, its buffer in the
// .bin beside it, as floats or as unsigned indices.
std::vector<double> AccessorValues(const nlohmann::json& asset, const std::string& bin, int index) {
  const nlohmann::json& accessor = asset["accessors"][index];
  const nlohmann::json& view = asset["bufferViews"][accessor["bufferView"].get<int>()];
  const std::size_t at = view.value("byteOffset", 0) + accessor.value("byteOffset", 0);
  const int type = accessor["componentType"];
  const std::size_t per = accessor["type"] == "SCALAR" ? 1 : accessor["type"] == "VEC3" ? 3 : 2;
  const std::size_t size = type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : 1;
  std::vector<double> values;
  for (std::size_t i = 0; i < accessor["count"].get<std::size_t>() * per; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, bin.data() + at + i * size, size);
    float f;
    std::memcpy(&f, &bits, 4);
    values.push_back(type == 5126 ? double(f) : double(bits));
  }
  return values;
}

// A mirror keeps faces' fronts: the triangle's corners run the other way,
// and its normal, turned with the positions, still faces its front.
TEST_F(GltfConvert, AMirrorWindsTrianglesBackAndTurnsNormals) {
  const std::string cache =
      Write("tri.pc2", zrtest::Pc2File(3, 1, 1, {{0, 0, 0, 1, 0, 0, 0, 1, 0}}).str());
  const std::string mesh =
      Write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<double> indices, normal;
  };
  const std::vector<Case> cases = {
      // The default turn, the cache's (x, y, z) as (x, z, -y): +z up becomes +y.
      {{}, {0, 1, 2}, {0, 1, 0}},
      {{"--axes", "keep"}, {0, 1, 2}, {0, 0, 1}},
      // Mirrored in x: (-x, z, -y); the corners 0, 2, 1 keep the front at +y.
      {{"--flip", "x"}, {0, 2, 1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", cache, scratch.Path("t.gltf"), "--mesh", mesh};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const zrtest::RunResult run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json asset =
        nlohmann::json::parse(zrtest::ReadFile(scratch.Path("t.gltf")).str());
    const std::string bin = zrtest::ReadFile(scratch.Path("t.bin")).str();
    const nlohmann::json& primitive = asset["meshes"][0]["primitives"][0];
    EXPECT_EQ(AccessorValues(asset, bin, primitive["indices"]), c.indices) << run.err;
    const std::vector<double> normals =
        AccessorValues(asset, bin, primitive["attributes"]["NORMAL"]);
    ASSERT_EQ(normals.size(), 9u);
    EXPECT_EQ(std::vector<double>(normals.begin(), normals.begin() + 3), c.normal) << run.err;
  }
}

TEST_F(GltfConvert, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::string cache;
    std::vector<std::string> options;
    int exitCode;
    std::string message;
    std::string out = "out.glb";
  };
  // Eight thousand samples of one point: each sample's weights are one per
  // sample, 256 MB of them.
  std::vector<zrtest::Sample> many(8200, zrtest::Sample{1, 2, 3});
  const std::string one = zrtest::Pc2File(1, 1, 1, {{1, 2, 3}}).str();
  const std::string nan = zrtest::Pc2File(1, 1, 1, {{1, 2, 3}, {1, std::nan(""), 3}}).str();
  const std::string late = zrtest::Pc2File(1, 1e9f, 1, {{1, 2, 3}, {1, 2, 4}}).str();
  const std::vector<Case> cases = {
      {"too large",
       zrtest::Pc2File(1, 1, 1, many).str(),
       {},
       1,
       "a glTF asset of these 8200 samples would take 256.6 MiB (a morph target of 1 vertices "
       "per sample, and their weights), more than the 256.0 MiB a glTF viewer loads "
       "comfortably: keep fewer samples with --frames A:B or a larger --step S, or write it "
       "anyway with --allow-large"},
      {"not a number",
       nan,
       {},
       1,
       "not written: point 0 of sample 1 has y = nan, and a glTF asset holds finite numbers only"},
      {"samples on one float32 time",
       late,
       {},
       1,
       "samples 0 and 1 fall on one time in float32 seconds (40000000 s), where each keyframe "
       "needs its own"},
      {"interpolation of another layout",
       one,
       {"--layout", "pc2", "--gltf-interpolation", "step"},
       2,
       "--gltf-interpolation shapes a glTF asset: OUT is none (.glb, .gltf)"},
      {"an unknown interpolation",
       one,
       {"--gltf-interpolation", "cubic"},
       2,
       "--gltf-interpolation must be linear or step, not \"cubic\""},
      {"a large pc2",
       one,
       {"--layout", "pc2", "--allow-large"},
       2,
       "--allow-large shapes a glTF asset"},
      {"a glTF mesh of a cache",
       one,
       {"--gltf-mesh", "Grid"},
       2,
       "--gltf-mesh and --gltf-animation choose what to read of a glTF asset: IN is none"},
      {"a .gltf that would be its own buffer",
       one,
       {"--layout", "gltf"},
       2,
       "a .gltf keeps its buffer in a .bin file of its own name beside it",
       "out.bin"},
  };
  for (const Case& c : cases) {
    zrtest::Scratch dir;
    std::vector<std::string> args = {"convert", dir.Write("in.pc2", zrtest::Bytes(c.cache)),
                                     dir.Path(c.out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const zrtest::RunResult run = Pcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << c.name << ": " << run.err;
    EXPECT_EQ(zrtest::FolderListing(dir.Dir()), std::vector<std::string>{"in.pc2:file"}) << c.name;
  }
}

// A .gltf and its .bin are written whole before either is moved into place:
// one that cannot be written keeps the other as it was.
TEST_F(GltfConvert, AGltfThatCannotBeWrittenKeepsBothFilesAsTheyWere) {
  const std::string in = Write("in.pc2", zrtest::Pc2File(1, 1, 1, {{1, 2, 3}, {4, 5, 6}}).str());
  for (const char* blocked : {"a.gltf", "a.bin"}) {
    zrtest::Scratch dir;
    const std::string other = std::string(blocked) == "a.gltf" ? "a.bin" : "a.gltf";
    std::filesystem::create_directory(dir.Path(blocked));
    dir.Write(other, zrtest::Bytes("earlier"));
    const zrtest::RunResult run = Pcache({"convert", in, dir.Path("a.gltf")});
    EXPECT_EQ(run.exitCode, 1) << blocked << ": " << run.err;
    EXPECT_TRUE(Has(run.err, "is a directory")) << blocked << ": " << run.err;
    EXPECT_EQ(zrtest::ReadFile(dir.Path(other)).str(), "earlier") << blocked;
    EXPECT_EQ(dir.Entries(), 2u) << blocked;
  }
}

// A .gltf's buffer is an output too: it may not replace what the conversion
// reads.
TEST_F(GltfConvert, ABufferFileThatWouldReplaceTheInputIsRefused) {
  const std::string in = Write("walk.bin", zrtest::Pc2File(1, 1, 1, {{1, 2, 3}}).str());
  const zrtest::RunResult run = Run({"convert", in, "walk.gltf"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "walk.bin")) << run.err;
  EXPECT_EQ(zrtest::FolderListing(scratch.Dir()), std::vector<std::string>{"walk.bin:file"});
}

TEST_F(GltfConvert, ReadingAsksForTheMeshAndAnimationWhenThereAreSeveral) {
  TestAsset asset = MorphAsset();
  asset.json["nodes"].push_back({{"name", "Copy"}, {"mesh", 0}});
  asset.json["animations"][0]["channels"].push_back(
      {{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}});
  const std::string glb = Write("two.glb", asset.Glb());
  zrtest::RunResult run = Run({"convert", glb, "out.pc2"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(
      Has(run.err, "pcache: " + glb +
                       ": several meshes are animated by morph weights: "
                       "\"Tri\", \"Copy\" (mesh \"Tri\"); choose one with --gltf-mesh NAME"))
      << run.err;
  run = Run({"convert", glb, "out.pc2", "--gltf-mesh", "Copy"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Run({"diff", glb, "out.pc2", "--gltf-mesh", "Copy", "--gltf-animation", "Move"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const Cache cache = ReadPc2(scratch.Path("out.pc2"));
  EXPECT_EQ(cache.samples.size(), 3u);
  // Every command reads an asset, and asks for the same choice.
  run = Run({"info", glb});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(Has(run.err, "choose one with --gltf-mesh NAME")) << run.err;
  run = Run({"info", glb, "--gltf-mesh", "Copy"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "layout        glTF binary\npoints        3\nsamples       3\n"))
      << run.out;
}

TEST_F(GltfConvert, UnevenKeyframesAreReadAtEveryFrame) {
  TestAsset asset = MorphAsset();
  const nlohmann::json times =
      asset.json["accessors"][asset.Floats({0, 0.04f, 0.2f}, "SCALAR", true)];
  asset.json["accessors"][3] = times;
  const std::string gltf = Write("uneven.gltf", asset.Gltf());
  const zrtest::RunResult run = Run({"convert", gltf, "out.pc2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.err,
                  "note: its keyframes are not evenly spaced (key 2 lies at frame 5, where "
                  "the step of those before it puts frame 2): read at every frame at 25 fps, "
                  "from frame 0 to 5, as the asset moves between its keyframes"))
      << run.err;
  const Cache cache = ReadPc2(scratch.Path("out.pc2"));
  EXPECT_EQ(cache.start, 0);
  EXPECT_EQ(cache.step, 1);
  ASSERT_EQ(cache.samples.size(), 6u);
  // Frame 3 lies halfway from key 1 (weights 0, 1) to key 2 (0.5, 0.5):
  // weights 0.25, 0.75; vertex 1 at (1, 0.75, 0.25) in glTF's axes.
  EXPECT_EQ(InGltfAxes(cache.samples[3][1]), (Point{1, 0.75f, 0.25f}));
}

TEST_F(GltfConvert, BuffersAreReadBesideTheGltfOnly) {
  TestAsset asset = MorphAsset();
  std::filesystem::create_directory(scratch.Path("assets"));
  Write("assets/tri.bin", asset.bin);
  Write("outside.bin", asset.bin);
  struct Case {
    const char* uri;
    int exitCode;
  };
  for (const Case& c :
       {Case{"tri.bin", 0}, Case{"../outside.bin", 2}, Case{"%2E%2E/outside.bin", 2}}) {
    nlohmann::json json = asset.json;
    json["buffers"] = {{{"byteLength", asset.bin.size()}, {"uri", c.uri}}};
    const std::string gltf = Write("assets/tri.gltf", json.dump());
    const zrtest::RunResult run = Run({"convert", gltf, "out.pc2"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.uri << ": " << run.err;
  }
}

// Blender's point of view: the positions it evaluates under its shape keys,
// and the glTF it exports of them read back; points are matched by their
// rest positions, since the exporter orders and copies vertices its own way.
TEST_F(GltfConvert, BlendersShapeKeyExportReadsBackToBlendersPositions) {
  const zrtest::RunResult run =
      Run({"convert", kBlender + "shape_keys.glb", "keys.pc2", "--fps", "24"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Its keyframes, 1/24 s apart, give Blender's rate without --fps.
  const zrtest::RunResult own = Run({"convert", kBlender + "shape_keys.glb", "own.pc2"});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_NE(own.err.find(": note: its times in seconds lie 1/24 s apart: read at 24 frames per "
                         "second (--fps gives another)"),
            std::string::npos)
      << own.err;
  EXPECT_TRUE(zrtest::ReadFile(scratch.Path("own.pc2")).str() ==
              zrtest::ReadFile(scratch.Path("keys.pc2")).str());
  const Cache cache = ReadPc2(scratch.Path("keys.pc2"));
  const auto blender = ReadFrames(kBlender + "shape_keys_blender_frames.txt");
  ASSERT_EQ(cache.samples.size(), blender.size());
  EXPECT_EQ(cache.start, blender.front().first);
  EXPECT_EQ(cache.step, 1);
  std::vector<std::size_t> vertexOf;
  for (const Point& p : cache.samples[0]) {
    const Points& rest = blender.front().second;
    std::size_t nearest = 0;
    for (std::size_t v = 0; v < rest.size(); ++v) {
      const auto distance = [&p](const Point& q) {
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
      };
      if (distance(rest[v]) < distance(rest[nearest])) nearest = v;
    }
    vertexOf.push_back(nearest);
  }
  for (std::size_t s = 0; s < blender.size(); ++s) {
    for (std::size_t p = 0; p < vertexOf.size(); ++p) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(cache.samples[s][p][c], blender[s].second[vertexOf[p]][c], 2e-7)
            << "frame " << blender[s].first << " point " << p;
      }
    }
  }
}

// What Blender's glTF importer made of an asset pcache wrote, recorded by
// check_gltf_import.py: the cache's own positions at its own frames.
TEST_F(GltfConvert, BlendersImporterShowsOurAssetWhereTheCacheHasItsPoints) {
  ASSERT_EQ(Run({"convert", kBlender + "wave_grid.mdd", "wave.pc2", "--start", "1"}).exitCode, 0);
  // Blender's OBJ is Y-up beside its Z-up MDD, the scene's axes as a cache
  // stores them: a fit; the rest is written in the cache's axes.
  ASSERT_EQ(Run({"convert", "wave.pc2", "rest.%04d.obj", "--frames", "1:1", "--mesh",
                 kBlender + "wave_grid_rest.obj", "--axes", "keep"})
                .exitCode,
            0);
  const zrtest::RunResult run =
      Run({"convert", "wave.pc2", "wave_grid_pcache.glb", "--mesh", "rest.0001.obj"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(zrtest::ReadFile(scratch.Path("wave_grid_pcache.glb")).str() ==
              zrtest::ReadFile(kBlender + "wave_grid_pcache.glb").str())
      << "pcache writes another asset than Blender imported: make the fixture again "
         "(tests/fixtures/blender/check_gltf_import.py)";
  const Cache cache = ReadPc2(scratch.Path("wave.pc2"));
  const auto blender = ReadFrames(kBlender + "wave_grid_pcache_blender_frames.txt");
  ASSERT_EQ(blender.size(), cache.samples.size());
  for (std::size_t s = 0; s < blender.size(); ++s) {
    EXPECT_EQ(blender[s].first, cache.start + double(s));
    ASSERT_EQ(blender[s].second.size(), cache.samples[s].size());
    for (std::size_t p = 0; p < cache.samples[s].size(); ++p) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(blender[s].second[p][c], cache.samples[s][p][c], 2e-7)
            << "frame " << blender[s].first << " point " << p;
      }
    }
  }
}

}  // namespace
}  // namespace gltf_test
