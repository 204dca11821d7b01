// CalculatePosArray and ReadFrameData, the operator's sampling functions, on
// a stand-in geometry: where a time falls, which samples each curve reads,
// the axes, the blend, and every case where the positions must stay.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheCodes.h"
#include "CacheSampling.h"
#include "FrameSampling.h"
#include "PlaybackModel.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "Scratch.h"
#include "standin/Host.h"

namespace {

using zrtest::Bytes;
using zrtest::Sample;

constexpr int kModes[] = {kInterpolateLinear, kInterpolateCosine, kInterpolateCubic,
                          kInterpolateHermite, kInterpolateBezier};
using zrtest::kLoadOptions;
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
Sample Incoming(int points) {
  Sample values;
  for (int j = 0; j < 3 * points; ++j) values.push_back(-1000.0 - j);
  return values;
}

XSI::MATH::CVector3Array ArrayOf(const Sample& values) {
  XSI::MATH::CVector3Array array(static_cast<int>(values.size() / 3));
  for (int i = 0; i < array.GetCount(); ++i) {
    array[i].Set(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
  }
  return array;
}

Sample ValuesOf(const XSI::MATH::CVector3Array& array) {
  Sample values;
  for (int i = 0; i < array.GetCount(); ++i) {
    values.push_back(array[i].GetX());
    values.push_back(array[i].GetY());
    values.push_back(array[i].GetZ());
  }
  return values;
}

// A cache opened under one load option and, in a stand-in host, a geometry
// per point count whose points are the incoming shape.
class Player {
 public:
  Player(const Bytes& bytes, int loadOption) : path_(scratch_.Write("cache.pc2", bytes)) {
    ok_ = cache_.OpenCache(path_.c_str(), loadOption) == 1;
  }
  bool opened() const { return ok_; }
  PointCacheCore& cache() { return cache_; }

  XSI::Geometry GeometryOf(const Sample& points) {
    const std::string name = "mesh" + std::to_string(meshes_++);
    standin::Mesh mesh;
    mesh.points = ArrayOf(points);
    host_.AddMesh(name, mesh);
    return host_.GetObject(name).GetActivePrimitive().GetGeometry();
  }

  // As the operator plays: the positions start as a copy of the geometry's.
  Sample Play(double time, int mode, int points, double influence = 1.0, bool useYUp = true,
              double timeWarp = 1.0, double offset = 0.0) {
    XSI::Geometry geometry = GeometryOf(Incoming(points));
    XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();
    CalculatePosArray(&cache_, time, timeWarp, offset, influence, geometry, positions, useYUp, mode,
                      kTension, kBias);
    return ValuesOf(positions);
  }

 private:
  zrtest::Scratch scratch_;
  std::string path_;
  PointCacheCore cache_;
  bool ok_ = false;
  standin::Host host_;
  int meshes_ = 0;
};

class CalculatePosArrayInEachLoadOption : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    player_ = std::make_unique<Player>(zrtest::Pc2File(2, 2.0f, 2.0f, samples_), GetParam());
    ASSERT_TRUE(player_->opened());
  }
  std::vector<Sample> samples_ = MainSamples();
  std::unique_ptr<Player> player_;
};

TEST_P(CalculatePosArrayInEachLoadOption, TimeOnOrBeyondASampleShowsThatSampleInEveryMode) {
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
      const Sample got = player_->Play(c.time, mode, 2, 1.0, true, c.timeWarp, c.offset);
      EXPECT_EQ(got, samples_[c.sample]) << c.name << ", mode " << mode;
    }
  }
}

TEST_P(CalculatePosArrayInEachLoadOption, BetweenSamplesEachCurveUsesItsNeighbours) {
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
      const Sample got = player_->Play(c.time, mode, 2);
      ASSERT_EQ(got.size(), 6u);
      // Y-up at full influence: the curve as playback plays it, to the bit.
      for (std::size_t j = 0; j < got.size(); ++j) {
        const double expected =
            Interpolate(mode, samples_[c.previous][j], samples_[c.i0][j], samples_[c.i1][j],
                        samples_[c.next][j], c.fraction, kTension, kBias);
        EXPECT_EQ(got[j], expected) << c.name << ", mode " << mode << ", value " << j;
      }
    }
  }
}

TEST_P(CalculatePosArrayInEachLoadOption, UnknownModeBetweenSamplesLeavesThePositions) {
  for (int mode : {5, 7, -1, 1000}) {
    EXPECT_EQ(player_->Play(7.5, mode, 2), Incoming(2)) << mode;
  }
}

TEST_P(CalculatePosArrayInEachLoadOption, PointCountThatDiffersFromTheCacheLeavesThePositions) {
  for (int points : {0, 1, 3}) {
    EXPECT_EQ(player_->Play(7.5, kInterpolateLinear, points), Incoming(points)) << points;
    EXPECT_EQ(player_->Play(6, kInterpolateLinear, points), Incoming(points)) << points;
  }
}

// Z-up and Y-up, full and partial influence, on and between samples: the
// operator's output as the plain model computes it.
TEST_P(CalculatePosArrayInEachLoadOption, AxesAndInfluenceApplyToEverySampleRead) {
  const zrtest::ModelCache model{2.0, 2.0, samples_};
  for (bool useYUp : {false, true}) {
    for (double influence : {1.0, 0.25, -0.5, 2.0}) {
      for (int mode : kModes) {
        for (double time : {6.0, 7.5}) {
          zrtest::PlaySettings s;
          s.time = time;
          s.mode = mode;
          s.tension = kTension;
          s.bias = kBias;
          s.useYUp = useYUp;
          s.influence = influence;
          const zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, Incoming(2));
          const Sample got = player_->Play(time, mode, 2, influence, useYUp);
          std::size_t at = 0;
          EXPECT_TRUE(zrtest::MatchesModel(got, expected, &at))
              << "Y-up " << useYUp << ", influence " << influence << ", mode " << mode << ", time "
              << time << ", value " << at;
        }
      }
    }
  }
}

TEST_P(CalculatePosArrayInEachLoadOption, InfluenceBlendsWithoutExtrapolatingBeyondTheCache) {
  for (int mode : kModes) {
    for (double time : {6.0, 7.5}) {
      EXPECT_EQ(player_->Play(time, mode, 2, 0.0), Incoming(2)) << mode << " at " << time;
      EXPECT_EQ(player_->Play(time, mode, 2, 2.0), player_->Play(time, mode, 2, 1.0))
          << mode << " at " << time;
    }
  }
}

std::string LoadOptionName(const ::testing::TestParamInfo<int>& info) {
  return zrtest::LoadOptionName(info.param);
}

INSTANTIATE_TEST_SUITE_P(LoadOptions, CalculatePosArrayInEachLoadOption,
                         ::testing::ValuesIn(kLoadOptions), LoadOptionName);

// Steps that a float32 cannot hold (0.1, 0.3) put the whole frames that were
// recorded as samples a hair off them (frame 2 of a 0.1 step from frame 1
// lands at 9.99999985); each still shows its sample in every mode, and a
// time a tenth of a step past a sample is still a time between samples.
TEST(CalculatePosArray, WholeFramesOfFractionalStepsShowTheRecordedSamples) {
  for (double step : {0.1, 0.3}) {
    const float storedStep = static_cast<float>(step);
    const int count = static_cast<int>(std::lround(9 / step)) + 1;  // frames 1 to 10
    std::vector<Sample> samples;
    for (int k = 0; k < count; ++k) samples.push_back({k * k + 0.5, -k * 3.0, 7.0 * k});
    Player player(zrtest::Pc2File(1, 1.0f, storedStep, samples), pcformat::kLoadStream);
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
      const Sample got = player.Play(between, mode, 1);
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(got[c], Interpolate(mode, samples[1][c], samples[2][c], samples[3][c],
                                      samples[4][c], place - 2, kTension, kBias))
            << "step " << step << ", mode " << mode;
      }
    }
  }
}

TEST(CalculatePosArray, ZUpCacheArrivesAsYUp) {
  Player player(zrtest::Pc2File(1, 0.0f, 1.0f, {{1, 2, 3}, {1, 2, 3}}), pcformat::kLoadStream);
  ASSERT_TRUE(player.opened());
  EXPECT_EQ(player.Play(0, kInterpolateLinear, 1, 1.0, false), (Sample{1, 3, -2}));
  EXPECT_EQ(player.Play(0.5, kInterpolateCubic, 1, 1.0, false), (Sample{1, 3, -2}));
  EXPECT_EQ(player.Play(0, kInterpolateLinear, 1, 1.0, true), (Sample{1, 2, 3}));
}

// The blend source is the geometry as it is now, whatever the array that
// receives the result holds.
TEST(CalculatePosArray, BlendsWithTheGeometryNotWithTheArrayItWrites) {
  Player player(zrtest::Pc2File(1, 0.0f, 1.0f, {{8, 16, 24}, {16, 32, 48}}), pcformat::kLoadMemory);
  ASSERT_TRUE(player.opened());
  XSI::Geometry geometry = player.GeometryOf({4, 8, 12});
  const struct {
    double time;
    Sample expected;
  } cases[] = {
      // A quarter of the cache in scene axes, (8, 24, -16), and three
      // quarters of the geometry.
      {0.0, {5, 12, 5}},
      // Half way to the next sample's blend of (16, 48, -32): (7, 18, 1).
      {0.5, {6, 15, 3}},
  };
  for (const auto& c : cases) {
    XSI::MATH::CVector3Array positions = ArrayOf({100, 100, 100});
    CalculatePosArray(&player.cache(), c.time, 1.0, 0.0, 0.25, geometry, positions, false,
                      kInterpolateLinear, 0.0, 0.0);
    EXPECT_EQ(ValuesOf(positions), c.expected) << c.time;
  }
}

TEST(CalculatePosArray, OneSampleShowsAtEveryTime) {
  Player player(zrtest::Pc2File(1, 5.0f, 1.0f, {{1, 2, 3}}), pcformat::kLoadMemory);
  ASSERT_TRUE(player.opened());
  for (double time : {-10.0, 0.0, 5.0, 5.5, 1000.0}) {
    for (int mode : kModes) {
      EXPECT_EQ(player.Play(time, mode, 1), (Sample{1, 2, 3})) << time;
    }
  }
}

TEST(CalculatePosArray, ReadsEndAfterTheSampleAfterTheTime) {
  // Previous, next, i0, i1: the cursor is left after the last value of i1.
  Player player(zrtest::Pc2File(2, 2.0f, 2.0f, MainSamples()), pcformat::kLoadMemory);
  ASSERT_TRUE(player.opened());
  for (int mode : {0, 1, 2, 3, 4, 7}) {
    player.Play(7.5, mode, 2);  // i1 is sample 3
    EXPECT_EQ(player.cache().GetReadPos(), 4 * 2 * 12) << mode;
  }
}

TEST(CalculatePosArray, HeaderOrTimeWithoutAPlaceLeavesThePositionsAndReadsNothing) {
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
      {"minus infinite start frame", static_cast<float>(-kInf), 1, 2, 0.5, 1, 0},
      {"minus infinite start frame at warp 0", static_cast<float>(-kInf), 1, 2, 0.5, 0, 0},
      {"start frame not a number", static_cast<float>(kNaN), 1, 2, 0.5, 1, 0},
  };
  for (const Case& c : cases) {
    Player player(zrtest::Pc2File(1, c.startFrame, c.sampleRate, {sample, sample}, c.numSamples),
                  pcformat::kLoadMemory);
    ASSERT_TRUE(player.opened()) << c.name;
    for (int mode : kModes) {
      EXPECT_EQ(player.Play(c.time, mode, 1, 1.0, true, c.timeWarp, c.offset), Incoming(1))
          << c.name << ", mode " << mode;
      EXPECT_EQ(player.cache().GetReadPos(), 0) << c.name << ", mode " << mode;
    }
  }
}

// A cached value that is not a finite number never reaches the geometry: in
// every mode and load option, on and between samples, a point that a read
// sample holds so keeps its incoming position, and the first such point read
// is named.
TEST(PlayVerdict, PointsCachedAsNoFiniteNumberKeepTheirIncomingPositions) {
  std::vector<Sample> samples = MainSamples();
  samples[3][3 + 0] = kNaN;  // point 1 of sample 3, frame 8
  samples[5][2] = -kInf;     // point 0 of sample 5, frame 12
  const zrtest::ModelCache model{2.0, 2.0, samples};
  struct Case {
    const char* name;
    double time;
    int mode;
    double influence;
    std::vector<int> kept;  // the points that keep their incoming positions
    int sample, point;      // the first point named; sample -1: none
  } const cases[] = {
      {"on the sample", 8, kInterpolateBezier, 1.0, {1}, 3, 1},
      {"blended on the sample", 8, kInterpolateLinear, 0.25, {1}, 3, 1},
      {"after it, linear", 9, kInterpolateLinear, 1.0, {1}, 3, 1},
      {"before it, linear", 7, kInterpolateCosine, 1.0, {1}, 3, 1},
      {"two before it, linear reads neither", 5, kInterpolateLinear, 1.0, {}, -1, -1},
      {"two before it, cubic reads it as the next", 5, kInterpolateCubic, 1.0, {1}, 3, 1},
      {"between both, hermite", 9.5, kInterpolateHermite, 1.0, {0, 1}, 5, 0},
      {"on the last sample", 12, kInterpolateLinear, 1.0, {0}, 5, 0},
      {"past the end", 40, kInterpolateCubic, 1.0, {0}, 5, 0},
  };
  standin::Host host;
  zrtest::Scratch scratch;
  const std::string path = scratch.Write("holes.pc2", zrtest::Pc2File(2, 2.0f, 2.0f, samples));
  standin::Mesh mesh;
  mesh.points = ArrayOf(Incoming(2));
  host.AddMesh("mesh", mesh);
  XSI::Geometry geometry = host.GetObject("mesh").GetActivePrimitive().GetGeometry();
  for (int loadOption : kLoadOptions) {
    PointCacheCore cache;
    ASSERT_EQ(cache.OpenCache(path.c_str(), loadOption), 1);
    // One watch over every evaluation, as an operator keeps it: samples it
    // found finite are not looked at again, the others always.
    SampleWatch watch;
    for (int pass = 0; pass < 2; ++pass) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", load " + zrtest::LoadOptionName(loadOption) +
                     ", pass " + std::to_string(pass));
        zrtest::PlaySettings s;
        s.time = c.time;
        s.mode = c.mode;
        s.tension = kTension;
        s.bias = kBias;
        s.influence = c.influence;
        zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, Incoming(2));
        for (int point : c.kept) {
          for (int k = 0; k < 3; ++k) {
            expected.values[3 * point + k] = Incoming(2)[3 * point + k];
            expected.slack[3 * point + k] = 0.0;
          }
        }
        XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();
        const PlaybackVerdict verdict = JudgePlayback(TimingOf(cache), 2, c.time, 1, 0, c.mode);
        watch.Begin(cache);
        PlayVerdict(cache, verdict, c.influence, geometry, positions, false, kTension, kBias,
                    nullptr, &watch);
        const NonFinitePoint& found = watch.Found();
        std::size_t at = 0;
        EXPECT_TRUE(zrtest::MatchesModel(ValuesOf(positions), expected, &at)) << "value " << at;
        EXPECT_EQ(found.sample, c.sample);
        EXPECT_EQ(found.point, c.point);
      }
    }
  }
}

// Far into a large sample, past the first block and run the kernel reads at
// a time, the point is still named by its place in the sample.
TEST(PlayVerdict, APointFarIntoALargeSampleIsNamedByItsIndex) {
  constexpr int kPoints = 40000;
  constexpr int kHole = 35001;
  std::vector<Sample> samples(2, Sample(3 * kPoints, 1.0));
  samples[1][3 * kHole + 2] = kInf;
  standin::Host host;
  zrtest::Scratch scratch;
  const std::string path =
      scratch.Write("large.pc2", zrtest::Pc2File(kPoints, 0.0f, 1.0f, samples));
  standin::Mesh mesh;
  mesh.points = ArrayOf(Incoming(kPoints));
  host.AddMesh("mesh", mesh);
  XSI::Geometry geometry = host.GetObject("mesh").GetActivePrimitive().GetGeometry();
  for (int loadOption : kLoadOptions) {
    PointCacheCore cache;
    ASSERT_EQ(cache.OpenCache(path.c_str(), loadOption), 1);
    for (double time : {1.0, 0.5}) {
      SCOPED_TRACE(zrtest::LoadOptionName(loadOption) + " at " + std::to_string(time));
      XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();
      const PlaybackVerdict verdict = JudgePlayback(TimingOf(cache), kPoints, time, 1, 0, 0);
      SampleWatch watch;
      watch.Begin(cache);
      PlayVerdict(cache, verdict, 1.0, geometry, positions, true, 0, 0, nullptr, &watch);
      const NonFinitePoint& found = watch.Found();
      EXPECT_EQ(found.sample, 1);
      EXPECT_EQ(found.point, kHole);
      EXPECT_EQ(positions[kHole].GetZ(), Incoming(kPoints)[3 * kHole + 2]);
      EXPECT_EQ(positions[kHole - 1].GetZ(), 1.0);
      EXPECT_EQ(positions[kHole + 1].GetZ(), 1.0);
    }
  }
}

// ReadFrameData: one whole sample, converted and blended with `incoming`,
// into the first points of `out`.
TEST(ReadFrameData, ReadsOneSampleInSceneAxesBlendedWithTheIncomingPoints) {
  Player player(zrtest::Pc2File(2, 0.0f, 1.0f, {{1, 2, 3, 4, 5, 6}, {8, 16, 24, 4, 8, 12}}),
                pcformat::kLoadStream);
  ASSERT_TRUE(player.opened());
  XSI::MATH::CVector3Array incoming = ArrayOf({4, 8, 12, 0, 0, 0});
  const struct {
    int sample;
    bool useYUp;
    double influence;
    Sample expected;
  } cases[] = {
      {0, true, 1.0, {1, 2, 3, 4, 5, 6}},       {0, false, 1.0, {1, 3, -2, 4, 6, -5}},
      {1, false, 1.0, {8, 24, -16, 4, 12, -8}}, {1, false, 0.25, {5, 12, 5, 1, 3, -2}},
      {1, true, 0.25, {5, 10, 15, 1, 2, 3}},    {1, false, 0.0, {4, 8, 12, 0, 0, 0}},
      {1, false, 3.0, {8, 24, -16, 4, 12, -8}},  // never beyond the cache
  };
  for (const auto& c : cases) {
    XSI::MATH::CVector3Array out = ArrayOf({-1, -1, -1, -1, -1, -1, 7, 7, 7});
    ReadFrameData(&player.cache(), c.sample, c.useYUp, c.influence, 2, incoming, out);
    Sample expected = c.expected;
    expected.insert(expected.end(), {7, 7, 7});  // beyond numPoints: left alone
    EXPECT_EQ(ValuesOf(out), expected)
        << "sample " << c.sample << ", Y-up " << c.useYUp << ", influence " << c.influence;
  }
  EXPECT_EQ(player.cache().GetReadPos(), 2 * 2 * 12);
}

TEST(ReadFrameData, ArraysShorterThanThePointCountAreLeftAlone) {
  Player player(zrtest::Pc2File(2, 0.0f, 1.0f, {{1, 2, 3, 4, 5, 6}}), pcformat::kLoadMemory);
  ASSERT_TRUE(player.opened());
  XSI::MATH::CVector3Array small = ArrayOf({9, 9, 9});
  XSI::MATH::CVector3Array enough = ArrayOf({0, 0, 0, 0, 0, 0});
  ReadFrameData(&player.cache(), 0, true, 1.0, 2, small, enough);
  EXPECT_EQ(ValuesOf(enough), Sample(6, 0.0));
  ReadFrameData(&player.cache(), 0, true, 1.0, 2, enough, small);
  EXPECT_EQ(ValuesOf(small), (Sample{9, 9, 9}));
  ReadFrameData(nullptr, 0, true, 1.0, 2, enough, enough);
  EXPECT_EQ(ValuesOf(enough), Sample(6, 0.0));
}

// The operator reads a sample into the very array that holds the incoming
// positions.
TEST(ReadFrameData, IncomingMayBeTheArrayItWrites) {
  Player player(zrtest::Pc2File(1, 0.0f, 1.0f, {{8, 16, 24}}), pcformat::kLoadMemory);
  ASSERT_TRUE(player.opened());
  XSI::MATH::CVector3Array positions = ArrayOf({4, 8, 12});
  ReadFrameData(&player.cache(), 0, false, 0.25, 1, positions, positions);
  EXPECT_EQ(ValuesOf(positions), (Sample{5, 12, 5}));
  XSI::MATH::CVector3Array shared = positions;  // shares its values until written
  ReadFrameData(&player.cache(), 0, true, 0.5, 1, shared, shared);
  EXPECT_EQ(ValuesOf(shared), (Sample{6.5, 14, 14.5}));
  EXPECT_EQ(ValuesOf(positions), (Sample{5, 12, 5}));
}

}  // namespace
