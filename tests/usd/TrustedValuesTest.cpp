// Values of a layer that the readers do not take on trust: a number of two
// signs in a text layer, and time codes that no cache's 32-bit frames hold.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostileLayers.h"
#include "UsdLayer.h"

namespace {

using pcache::usd::ChoosePrim;
using pcache::usd::Layer;
using pcache::usd::MemoryBytes;
using pcache::usd::OpenLayer;

// Passes the text as plain bytes to the same OpenLayer that takes crate files; no encoding is
// named. On null the reason is in error.
std::unique_ptr<Layer> Open(const std::string& text, std::string& error) {
  std::vector<unsigned char> bytes(text.begin(), text.end());
  return OpenLayer(std::make_unique<MemoryBytes>(std::move(bytes)), error);
}

TEST(TrustedValues, ANumberHasOneSign) {
  struct Case {
    const char* x;
    bool reads;
    float value;
  };
  // The sign of a number and the sign of its exponent are separate, so +1e+2 reads as 100, while
  // two signs in front of the digits are refused, before inf as well.
  const std::vector<Case> cases = {
      {"+1", true, 1},      {"-1", true, -1},  {"+1e+2", true, 100},
      {"-.5", true, -0.5f}, {"+-1", false, 0}, {"-+1", false, 0},
      {"++1", false, 0},    {"--1", false, 0}, {"+-inf", false, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto layer = Open(
        usd_hostile::MeshTextLayer("", std::string("0: [(") + c.x + ", 0, 0)], 1: [(0, 0, 0)],"),
        error);
    // The layer opens in every case, even with a malformed number: the value is judged only when
    // ReadSample reaches it.
    ASSERT_NE(layer, nullptr) << c.x << ": " << error;
    float xyz[3] = {};
    const bool read = layer->ReadSample(0, 0, xyz, error);
    EXPECT_EQ(read, c.reads) << c.x;
    if (read) {
      EXPECT_EQ(xyz[0], c.value) << c.x;
    } else {
      // The message must quote the number with its signs as written, so that it can be found in
      // the text.
      EXPECT_NE(error.find(std::string("\"") + c.x + "\" is no number"), std::string::npos)
          << c.x << ": " << error;
    }
  }
}

TEST(TrustedValues, TimeCodesBeyondACachesFramesAreRefusedWithTheirReason) {
  struct Case {
    const char* first;
    const char* last;
    std::string why;  // empty: read
  };
  // Both the ends and the span have to fit a float32, whose largest value is about 3.4028e38. From
  // -3e38 to 3e38 each end fits but the span of 6e38 does not; from -1.7e38 to 1.7e38 the span is
  // 3.4e38, just within it.
  const std::vector<Case> cases = {
      {"-1e308", "1e308", "time code -1e+308 lies beyond the frames a cache holds"},
      {"0", "1e39", "time code 1e+39 lies beyond the frames a cache holds"},
      {"-3e38", "3e38", "its time codes span 6e+38 frames, from -3e+38 to 3e+38"},
      {"-1.7e38", "1.7e38", ""},
      {"0", "3.4e38", ""},
  };
  for (const Case& c : cases) {
    const std::string text = usd_hostile::MeshTextLayer(
        "", std::string(c.first) + ": [(0, 0, 0)], " + c.last + ": [(1, 1, 1)],");
    const std::vector<unsigned char> crate =
        usd_hostile::TimedCrate(std::stod(c.first), std::stod(c.last));
    for (const bool isCrate : {false, true}) {
      std::string error;
      const auto layer =
          isCrate ? OpenLayer(std::make_unique<MemoryBytes>(crate), error) : Open(text, error);
      ASSERT_NE(layer, nullptr) << c.first << ": " << error;
      // Opening succeeds even for time codes out of range; ChoosePrim is the step that refuses
      // them, with a negative result and the reason.
      const int chosen = ChoosePrim(*layer, std::nullopt, error);
      if (c.why.empty()) {
        EXPECT_EQ(chosen, 0) << c.first << ": " << error;
      } else {
        EXPECT_LT(chosen, 0) << c.first;
        // rfind with position 0 asks whether the error starts with this text. The prims of the two
        // layers have different names, cloth0 in the crate and cloth in the text.
        EXPECT_EQ(error.rfind(std::string(isCrate ? "/cloth0: " : "/cloth: ") + c.why, 0), 0u)
            << c.first << ": " << error;
      }
    }
  }
}

}  // namespace
