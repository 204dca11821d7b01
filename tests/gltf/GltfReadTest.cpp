// Reading glTF assets animated by morph weights: the positions they show at
// their keyframes and between, and the reason an asset gives no cache. The
// assets are built in the tests (GltfTestSupport), changed as each case
// needs, and read as bytes through the reader, as a .gltf and as a .glb.

#include <functional>

#include "AnimatedMesh.h"
#include "GltfError.h"
#include "GltfTestSupport.h"

namespace gltf_test {
namespace {

using pcache::gltf::AnimatedMesh;
using pcache::gltf::MeshChoice;

// A negative `seconds`, the default, reads keyframe `key`; zero or more reads that time and leaves
// `key` unused. The mesh fills the points through a plain float pointer, which works because a
// vector of three-float arrays is contiguous in memory. front() needs at least one point.
Points Shown(const AnimatedMesh& mesh, int key, double seconds = -1) {
  Points points(std::size_t(mesh.Points()));
  if (seconds < 0) {
    mesh.AtKey(key, points.front().data());
  } else {
    mesh.AtTime(seconds, points.front().data());
  }
  return points;
}

// Tests pass temporaries such as asset.Gltf() here and read the mesh afterwards, so an opened mesh
// must not depend on the caller's string.
void Open(AnimatedMesh& mesh, const std::string& bytes, const MeshChoice& choice = {}) {
  mesh.OpenBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), choice);
}

// Accessor `index` replaced by new floats of `type`.
void Replace(TestAsset& asset, int index, const std::vector<float>& values, const char* type) {
  // Floats appends a view and an accessor, and a copy of that accessor then takes the old one's
  // place, so whatever names `index` finds the new values. The old bytes and the appended accessor
  // stay in the asset, and no existing index shifts.
  const nlohmann::json replacement = asset.json["accessors"][asset.Floats(values, type)];
  asset.json["accessors"][index] = replacement;
}

TEST(GltfRead, KeyframesShowTheRestPlusTheWeightedTargetsInBothContainers) {
  for (const bool binary : {false, true}) {
    const TestAsset asset = MorphAsset();
    AnimatedMesh mesh;
    Open(mesh, binary ? asset.Glb() : asset.Gltf());
    EXPECT_EQ(mesh.Points(), 3);
    EXPECT_EQ(mesh.Targets(), 2);
    // The expected times are float literals widened to double, because the asset stores float32
    // and 0.04f is not the double 0.04.
    EXPECT_EQ(mesh.KeyTimes(), (std::vector<double>{0.0f, 0.04f, 0.08f}));
    EXPECT_EQ(mesh.Description(), "\"Tri\", \"Move\"");
    for (int key = 0; key < 3; ++key)
      EXPECT_EQ(Shown(mesh, key), MorphAssetKeys()[std::size_t(key)]);
  }
}

// Every way of storing and blending the weights, and meshes of several parts.
TEST(GltfRead, WeightsAndTargetsAsGltfStoresThem) {
  struct Case {
    const char* name;
    std::function<void(TestAsset&)> change;
    double seconds;  // between the first two keys
    Points expected;
  };
  // Worked for the linear case: 0.01 s is a quarter of the way from weights (1,0) to (0,1), giving
  // (0.75,0.25), so vertex 0 is 0.75*(0,0,1) + 0.25*(1,0,0) = (0.25,0,0.75). Exact comparison
  // holds because 0.01f and 0.02f are exactly a quarter and a half of 0.04f: scaling by a power of
  // two changes the exponent alone.
  const std::vector<Case> cases = {
      {"linear", [](TestAsset&) {}, 0.01f, {{0.25f, 0, 0.75f}, {1, 0.25f, 0.75f}, {0, 1, 1}}},
      {"step holds the earlier key",
       [](TestAsset& a) { a.json["animations"][0]["samplers"][0]["interpolation"] = "STEP"; },
       0.03f, MorphAssetKeys()[0]},
      {"cubic spline, flat tangents",
       [](TestAsset& a) {
         // In-tangent, value, out-tangent of each key: zero tangents give
         // the smooth step 3f^2 - 2f^3, which is 0.5 halfway.
         Replace(a, 4, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0}, "SCALAR");
         // Three keys of three groups of two weights make the 18 values; key 0, for instance, is
         // (0,0), (1,0), (0,0). Halfway, the weights are therefore (0.5,0.5).
         a.json["animations"][0]["samplers"][0]["interpolation"] = "CUBICSPLINE";
       },
       0.02f,
       {{0.5f, 0, 0.5f}, {1, 0.5f, 0.5f}, {0, 1, 1}}},
      {"normalized unsigned bytes",
       [](TestAsset& a) {
         // The explicit length keeps the zero bytes, which would otherwise end the string early.
         // The expected points equal those of the linear case, so the first two keys must read as
         // the same weights; the third key plays no part at 0.01 s.
         const int view = a.View(std::string("\xff\x00\x00\xff\x80\x80", 6));
         a.json["accessors"][4] = {{"bufferView", view},
                                   {"componentType", 5121},
                                   {"normalized", true},
                                   {"type", "SCALAR"},
                                   {"count", 6}};
       },
       0.01f,
       {{0.25f, 0, 0.75f}, {1, 0.25f, 0.75f}, {0, 1, 1}}},
      {"a sparse target: zeros but where it says",
       [](TestAsset& a) {
         // Target 1 moves vertex 2 alone, by (0.5, 0.5, 0).
         const int indices = a.View(std::string("\x02\x00\x00\x00", 4));
         const int values =
             a.View(std::string("\x00\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x00", 12));
         // The accessor has no buffer view of its own, so elements that the sparse part does not
         // list are zero. At 0.04 s the weights are (0,1): vertices 0 and 1 stay at rest, and
         // vertex 2 goes from (0,1,0) to (0.5,1.5,0).
         a.json["accessors"][2] = {
             {"componentType", 5126},
             {"type", "VEC3"},
             {"count", 3},
             {"sparse",
              {{"count", 1},
               {"indices", {{"bufferView", indices}, {"componentType", 5121}}},
               {"values", {{"bufferView", values}}}}}};
       },
       0.04f,
       {{0, 0, 0}, {1, 0, 0}, {0.5f, 1.5f, 0}}},
      {"a target that leaves out POSITION",
       [](TestAsset& a) {
         // The empty object still counts as the second target, so the six stored weights keep
         // their meaning. At 0.04 s that target has the full weight, and the rest shows unmoved.
         a.json["meshes"][0]["primitives"][0]["targets"][1] = nlohmann::json::object();
       },
       0.04f,
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    TestAsset asset = MorphAsset();
    c.change(asset);
    AnimatedMesh mesh;
    // A case that fails to open is reported by name and skipped, so the remaining cases still run.
    try {
      Open(mesh, asset.Gltf());
    } catch (const pcache::gltf::Error& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
      continue;
    }
    EXPECT_EQ(Shown(mesh, 0, c.seconds), c.expected) << c.name;
  }
}

TEST(GltfRead, PrimitivesGiveTheirVerticesOnceEach) {
  TestAsset asset = MorphAsset();
  // This reference stays valid while asset.Floats grows the accessors and buffer views below,
  // since those are separate arrays of the same JSON object.
  nlohmann::json& primitives = asset.json["meshes"][0]["primitives"];
  // A second part on the same vertices (other faces), and a third of its own.
  primitives.push_back(primitives[0]);
  nlohmann::json third = primitives[0];
  third["attributes"]["POSITION"] = asset.Floats({5, 5, 5}, "VEC3", true);
  // Two entries are needed although the second moves nothing, because primitives of one mesh must
  // agree on their number of targets.
  third["targets"] = {{{"POSITION", asset.Floats({1, 1, 1}, "VEC3", true)}},
                      nlohmann::json::object()};
  primitives.push_back(third);
  AnimatedMesh mesh;
  Open(mesh, asset.Glb());
  // The second part names the same position accessor as the first and adds no vertices. Key 0 has
  // weights (1,0), so the third part's one vertex is 5 + 1 = 6 on each axis, and four points are
  // expected in all.
  Points expected = MorphAssetKeys()[0];
  expected.push_back({6, 6, 6});
  EXPECT_EQ(Shown(mesh, 0), expected);
}

// Why an asset gives no cache, in words that say what to do.
TEST(GltfRead, AssetsThatGiveNoCacheSayWhy) {
  struct Case {
    const char* name;
    std::function<void(TestAsset&)> change;
    // A part of the error text is enough; the loop below searches for it.
    std::string message;
    bool binary = false;
  };
  // The asset starts with one node, so the bone becomes node 1, the index the joint list names.
  // The weight animation is left in place.
  const auto skin = [](TestAsset& a) {
    a.json["nodes"].push_back({{"name", "Bone"}});
    a.json["skins"] = {{{"joints", {1}}}};
    a.json["nodes"][0]["skin"] = 0;
  };
  // A translation takes three floats per key, so the output accessor becomes nine values for the
  // three keys. The mesh keeps its morph targets, but nothing animates their weights any more.
  const auto moveNode = [](TestAsset& a) {
    a.json["animations"][0]["channels"][0]["target"]["path"] = "translation";
    Replace(a, 4, {0, 0, 0, 1, 0, 0, 2, 0, 0}, "VEC3");
  };
  const std::vector<Case> cases = {
      {"no animation",
       [](TestAsset& a) {
         // Both must go: with the targets left in, the asset would be the next case, which has its
         // own message.
         a.json.erase("animations");
         a.json["meshes"][0]["primitives"][0].erase("targets");
       },
       "it holds no animation"},
      {"morphs without an animation", [](TestAsset& a) { a.json.erase("animations"); },
       "its meshes have morph targets, but no animation moves their weights"},
      {"nodes move, no weights", moveNode,
       "its animations move nodes (translation, rotation, scale)"},
      {"skinning",
       [&](TestAsset& a) {
         // Moving the channel off the weights first leaves skinning as the mesh's animation;
         // `skin` alone gives the message of the next case.
         moveNode(a);
         skin(a);
       },
       "it is animated by skinning"},
      {"skinned and morphed", skin, "\"Tri\" is skinned as well as morphed"},
      {"several animated meshes",
       [](TestAsset& a) {
         // The new node shares mesh 0 under another name, which is why the message adds the mesh's
         // name for \"Copy\" and not for \"Tri\".
         a.json["nodes"].push_back({{"name", "Copy"}, {"mesh", 0}});
         a.json["animations"][0]["channels"].push_back(
             {{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}});
       },
       "several meshes are animated by morph weights: \"Tri\", \"Copy\" (mesh \"Tri\"); choose one "
       "with --gltf-mesh NAME"},
      {"several animations",
       [](TestAsset& a) {
         // The copy still drives node 0, so two animations compete for one mesh and the new name
         // tells them apart.
         a.json["animations"].push_back(a.json["animations"][0]);
         a.json["animations"][1]["name"] = "Other";
       },
       "\"Tri\" is animated by several animations: \"Move\", \"Other\"; choose one with "
       "--gltf-animation NAME"},
      {"parts with other target counts",
       [](TestAsset& a) {
         nlohmann::json& primitives = a.json["meshes"][0]["primitives"];
         primitives.push_back(primitives[0]);
         // Erasing from the copy leaves primitive 0 with its two targets, so the parts differ as 1
         // against 2.
         primitives[1]["targets"].erase(1);
       },
       "primitive 1 of \"Tri\" has 1 morph targets, and primitive 0 has 2: one weight cannot move "
       "them all"},
      {"a target of another vertex count",
       [](TestAsset& a) { a.json["accessors"][2]["count"] = 2; },
       "morph target 1 of primitive 0 of \"Tri\" moves 2 vertices, and the primitive has 3"},
      {"weights for other targets", [](TestAsset& a) { a.json["accessors"][4]["count"] = 5; },
       "the weights of \"Move\" are 5 values, and 3 keyframes of 2 morph targets need 6"},
      {"times that do not rise",
       [](TestAsset& a) {
         // Keys count from 0: 0.08 still rises from 0, and the fall to 0.04 comes at key 2.
         Replace(a, 3, {0, 0.08f, 0.04f}, "SCALAR");
       },
       "the keyframe times of \"Move\" do not rise: key 2"},
      {"a required extension",
       [](TestAsset& a) { a.json["extensionsRequired"] = {"KHR_draco_mesh_compression"}; },
       "it requires the extension(s) KHR_draco_mesh_compression, which pcache does not read"},
      {"positions stored as integers",
       [](TestAsset& a) { a.json["accessors"][0]["componentType"] = 5123; },
       "the positions of primitive 0 of \"Tri\" (accessor 0) holds components of UNSIGNED_SHORT, "
       "which pcache does not read there"},
      {"an accessor longer than its view",
       [](TestAsset& a) { a.json["accessors"][0]["count"] = 4; },
       "4 elements of 12 bytes from byte 0 do not fit in buffer view 0 of 36 bytes"},
      {"a count past any file", [](TestAsset& a) { a.json["accessors"][0]["count"] = 4000000000u; },
       "4000000000 elements of 12 bytes from byte 0 do not fit in buffer view 0 of 36 bytes"},
      {"parts that share their bytes past what the asset holds",
       [](TestAsset& a) {
         // Separate accessors over the same view count as separate vertices, unlike parts that
         // share one accessor. The buffer has 36 + 36 + 36 + 12 + 24 = 144 bytes, room for 12
         // positions of 12 bytes; with three vertices per accessor, the fifth accessor reaches the
         // 15 in the message.
         nlohmann::json& primitives = a.json["meshes"][0]["primitives"];
         for (int copy = 0; copy < 40; ++copy) {
           a.json["accessors"].push_back(a.json["accessors"][0]);
           primitives.push_back(primitives[0]);
           primitives.back()["attributes"]["POSITION"] = a.json["accessors"].size() - 1;
         }
       },
       "\"Tri\"'s primitives name 15 vertices or more, more than its buffers hold"},
      {"a view past its buffer",
       [](TestAsset& a) { a.json["bufferViews"][1]["byteLength"] = 4096; },
       "buffer view 1 (morph target 0 of primitive 0 of \"Tri\" (accessor 1)) reaches past the end "
       "of its buffer"},
      {"a buffer in a file, read from bytes alone",
       [](TestAsset& a) {
         a.json["images"] = nlohmann::json::array();
         // Setting buffers here makes the loop below dump the JSON as it stands, since Gltf()
         // would replace them with the embedded one.
         a.json["buffers"] = {{{"byteLength", 4}, {"uri", "x.bin"}}};
       },
       "buffer 0 lies in the file \"x.bin\", which is read only beside an asset opened from a "
       "file"},
      {"an image outside its buffer",
       [](TestAsset& a) {
         // The offset of 1 << 20 lies far past the asset's 144 bytes, and the image is what refers
         // to this view; no accessor does.
         a.json["bufferViews"].push_back(
             {{"buffer", 0}, {"byteOffset", 1 << 20}, {"byteLength", 8}});
         a.json["images"] = {
             {{"bufferView", a.json["bufferViews"].size() - 1}, {"mimeType", "image/png"}}};
       },
       "reaches past the end of its buffer", true},
      {"JSON deeper than any asset",
       [](TestAsset& a) {
         nlohmann::json deep = 0;
         // Each turn wraps the value in one more array, so the 100 levels pass the limit of 64 by
         // themselves.
         for (int i = 0; i < 100; ++i) deep = nlohmann::json::array({deep});
         a.json["extras"] = deep;
       },
       "its JSON nests deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    TestAsset asset = MorphAsset();
    c.change(asset);
    std::string bytes = c.binary ? asset.Glb() : asset.Gltf();
    // MorphAsset sets no buffers, so their presence means that the case wrote its own and they
    // must reach the reader unchanged.
    if (asset.json.contains("buffers")) bytes = asset.json.dump();
    AnimatedMesh mesh;
    try {
      Open(mesh, bytes);
      // Reached when Open does not throw, which is itself the failure here.
      ADD_FAILURE() << c.name << ": opened";
    } catch (const pcache::gltf::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(GltfRead, ABrokenContainerIsNamedBeforeItsJsonIsRead) {
  const std::string glb = MorphAsset().Glb();
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  std::string longer = glb;
  // Byte 8 is the lowest byte of the header's little-endian total length, so the file now claims 4
  // bytes more than it has.
  longer[8] = static_cast<char>(longer[8] + 4);
  std::string chunkPastEnd = glb;
  // The binary chunk's length, after the header and the JSON chunk.
  const std::size_t jsonLength =
      std::size_t(std::uint8_t(glb[12])) | std::size_t(std::uint8_t(glb[13])) << 8;
  // The header takes 12 bytes and the JSON chunk's length and type 8 more, so the JSON starts at
  // 20 and the next chunk's length follows it. Two bytes of `jsonLength` suffice while the JSON is
  // shorter than 65536 bytes.
  chunkPastEnd[20 + jsonLength] = static_cast<char>(chunkPastEnd[20 + jsonLength] + 8);
  std::string version = glb;
  // The version word follows the four letters \"glTF\", so its lowest byte is byte 4.
  version[4] = 1;
  // Cutting 8 bytes off the end leaves the header's total too large for the file; the last case
  // keeps the 12-byte header alone.
  const std::vector<Case> cases = {
      {"cut short", glb.substr(0, glb.size() - 8), "its header gives it"},
      {"a total past the end", longer, "(cut short?)"},
      {"a chunk past the end", chunkPastEnd, "past the end of the file"},
      {"version 1", version, "a binary glTF file of version 1"},
      {"no JSON chunk", glb.substr(0, 12), "cut short"},
  };
  for (const Case& c : cases) {
    AnimatedMesh mesh;
    try {
      Open(mesh, c.bytes);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const pcache::gltf::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(GltfRead, ANamedMeshOrAnimationIsChosen) {
  TestAsset asset = MorphAsset();
  asset.json["nodes"].push_back({{"name", "Still"}, {"mesh", 0}});
  // The copy is renamed and pointed at node 1, so \"Tri\" goes with \"Move\" and \"Still\" with
  // \"Hold\". With one animation per node, choosing either the mesh or the animation settles the
  // other.
  asset.json["animations"].push_back(asset.json["animations"][0]);
  asset.json["animations"][1]["name"] = "Hold";
  asset.json["animations"][1]["channels"][0]["target"]["node"] = 1;
  asset.json["animations"][1]["samplers"][0]["interpolation"] = "STEP";
  struct Case {
    MeshChoice choice;
    std::string description;
  };
  // Nothing in the asset is named \"0\", yet it selects \"Tri\": a mesh can also be chosen by
  // number.
  for (const Case& c :
       std::vector<Case>{{{"Still", std::nullopt}, "\"Still\" (mesh \"Tri\"), \"Hold\""},
                         {{"0", std::nullopt}, "\"Tri\", \"Move\""},
                         {{std::nullopt, "Hold"}, "\"Still\" (mesh \"Tri\"), \"Hold\""}}) {
    AnimatedMesh mesh;
    Open(mesh, asset.Gltf(), c.choice);
    EXPECT_EQ(mesh.Description(), c.description);
  }
  AnimatedMesh mesh;
  try {
    // The whole message is compared here, so the list of animated meshes and its order count too.
    Open(mesh, asset.Gltf(), {"Nobody", std::nullopt});
    ADD_FAILURE() << "opened";
  } catch (const pcache::gltf::Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "no mesh animated by morph weights is named \"Nobody\"; the animated ones: \"Tri\", "
              "\"Still\" (mesh \"Tri\")");
  }
}

}  // namespace
}  // namespace gltf_test
