#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "CacheFixture.h"
#include "FrameSampling.h"
#include "Interpolation.h"
#include "PointCacheCore.h"

namespace {

constexpr int kModes[] = {kInterpolateLinear, kInterpolateCosine, kInterpolateCubic,
                          kInterpolateHermite, kInterpolateBezier};
constexpr double kTension = 0.3;
constexpr double kBias = -0.4;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Two points, six samples at frames 2, 4, ..., 12. The values grow unevenly
// so that each choice of neighbouring samples gives another result.
std::vector<Sample> MainSamples() {
  std::vector<Sample> samples;
  for (int k = 0; k < 6; ++k) {
    Sample sample;
    for (int i = 0; i < 2; ++i) {
      for (int c = 0; c < 3; ++c) sample.push_back((k * k + 1) * (c + 1) + 100 * i);
    }
    samples.push_back(sample);
  }
  return samples;
}

// The incoming shape: far from every cached value.
std::vector<double> Incoming(int points) {
  std::vector<double> values;
  for (int j = 0; j < 3 * points; ++j) values.push_back(-1000.0 - j);
  return values;
}

double Curve(int mode, double y0, double y1, double y2, double y3, double mu) {
  switch (mode) {
    case kInterpolateLinear:
      return LinearInterpolate(y1, y2, mu);
    case kInterpolateCosine:
      return CosineInterpolate(y1, y2, mu);
    case kInterpolateCubic:
      return CubicInterpolate(y0, y1, y2, y3, mu);
    case kInterpolateHermite:
      return HermiteInterpolate(y0, y1, y2, y3, mu, kTension, kBias);
    default:
      return BezierInterpolate(y0, y1, y2, y3, mu);
  }
}

class Player {
 public:
  Player(const std::string& bytes, int loadOption) : file_(bytes) {
    ok_ = cache_.OpenCache(file_.path().c_str(), loadOption) == 1;
  }
  bool opened() const { return ok_; }
  PointCacheCore& cache() { return cache_; }

  // Plays like the operator: the positions start as the incoming shape.
  std::vector<double> Play(double time, int mode, int points, double influence = 1.0,
                           bool useYUp = true, double timeWarp = 1.0, double offset = 0.0) {
    const std::vector<double> incoming = Incoming(points);
    std::vector<double> positions = incoming;
    SamplePositions(cache_, time, timeWarp, offset, influence, incoming.data(), positions.data(),
                    points, useYUp, mode, kTension, kBias);
    return positions;
  }

 private:
  TempFile file_;
  PointCacheCore cache_;
  bool ok_ = false;
};

class Sampling : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    player_ = std::make_unique<Player>(Pc2Bytes(2, 2.0f, 2.0f, samples_), GetParam());
    ASSERT_TRUE(player_->opened());
  }
  std::vector<Sample> samples_ = MainSamples();
  std::unique_ptr<Player> player_;
};

TEST_P(Sampling, TimeOnOrBeyondASampleShowsThatSampleInEveryMode) {
  struct Case {
    const char* name;
    double time, timeWarp, offset;
    int sample;
  } const cases[] = {
      {"before the start", -5, 1, 0, 0},
      {"on the start", 2, 1, 0, 0},
      {"on a middle sample", 6, 1, 0, 2},
      {"on the last sample", 12, 1, 0, 5},
      {"after the end", 100, 1, 0, 5},
      {"offset first, then warp: (15 - 10) * 2 is frame 10", 15, 2, 10, 4},
      {"warp 0 maps to frame 0, before the start", 9, 0, 0, 0},
      {"infinite time holds at the last sample", kInf, 1, 0, 5},
      {"minus infinite time holds at the first sample", -kInf, 1, 0, 0},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1, 2, 3, 4, 7, -1}) {
      const std::vector<double> got =
          player_->Play(c.time, mode, 2, 1.0, true, c.timeWarp, c.offset);
      EXPECT_EQ(got, samples_[c.sample]) << c.name << ", mode " << mode;
    }
  }
}

TEST_P(Sampling, BetweenSamplesEachCurveUsesItsNeighbours) {
  struct Case {
    const char* name;
    double time;
    int previous, i0, i1, next;
    double fraction;
  } const cases[] = {
      {"first interval: previous is sample 0 again", 3, 0, 0, 1, 2, 0.5},
      {"middle interval", 7.5, 1, 2, 3, 4, 0.75},
      {"last interval: next is the last sample again", 11, 3, 4, 5, 5, 0.5},
  };
  for (const Case& c : cases) {
    for (int mode : kModes) {
      const std::vector<double> got = player_->Play(c.time, mode, 2);
      ASSERT_EQ(got.size(), 6u);
      for (std::size_t j = 0; j < got.size(); ++j) {
        const double expected = Curve(mode, samples_[c.previous][j], samples_[c.i0][j],
                                      samples_[c.i1][j], samples_[c.next][j], c.fraction);
        EXPECT_DOUBLE_EQ(got[j], expected) << c.name << ", mode " << mode << ", value " << j;
      }
    }
  }
}

TEST_P(Sampling, UnknownModeBetweenSamplesLeavesThePositions) {
  for (int mode : {5, 7, -1, 1000}) {
    EXPECT_EQ(player_->Play(7.5, mode, 2), Incoming(2)) << mode;
  }
}

TEST_P(Sampling, PointCountThatDiffersFromTheCacheLeavesThePositions) {
  for (int points : {0, 1, 3}) {
    EXPECT_EQ(player_->Play(7.5, kInterpolateLinear, points), Incoming(points)) << points;
    EXPECT_EQ(player_->Play(6, kInterpolateLinear, points), Incoming(points)) << points;
  }
}

TEST_P(Sampling, InfluenceBlendsWithoutExtrapolatingBeyondTheCache) {
  for (int mode : kModes) {
    for (double time : {6.0, 7.5}) {
      EXPECT_EQ(player_->Play(time, mode, 2, 0.0), Incoming(2)) << mode << " at " << time;
      EXPECT_EQ(player_->Play(time, mode, 2, 2.0), player_->Play(time, mode, 2, 1.0))
          << mode << " at " << time;
    }
  }
}

std::string LoadOptionName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"stream", "frame", "memory"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(LoadOptions, Sampling, ::testing::Values(0, 1, 2), LoadOptionName);

// Steps that a float32 cannot hold (0.1, 0.3) put the whole frames that were
// recorded as samples a hair off them (frame 2 of a 0.1 step from frame 1
// lands at 9.99999985); each still shows its sample in every mode, and a
// time a tenth of a step past a sample is still a time between samples.
TEST(SamplingFractionalSteps, WholeFramesShowTheRecordedSamples) {
  for (double step : {0.1, 0.3}) {
    const float storedStep = static_cast<float>(step);
    const int count = static_cast<int>(std::lround(9 / step)) + 1;  // frames 1 to 10
    std::vector<Sample> samples;
    for (int k = 0; k < count; ++k) samples.push_back({k * k + 0.5, -k * 3.0, 7.0 * k});
    Player player(Pc2Bytes(1, 1.0f, storedStep, samples), 0);
    ASSERT_TRUE(player.opened());
    for (int frame = 1; frame <= 10; ++frame) {
      const auto k = static_cast<std::size_t>(std::lround((frame - 1) / step));
      if (std::fabs(k * step - (frame - 1)) > 1e-9) continue;  // no sample at this frame
      for (int mode : kModes) {
        EXPECT_EQ(player.Play(frame, mode, 1), samples[k])
            << "step " << step << ", frame " << frame << ", mode " << mode;
      }
    }
    const double between = 1.0 + 2.1 * step;
    const double place = (between - 1.0) * (1.0 / storedStep);
    for (int mode : kModes) {
      const std::vector<double> got = player.Play(between, mode, 1);
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(got[c], Curve(mode, samples[1][c], samples[2][c], samples[3][c],
                                       samples[4][c], place - 2))
            << "step " << step << ", mode " << mode;
      }
    }
  }
}

TEST(SamplingOnePoint, ZUpCacheArrivesAsYUp) {
  Player player(Pc2Bytes(1, 0.0f, 1.0f, {{1, 2, 3}, {1, 2, 3}}), 0);
  ASSERT_TRUE(player.opened());
  EXPECT_EQ(player.Play(0, kInterpolateLinear, 1, 1.0, false), (std::vector<double>{1, 3, -2}));
  EXPECT_EQ(player.Play(0.5, kInterpolateCubic, 1, 1.0, false), (std::vector<double>{1, 3, -2}));
  EXPECT_EQ(player.Play(0, kInterpolateLinear, 1, 1.0, true), (std::vector<double>{1, 2, 3}));
}

TEST(SamplingOnePoint, QuarterInfluenceBlendsAQuarterOfTheCache) {
  Player player(Pc2Bytes(1, 0.0f, 1.0f, {{8, 8, 8}}), 2);
  ASSERT_TRUE(player.opened());
  const std::vector<double> incoming = {4, 4, 4};
  std::vector<double> positions = incoming;
  SamplePositions(player.cache(), 0, 1, 0, 0.25, incoming.data(), positions.data(), 1, true,
                  kInterpolateLinear, 0, 0);
  EXPECT_EQ(positions, (std::vector<double>{5, 5, 5}));
  // Below 0 the blend runs away from the cache: -1 * 8 + 2 * 4.
  SamplePositions(player.cache(), 0, 1, 0, -1.0, incoming.data(), positions.data(), 1, true,
                  kInterpolateLinear, 0, 0);
  EXPECT_EQ(positions, (std::vector<double>{0, 0, 0}));
}

TEST(SamplingOneSample, EveryTimeShowsTheOnlySample) {
  Player player(Pc2Bytes(1, 5.0f, 1.0f, {{1, 2, 3}}), 2);
  ASSERT_TRUE(player.opened());
  for (double time : {-10.0, 0.0, 5.0, 5.5, 1000.0}) {
    for (int mode : kModes) {
      EXPECT_EQ(player.Play(time, mode, 1), (std::vector<double>{1, 2, 3})) << time;
    }
  }
}

TEST(SamplingCursor, ReadsEndWithSampleAfterTheTime) {
  // Previous, next, i0, i1: the cursor is left after the last value of i1.
  Player player(Pc2Bytes(2, 2.0f, 2.0f, MainSamples()), 2);
  ASSERT_TRUE(player.opened());
  for (int mode : kModes) {
    player.Play(7.5, mode, 2);  // i1 is sample 3
    EXPECT_EQ(player.cache().GetReadPos(), 4 * 2 * 12) << mode;
  }
}

TEST(SamplingUnplayable, HeaderOrTimeWithoutAPlaceLeavesThePositionsAndReadsNothing) {
  const Sample sample = {1, 2, 3};
  struct Case {
    const char* name;
    float startFrame, sampleRate;
    int numSamples;
    double time, timeWarp, offset;
  } const cases[] = {
      {"no samples", 0, 1, 0, 0, 1, 0},
      {"negative sample count", 0, 1, -3, 0, 1, 0},
      {"sample rate 0", 0, 0, 2, 0.5, 1, 0},
      {"negative sample rate", 0, -1, 2, 0.5, 1, 0},
      {"sample rate not a number", 0, static_cast<float>(kNaN), 2, 0.5, 1, 0},
      {"infinite sample rate", 0, static_cast<float>(kInf), 2, 0.5, 1, 0},
      {"time not a number", 0, 1, 2, kNaN, 1, 0},
      {"offset not a number", 0, 1, 2, 0.5, 1, kNaN},
      {"warp not a number", 0, 1, 2, 0.5, kNaN, 0},
      {"infinite warp of time 0", 0, 1, 2, 0, kInf, 0},
      {"infinite start frame", static_cast<float>(kInf), 1, 2, 0.5, 1, 0},
      {"start frame not a number", static_cast<float>(kNaN), 1, 2, 0.5, 1, 0},
  };
  for (const Case& c : cases) {
    for (int mode : kModes) {
      Player player(Pc2Bytes(1, c.startFrame, c.sampleRate, {sample, sample}, c.numSamples), 2);
      ASSERT_TRUE(player.opened()) << c.name;
      EXPECT_EQ(player.Play(c.time, mode, 1, 1.0, true, c.timeWarp, c.offset), Incoming(1))
          << c.name << ", mode " << mode;
      EXPECT_EQ(player.cache().GetReadPos(), 0) << c.name << ", mode " << mode;
    }
  }
}

}  // namespace
