// Crate files that OpenUSD wrote (tests/fixtures/openusd, with the script
// that made them), read by pcache's reader: the same time codes, rate and
// points, bit for bit, as OpenUSD read from them, and the layer's metadata
// as authored.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "UsdLayer.h"

namespace {

using namespace pcache::usd;

const std::string kDir = std::string(ZR_FIXTURES_DIR) + "/openusd/";

// What OpenUSD read: "time CODE" then the prim's points, per prim.
struct Expected {
  std::map<std::string, double> stage;
  struct Prim {
    std::string type;
    std::vector<double> times;
    // samples[i] holds the points at times[i], flat as x, y, z.
    std::vector<std::vector<float>> samples;
  };
  std::map<std::string, Prim> prims;
};

// The first word decides what a line is: prim selects a prim, time opens an empty sample on it,
// and other lines are values appended to the latest sample. Before the first prim, such a line is
// instead a stage fact, a name and its number. A time line must therefore follow a prim line, and
// values a time line.
Expected ReadExpected(const std::string& name) {
  std::ifstream in(kDir + name + ".expected.txt");
  EXPECT_TRUE(in) << name;
  Expected expected;
  Expected::Prim* prim = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "#" || key.empty()) continue;
    if (key == "prim") {
      std::string path;
      words >> path;
      // The pointer stays good while further prims are added, as std::map does not move its
      // elements.
      prim = &expected.prims[path];
      words >> prim->type;
    } else if (key == "time") {
      double time;
      words >> time;
      prim->times.push_back(time);
      prim->samples.emplace_back();
    } else if (prim) {
      std::string word;
      // Parses the whole line again, since its first number has already gone into key.
      for (std::istringstream values(line); values >> word;) {
        // Through a double: each value is the exact decimal of a float.
        prim->samples.back().push_back(static_cast<float>(std::strtod(word.c_str(), nullptr)));
      }
    } else {
      words >> expected.stage[key];
    }
  }
  return expected;
}

std::unique_ptr<Layer> OpenFixture(const std::string& name) {
  auto bytes = std::make_unique<FileBytes>();
  std::string error;
  EXPECT_TRUE(bytes->Open(kDir + name + ".usdc", error)) << error;
  auto layer = OpenLayer(std::move(bytes), error);
  EXPECT_NE(layer, nullptr) << error;
  return layer;
}

// An ASSERT here leaves only this function, so the calling test goes on. Looking up a stage fact
// with at() throws if the file lacks it, instead of comparing with 0. Prims are sought from the
// expected side; that the reader lists no others is left to the cloth test's full map.
void ExpectWhatOpenUsdRead(const std::string& name) {
  const Expected expected = ReadExpected(name);
  const auto layer = OpenFixture(name);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetEncoding(), Encoding::kCrate);
  EXPECT_EQ(layer->Facts().TimeCodeRate(), expected.stage.at("timeCodesPerSecond")) << name;
  EXPECT_EQ(layer->Facts().startTimeCode, expected.stage.at("startTimeCode")) << name;
  EXPECT_EQ(layer->Facts().endTimeCode, expected.stage.at("endTimeCode")) << name;
  for (const auto& [path, prim] : expected.prims) {
    std::size_t index = 0;
    while (index < layer->Prims().size() && layer->Prims()[index].path != path) ++index;
    ASSERT_LT(index, layer->Prims().size()) << path;
    const PointPrim& read = layer->Prims()[index];
    EXPECT_TRUE(read.Readable()) << path << ": " << read.unreadable;
    EXPECT_EQ(read.times, prim.times) << path;
    // Unequal times were only recorded as a failure, so the loop stops at the shorter of the two
    // lists.
    for (std::size_t s = 0; s < prim.samples.size() && s < read.times.size(); ++s) {
      // ReadSample fills three floats per point, so the sizes must agree before the buffer is
      // handed to it.
      ASSERT_EQ(read.points * 3, std::int64_t(prim.samples[s].size())) << path;
      std::vector<float> xyz(prim.samples[s].size());
      std::string error;
      ASSERT_TRUE(layer->ReadSample(index, s, xyz.data(), error)) << error;
      EXPECT_EQ(std::memcmp(xyz.data(), prim.samples[s].data(), 4 * xyz.size()), 0)
          << path << " at time code " << prim.times[s];
    }
  }
}

TEST(OpenUsdFixture, ClothReadsAsOpenUsdReadIt) {
  ExpectWhatOpenUsdRead("cloth");
  const auto layer = OpenFixture("cloth");
  ASSERT_NE(layer, nullptr);
  // As the script authored them.
  EXPECT_EQ(layer->Facts().upAxis, "Y");
  EXPECT_EQ(layer->Facts().metersPerUnit, 0.01);
  EXPECT_EQ(layer->Facts().framesPerSecond, 24);
  // Keyed by path, so the order in which the layer lists its prims does not matter. The ground,
  // whose points are not animated, is listed too.
  std::map<std::string, std::pair<std::string, bool>> prims;
  for (const PointPrim& prim : layer->Prims()) prims[prim.path] = {prim.typeName, prim.animated};
  EXPECT_EQ(prims, (std::map<std::string, std::pair<std::string, bool>>{
                       {"/World/cloth", {"Mesh", true}},
                       {"/World/spray", {"Points", true}},
                       {"/World/ground", {"Mesh", false}},
                       {"/World/hair", {"BasisCurves", true}},
                   }));
}

TEST(OpenUsdFixture, UnevenReadsAsOpenUsdReadIt) {
  ExpectWhatOpenUsdRead("uneven");
}

}  // namespace
