// A .gltf reads its buffers from files in its own folder alone, where every
// link is followed: a buffer whose name or link leads out of the folder is
// refused as lying outside it, and a .gltf opened through a link to its
// folder still reads its own. The folders and links are made in the test's
// scratch folder.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AnimatedMesh.h"
#include "GltfError.h"
#include "GltfTestSupport.h"

namespace gltf_test {
namespace {

namespace fs = std::filesystem;
using pcache::gltf::AnimatedMesh;

// The three-vertex asset with its buffer in the file `uri`.
std::string GltfWithBufferIn(const TestAsset& asset, const std::string& uri) {
  nlohmann::json json = asset.json;
  json["buffers"] = {{{"byteLength", asset.bin.size()}, {"uri", uri}}};
  return json.dump();
}

TEST(GltfBufferFolder, ABufferIsReadOnlyWhereItsRealPathLiesInTheAssetsFolder) {
  const TestAsset asset = MorphAsset();
  zrtest::Scratch dir;
  fs::create_directories(dir.Path("asset/sub"));
  fs::create_directories(dir.Path("outside"));
  for (const char* file : {"asset/own.bin", "asset/sub/own.bin", "outside/secret.bin"}) {
    dir.Write(file, zrtest::Bytes(asset.bin));
  }
  std::error_code linked;
  fs::create_symlink("../outside/secret.bin", dir.Path("asset/link.bin"), linked);
  if (!linked) fs::create_directory_symlink("../outside", dir.Path("asset/linkdir"), linked);
  if (!linked) fs::create_symlink("own.bin", dir.Path("asset/inner.bin"), linked);
  if (!linked) fs::create_directory_symlink("asset", dir.Path("via"), linked);
  // Where the system makes no links (Windows without the right to), the
  // cases without them still run.
  const bool links = !linked;

  struct Case {
    const char* uri;
    const char* folder;  // the one the .gltf is opened through
    bool read;
    bool throughLinks;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"own.bin", "asset", true, false},
      {"sub/own.bin", "asset", true, false},
      {"../outside/secret.bin", "asset", false, false},
      {"inner.bin", "asset", true, true},  // a link that stays in the folder
      {"own.bin", "via", true, true},      // the folder opened through a link
      {"link.bin", "asset", false, true},
      {"linkdir/secret.bin", "asset", false, true},
      {"link.bin", "via", false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    if (c.throughLinks && !links) continue;
    dir.Write("asset/a.gltf", zrtest::Bytes(GltfWithBufferIn(asset, c.uri)));
    const std::string path = dir.Path(std::string(c.folder) + "/a.gltf");
    AnimatedMesh mesh;
    try {
      mesh.Open(path, {});
      EXPECT_TRUE(c.read) << c.uri << " through " << c.folder << ": read";
      Points shown(3);
      mesh.AtKey(1, shown.front().data());
      EXPECT_EQ(shown, MorphAssetKeys()[1]) << c.uri << " through " << c.folder;
    } catch (const pcache::gltf::Error& error) {
      const std::string message = error.what();
      EXPECT_FALSE(c.read) << c.uri << " through " << c.folder << ": " << message;
      EXPECT_NE(message.find(std::string(c.uri) + ": it lies outside the asset's folder"),
                std::string::npos)
          << c.uri << " through " << c.folder << ": " << message;
    }
  }
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: " << linked.message();
}

// A folder past the 260 characters of a plain Windows name, where names
// take their extended form: its own buffers are read, and a name that climbs
// out of it is still refused.
TEST(GltfBufferFolder, AFolderPastThePlainLengthLimitReadsItsOwnBuffersAlone) {
  const TestAsset asset = MorphAsset();
  zrtest::Scratch dir;
  std::string folder = "outside";
  for (char part = 'a'; part < 'e'; ++part) folder += "/" + std::string(90, part);
  fs::create_directories(fs::u8path(dir.Path(folder + "/sub")));
  for (const std::string& file :
       {folder + "/own.bin", folder + "/sub/own.bin", std::string("outside/secret.bin")}) {
    dir.Write(file, zrtest::Bytes(asset.bin));
  }
  const std::string path = dir.Path(folder + "/a.gltf");
  ASSERT_GT(path.size(), 300u);
  for (const auto& [uri, read] : std::vector<std::pair<std::string, bool>>{
           {"own.bin", true}, {"sub/own.bin", true}, {"../../../../secret.bin", false}}) {
    dir.Write(folder + "/a.gltf", zrtest::Bytes(GltfWithBufferIn(asset, uri)));
    AnimatedMesh mesh;
    try {
      mesh.Open(path, {});
      EXPECT_TRUE(read) << uri << ": read";
      Points shown(3);
      mesh.AtKey(1, shown.front().data());
      EXPECT_EQ(shown, MorphAssetKeys()[1]) << uri;
    } catch (const pcache::gltf::Error& error) {
      const std::string message = error.what();
      EXPECT_FALSE(read) << uri << ": " << message;
      // The name is shown cut short at this length.
      EXPECT_NE(message.find(": it lies outside the asset's folder"), std::string::npos)
          << uri << ": " << message;
    }
  }
}

}  // namespace
}  // namespace gltf_test
