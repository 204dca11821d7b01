// The rule that places samples kept at their own times on frames, and says
// whether they are evenly spaced: float32 times of an even step come out as
// that step, whole frames and 1/n steps exactly; anything else is told, with
// the first sample off the step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MddCodec.h"
#include "SampleSpacing.h"

namespace {

// Times in seconds as an MDD file stores them (float32), and their frames.
std::vector<double> FramesOf(const std::vector<float>& seconds, double fps) {
  std::vector<double> frames;
  for (const float t : seconds) frames.push_back(static_cast<double>(t) * fps);
  return frames;
}

std::vector<float> Times(int count, double first, double step) {
  std::vector<float> times;
  for (int k = 0; k < count; ++k) times.push_back(static_cast<float>(first + k * step));
  return times;
}

TEST(SampleSpacing, PlacesTimesOnFramesAndTellsTheFirstIrregularSample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<float> seconds;
    double fps;
    bool even;
    double start;
    double step;
    std::int64_t firstIrregular;
    double expectedFrame;
    std::int64_t firstNotRising;
  } cases[] = {
      {"25 fps from 0", Times(5, 0, 0.04), 25, true, 0, 1, -1, 0, -1},
      {"24 fps from frame 1", Times(48, 1 / 24.0, 1 / 24.0), 24, true, 1, 1, -1, 0, -1},
      {"30 fps, 1000 samples", Times(1000, 0, 1 / 30.0), 30, true, 0, 1, -1, 0, -1},
      {"two samples a frame", Times(9, 0.2, 0.02), 25, true, 5, 0.5, -1, 0, -1},
      {"a sample every 3 frames", Times(4, 0, 0.12), 25, true, 0, 3, -1, 0, -1},
      {"at 50 fps a 25 fps file", Times(3, 0, 0.04), 50, true, 0, 2, -1, 0, -1},
      {"one sample", {0.4f}, 25, true, 10, 1, -1, 0, -1},
      {"a gap", {0, 0.04f, 0.12f}, 25, false, 0, 1.5, 2, 2, -1},
      {"a slow drift", {0, 1, 2.001f, 3.003f, 4.006f, 5.01f}, 1, false, 0, 1.002f, 2, 2, -1},
      {"equal times", {0, 0.04f, 0.04f}, 25, false, 0, 0.5, 2, 2, 2},
      {"falling times", {0.08f, 0.04f, 0}, 25, false, 2, -1, 1, 1, 1},
      {"no first time",
       {nan, 0.04f, 0.08f},
       25,
       false,
       std::nan(""),
       std::nan(""),
       0,
       std::nan(""),
       1},
      {"no time in between", {0, nan, 0.08f}, 25, false, 0, 1, 1, std::nan(""), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> frames = FramesOf(c.seconds, c.fps);
    const pcformat::SampleSpacing s = pcformat::SpacingOf(
        static_cast<std::int64_t>(frames.size()), [&](std::int64_t k) { return frames[k]; });
    EXPECT_EQ(s.even, c.even);
    if (std::isnan(c.start)) {
      EXPECT_TRUE(std::isnan(s.start)) << s.start;
    } else {
      EXPECT_EQ(s.start, c.start);
      // Evenly spaced, a whole step or a 1/n step comes out exact.
      if (c.even) {
        EXPECT_EQ(s.step, c.step);
      }
      EXPECT_NEAR(s.step, c.step, 1e-6);
    }
    EXPECT_EQ(s.firstIrregular, c.firstIrregular);
    if (!std::isnan(c.expectedFrame)) {
      EXPECT_NEAR(s.expectedFrame, c.expectedFrame, 1e-6);
    }
    EXPECT_EQ(s.firstNotRising, c.firstNotRising);

    // The MDD codec places the stored bytes alike.
    std::vector<unsigned char> stored(4 * c.seconds.size());
    pcformat::MddValuesFromNative(c.seconds.data(), stored.data(), c.seconds.size());
    const pcformat::SampleSpacing mdd =
        pcformat::MddSpacing(stored.data(), static_cast<std::int64_t>(c.seconds.size()), c.fps);
    EXPECT_EQ(mdd.even, s.even);
    EXPECT_EQ(mdd.firstIrregular, s.firstIrregular);
    if (!std::isnan(c.start)) {
      EXPECT_EQ(mdd.step, s.step);
    }
  }
}

}  // namespace
