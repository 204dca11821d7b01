// What reading a glTF asset costs: bounded by the bytes it holds, or refused
// with its reason before the memory or the time is taken. Targets that share
// their bytes, weights that store none, byte offsets the glTF library would
// read as 0, lists it would take far more than the file to hold, and
// keyframes far apart that would make samples at every frame without end.

#include <algorithm>

#include "AnimatedMesh.h"
#include "CostlyAssets.h"
#include "GltfError.h"

namespace gltf_test {
namespace {

using pcache::gltf::AnimatedMesh;

// Opens `bytes` with no mesh or animation chosen and gives back the reader's message, or an empty
// string when the asset opens. Only the reader's own error type is caught, so another exception
// escapes and fails the calling test.
std::string OpenFails(const std::string& bytes) {
  AnimatedMesh mesh;
  try {
    mesh.OpenBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), {});
  } catch (const pcache::gltf::Error& error) {
    return error.what();
  }
  return "";
}

// `text` is taken by value because the carriage returns are erased from it before the search. An
// empty text never holds a non-empty part, so an asset that opened cannot pass for one refused.
bool Has(std::string text, const std::string& part) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text.find(part) != std::string::npos;
}

TEST(GltfCost, TargetsThatShareAnAccessorMoveByTheSumOfTheirWeights) {
  // Each target moves every vertex by (0, 0, 1), so at the second key the sum is 2000 * 0.0005 = 1
  // in z, although the buffer stores the offsets once.
  const std::string glb = SharedTargets(2000, 100, 0.0005f).Glb();
  AnimatedMesh mesh;
  mesh.OpenBytes(reinterpret_cast<const unsigned char*>(glb.data()), glb.size(), {});
  ASSERT_EQ(mesh.Targets(), 2000);
  ASSERT_EQ(mesh.Points(), 100);
  // Sized before the calls: `AtKey` and `AtTime` get a bare pointer and write into the points that
  // are already there.
  Points shown(100);
  mesh.AtKey(1, shown.front().data());
  for (const Point& p : shown) EXPECT_FLOAT_EQ(p[2], 1.0f);
  // The keys lie at 0 and 0.04 s, so 0.02 s is halfway: each weight is 0.00025, and 2000 of them
  // move a vertex by 0.5.
  mesh.AtTime(0.02, shown.front().data());
  for (const Point& p : shown) EXPECT_FLOAT_EQ(p[2], 0.5f);
}

TEST(GltfCost, AssetsThatNameMoreThanTheyHoldAreRefused) {
  struct Case {
    const char* name;
    TestAsset asset;
    std::string message;
  };
  // Makes a fresh asset for each case and changes it alone, so that one case's damage never
  // reaches another.
  const auto changed = [](auto change) {
    TestAsset asset = MorphAsset();
    change(asset);
    return asset;
  };
  // In the first case four targets name 400 offsets, yet the message says 300 or more: at 12 bytes
  // an offset, two targets' 2400 bytes still fit in the buffers' roughly 2.6 kB, and the third's
  // 3600 do not.
  const std::vector<Case> cases = {
      {"accessors of their own over the same bytes", OverlappingTargets(4, 100),
       "\"Tri\"'s morph targets name 300 offsets or more (through accessors that share their "
       "bytes), more than its buffers of"},
      {"weights that store nothing, more than the buffers hold", changed([](TestAsset& a) {
         a.json["meshes"][0]["primitives"][0]["targets"] =
             std::vector<nlohmann::json>(100, nlohmann::json::object());
         // An accessor without a bufferView stores nothing and reads as zeros, so its count costs
         // the file no bytes. The 300 values match 3 keyframes of 100 targets, which leaves only
         // their size to refuse: 1200 bytes as floats against 144.
         a.json["accessors"][4] = {{"componentType", 5126}, {"type", "SCALAR"}, {"count", 300}};
       }),
       "the weights of \"Move\" are 300 values (3 keyframes of 100 morph targets), more than its "
       "buffers of 144 bytes could hold"},
      {"a view's negative byte offset",
       changed([](TestAsset& a) { a.json["bufferViews"][1]["byteOffset"] = -4; }),
       "buffer view 1's byteOffset is -4, where a whole number of 0 or more is needed"},
      {"an accessor's negative byte offset",
       changed([](TestAsset& a) { a.json["accessors"][1]["byteOffset"] = -4; }),
       "accessor 1's byteOffset is -4"},
      {"an accessor's view that is no index",
       changed([](TestAsset& a) { a.json["accessors"][2]["bufferView"] = -1; }),
       "accessor 2's bufferView is -1"},
      {"a stride given as text",
       changed([](TestAsset& a) { a.json["bufferViews"][0]["byteStride"] = "12"; }),
       "buffer view 0's byteStride is not a number"},
      {"a sparse offset with a fraction", changed([](TestAsset& a) {
         // The offset lies two levels down, inside the sparse indices, so a check of the
         // accessor's own fields alone would miss it.
         a.json["accessors"][2]["sparse"] = {
             {"count", 1},
             {"indices", {{"bufferView", 0}, {"byteOffset", 1.5}, {"componentType", 5121}}},
             {"values", {{"bufferView", 0}}}};
       }),
       "accessor 2's sparse indices's byteOffset is 1.5"},
      {"nodes the library would take far more than the file to hold", ManyNodes(300000),
       "nodes and more would take the glTF library more than 119 MiB to hold"},
  };
  for (const Case& c : cases) {
    // The same fault must give the same message from the text form and from the binary container.
    for (const bool binary : {false, true}) {
      const std::string message = OpenFails(binary ? c.asset.Glb() : c.asset.Gltf());
      EXPECT_TRUE(Has(message, c.message))
          << c.name << (binary ? " (.glb)" : "") << ": " << (message.empty() ? "opened" : message);
    }
  }
}

// Only what a cache reads of the extras is kept: an animation's frame rate.
TEST(GltfCost, ExtrasAndExtensionsLeftOutKeepTheAnimationsFrameRate) {
  TestAsset asset = MorphAsset();
  asset.json["extras"] = {{"numbers", std::vector<int>(100000, 1)}};
  asset.json["meshes"][0]["extras"] = {{"targetNames", {"a", "b"}}};
  // Put on the node that carries the mesh, so leaving the extension out must not take the node's
  // other properties with it.
  asset.json["nodes"][0]["extensions"] = {{"EXT_unknown", {{"deep", {{"x", 1}}}}}};
  asset.json["materials"] = {{{"name", "m"}}};
  // The rate has a neighbour in the same extras, and must be found with or without it.
  asset.json["animations"][0]["extras"] = {{"framesPerSecond", 30}, {"other", {1, 2, 3}}};
  for (const bool binary : {false, true}) {
    const std::string bytes = binary ? asset.Glb() : asset.Gltf();
    AnimatedMesh mesh;
    mesh.OpenBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), {});
    EXPECT_EQ(mesh.NamedFramesPerSecond(), 30.0);
    Points shown(3);
    mesh.AtKey(1, shown.front().data());
    // The geometry and weights must come through unchanged as well, not just the rate.
    EXPECT_EQ(shown, MorphAssetKeys()[1]);
  }
}

// Keys a day apart would make a million samples at every frame of a small
// asset: refused past 256 MiB of them, unless --allow-large asks for them.
TEST(GltfCost, KeysFarApartAreReadAtEveryFrameOnlyWhenAsked) {
  zrtest::Scratch dir;
  for (const char* interpolation : {"STEP", "CUBICSPLINE"}) {
    // At 25 frames per second the last key lies at frame 40000.04 * 25 = 1000001, which with frame
    // 0 makes 1000002 samples.
    const std::string path =
        dir.Write("far.glb", zrtest::Bytes(FarApartKeys(interpolation, 1000, 40000.04f).Glb()));
    zrtest::RunResult run = Pcache({"info", path});
    EXPECT_EQ(run.exitCode, 2) << interpolation << ": " << run.err;
    // A sample counts 1000 points of 12 bytes and one weight of 4, so 12004 bytes; 1000002 of them
    // are 11447.9 MiB.
    EXPECT_TRUE(Has(run.err,
                    "and read at every frame its 1000002 samples would take 11447.9 MiB (1000 "
                    "points and 1 weight(s) per sample), more than the 256.0 MiB a glTF viewer "
                    "loads comfortably: read it anyway with --allow-large"))
        << interpolation << ": " << run.err;
    run = Pcache({"info", path, "--allow-large"});
    EXPECT_EQ(run.exitCode, 0) << interpolation << ": " << run.err;
    EXPECT_TRUE(Has(run.out, "1000002")) << interpolation << ": " << run.out;
  }
  const std::string cache = dir.Write("a.pc2", zrtest::Pc2File(1, 1, 1, {{1, 2, 3}}));
  // The option is refused for an input that is not glTF, even by a command that writes no cache.
  const zrtest::RunResult run = Pcache({"check", cache, "--allow-large"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "--allow-large shapes a glTF asset")) << run.err;
}

// A message quotes an asset's names at a bounded length, its control
// characters escaped, and lists a few of many.
TEST(GltfCost, MessagesQuoteAnAssetsNamesInALineOfBoundedLength) {
  TestAsset asset = MorphAsset();
  // The escape character and `[31m` are 5 bytes, which with the 100000 letters give the 100005 the
  // message reports.
  asset.json["nodes"][0]["name"] = "\x1b[31m" + std::string(100000, 'n');
  for (int copy = 0; copy < 1000; ++copy) {
    asset.json["nodes"].push_back({{"name", "copy"}, {"mesh", 0}});
    // Node 0 is the asset's own, so the copies start at node 1. A node counts as animated only
    // through a channel of its own, and all of them share sampler 0.
    asset.json["animations"][0]["channels"].push_back(
        {{"sampler", 0}, {"target", {{"node", copy + 1}, {"path", "weights"}}}});
  }
  const std::string bytes = asset.Gltf();
  AnimatedMesh mesh;
  try {
    // A name that no node has makes the reader list the animated meshes it could have meant.
    mesh.OpenBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                   {std::string("Nobody"), std::nullopt});
    ADD_FAILURE() << "opened";
  } catch (const pcache::gltf::Error& error) {
    const std::string message = error.what();
    // Failure output is cut to 400 characters too, so a message that grew without bound would not
    // flood the log.
    EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
    EXPECT_TRUE(Has(message, "the animated ones: \"\\x1B[31mnnn")) << message.substr(0, 400);
    EXPECT_TRUE(Has(message, "nnn\"... (100005 bytes) (mesh \"Tri\"), \"copy\" (mesh \"Tri\")"))
        << message.substr(0, 400);
    // There are 1001 animated nodes, the first and its 1000 copies: 8 are named and 993 counted.
    EXPECT_TRUE(Has(message, " and 993 more")) << message.substr(0, 400);
  }
}

}  // namespace
}  // namespace gltf_test
