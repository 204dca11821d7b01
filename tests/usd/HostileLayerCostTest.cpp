// USD layers made to cost more than their size, read through the readers
// directly: each is refused with a short reason before the memory is taken,
// or read with what the reader keeps and quotes of it short.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostileLayers.h"
#include "UsdLayer.h"

namespace {

using pcache::usd::ChoosePrim;
using pcache::usd::kMaxPathText;
using pcache::usd::kQuotedText;
using pcache::usd::Layer;
using pcache::usd::MemoryBytes;
using pcache::usd::OpenLayer;
using pcache::usd::PointPrim;

// Longer than any message a reader gives of a layer, however large.
constexpr std::size_t kLongestMessage = 1024;

std::unique_ptr<Layer> Open(std::vector<unsigned char> bytes, std::string& error) {
  return OpenLayer(std::make_unique<MemoryBytes>(std::move(bytes)), error);
}

std::vector<unsigned char> Text(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(HostileLayerCost, RefusesBeforeTheMemoryIsTaken) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::string why;
  };
  const std::vector<Case> cases = {
      // 500 levels of a 64 KiB name: 32 MB of text for each of 100 prims.
      {"deep crate of long names", usd_hostile::DeepCrate(500, 1 << 16, 100),
       "would be longer than " + std::to_string(kMaxPathText) + " bytes"},
      {"text prim of a 100 KB name", Text(usd_hostile::WideTextLayer(100'000, 20)),
       "would be longer than " + std::to_string(kMaxPathText) + " bytes"},
      // Room for as many paths as the file has bytes, 20 bytes each.
      {"PATHS count past the paths encoded", usd_hostile::OvercountedPathsCrate(),
       "paths and holds 3"},
      // 2 KB of LZ4 that inflate to 512 KB for three integers (4 + 1 + 12 bytes).
      {"integer block past its count", usd_hostile::InflatedFieldNamesCrate(512 * 1024),
       "decompress to 524288 bytes, more than the 17 that their integers take"},
      // 70 KB whose names inflate to 18 MB, past 16 MiB and 16 times the file.
      {"tokens past the file", usd_hostile::InflatedTokensCrate(18'000'000),
       "the tokens decompress to 18000000 bytes, more than the "},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto layer = Open(c.bytes, error);
    EXPECT_EQ(layer, nullptr) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error.substr(0, 300);
    EXPECT_LE(error.size(), kLongestMessage) << c.name;
  }
}

// Paths under the limit, deep and long: what each prim keeps and quotes is
// short, its whole path is there when asked for, and --prim finds it.
TEST(HostileLayerCost, QuotesALongPathByItsLastElementsAndDepth) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::size_t pathBytes;  // of each prim's whole path
    std::string quoted;     // of the first prim's
  };
  const std::vector<Case> cases = {
      {"crate, 400 levels of 150 bytes", usd_hostile::DeepCrate(400, 150, 50), 400 * 151 + 2,
       "/m0 (a path 401 deep)"},
      {"text, a 60 KB name", Text(usd_hostile::WideTextLayer(60'000, 2'000)), 60'001 + 3,
       "… (60000 bytes)/m0"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto layer = Open(c.bytes, error);
    ASSERT_NE(layer, nullptr) << c.name << ": " << error;
    ASSERT_FALSE(layer->Prims().empty()) << c.name;
    EXPECT_NE(layer->Prims()[0].path.find(c.quoted), std::string::npos)
        << c.name << ": " << layer->Prims()[0].path;
    for (std::size_t i = 0; i < layer->Prims().size(); ++i) {
      const PointPrim& prim = layer->Prims()[i];
      ASSERT_LE(prim.path.size(), 2 * kQuotedText) << c.name;
      const std::string whole = layer->PathOf(i);
      ASSERT_GE(whole.size(), c.pathBytes) << c.name;
      ASSERT_TRUE(layer->IsAt(i, whole)) << c.name;
    }
    // Several prims to choose from: the refusal lists a few, each quoted.
    EXPECT_LT(ChoosePrim(*layer, std::nullopt, error), 0) << c.name;
    EXPECT_LE(error.size(), kLongestMessage * 2) << c.name;
    const std::string last = layer->PathOf(layer->Prims().size() - 1);
    EXPECT_EQ(ChoosePrim(*layer, last, error), int(layer->Prims().size() - 1)) << c.name;
    EXPECT_LT(ChoosePrim(*layer, last.substr(1), error), 0) << c.name;
  }
}

// Prims that name one set of time samples: together they hold no more
// samples than the file does, so that each prim's copy of the times is not
// the file's size again.
TEST(HostileLayerCost, PrimsSharingTimeSamplesAreBoundedByTheFile) {
  std::string error;
  const auto few = Open(usd_hostile::SharedSamplesCrate(2, 50), error);
  ASSERT_NE(few, nullptr) << error;
  for (const PointPrim& prim : few->Prims()) EXPECT_TRUE(prim.Readable()) << prim.unreadable;

  const auto many = Open(usd_hostile::SharedSamplesCrate(2'000, 500), error);
  ASSERT_NE(many, nullptr) << error;
  ASSERT_EQ(many->Prims().size(), 2'000u);
  std::size_t held = 0;
  for (const PointPrim& prim : many->Prims()) held += prim.times.size();
  EXPECT_LE(held, many->Prims().size() + 40'000);
  EXPECT_NE(many->Prims().back().unreadable.find("more samples than the file holds"),
            std::string::npos)
      << many->Prims().back().unreadable;
}

}  // namespace
