#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheCodes.h"
#include "FrameSampling.h"
#include "PlaybackModel.h"
#include "PointCacheCore.h"
#include "Sampling.h"
#include "Scratch.h"
#include "standin/Host.h"

namespace {

constexpr int kLoadOptions[] = {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory};
constexpr double kTension = 0.25;
constexpr double kBias = -0.5;

// A PC2 cache whose body stops `cut` bytes short of what its header says, in
// the middle of a value, so reads run past the end of the file.
class BigCache {
 public:
  BigCache(int numPoints, int numSamples, int cut) : numPoints_(numPoints) {
    zrtest::Bytes bytes = zrtest::Pc2Header(numPoints, 0.0f, 1.0f, numSamples);
    for (std::int64_t v = 0; v < std::int64_t{numSamples} * numPoints * 3; ++v) {
      bytes.Float(static_cast<float>(std::sin(0.001 * v) * 100.0 + v % 7));
    }
    path_ = scratch_.Write("big.pc2", bytes.CutBy(static_cast<std::size_t>(cut)));
  }
  const char* path() const { return path_.c_str(); }
  int numPoints() const { return numPoints_; }

 private:
  zrtest::Scratch scratch_;
  std::string path_;
  int numPoints_;
};

std::vector<std::uint32_t> ValueByValue(PointCacheCore& core, int sample, int numPoints, int point,
                                        int count) {
  core.AddressData(sample, numPoints);
  float skipped;
  for (int i = 0; i < 3 * point; ++i) core.ReadFloat(skipped);
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(count));
  for (auto& b : bits) {
    float value;
    core.ReadFloat(value);
    std::memcpy(&b, &value, 4);
  }
  return bits;
}

// The values as the sampling kernel takes them: in place when loaded, else
// into the caller's memory or, after a few other reads, into the scratch.
std::vector<std::uint32_t> InBulk(PointCacheCore& core, int sample, int numPoints, int point,
                                  int count, bool scratch) {
  std::vector<float> values(static_cast<std::size_t>(count));
  const float* read = nullptr;
  if (scratch) {
    EXPECT_TRUE(core.PrepareScratch(static_cast<std::size_t>(count) + 9, 4));
    for (int other : {1, 3, 5}) {
      core.AddressPoint(0, numPoints, other);
      core.ReadIntoScratch(other);  // reads that place the next one oddly
    }
  }
  core.AddressPoint(sample, numPoints, point);
  if ((read = core.ReadInPlace(count)) == nullptr && scratch) read = core.ReadIntoScratch(count);
  if (read != nullptr) {
    if (!values.empty()) std::memcpy(values.data(), read, values.size() * 4);
  } else {
    core.ReadFloats(values.data(), count);
  }
  std::vector<std::uint32_t> bits(values.size());
  if (!bits.empty()) std::memcpy(bits.data(), values.data(), bits.size() * 4);
  return bits;
}

TEST(BulkRead, GivesTheValuesAndCursorOfSingleReadsInEveryLoadOption) {
  const BigCache cache(7000, 3, 6);  // 84 000 bytes a sample, more than a read block
  const int n = cache.numPoints();
  struct Case {
    int sample, point, count;
  } const cases[] = {
      {0, 0, 3 * n},       // a whole sample, straight from the file when streamed
      {0, 10, 2 * 3 * n},  // across the next sample and past block ends
      {1, 6000, 100},      // a few values: through the block
      {2, n - 2, 4096},    // past the end of the cut file: zeros
      {5, 0, 5000},        // a sample the file does not hold
      {1, n, 0},           // nothing
  };
  for (int load : kLoadOptions) {
    for (bool scratch : {false, true}) {
      PointCacheCore single, bulk;
      ASSERT_EQ(single.OpenCache(cache.path(), load), 1);
      ASSERT_EQ(bulk.OpenCache(cache.path(), load), 1);
      for (const Case& c : cases) {
        EXPECT_EQ(InBulk(bulk, c.sample, n, c.point, c.count, scratch),
                  ValueByValue(single, c.sample, n, c.point, c.count))
            << "load " << load << (scratch ? " into the scratch" : "") << ", sample " << c.sample
            << ", point " << c.point;
        EXPECT_EQ(bulk.GetReadPos(), single.GetReadPos()) << "load " << load;
      }
    }
  }
}

TEST(BulkRead, TheScratchTakesNoMoreThanWasPrepared) {
  const BigCache cache(100, 2, 0);
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(cache.path(), pcformat::kLoadStream), 1);
  ASSERT_TRUE(core.PrepareScratch(300, 2));
  core.AddressPoint(0, 100, 0);
  EXPECT_NE(core.ReadIntoScratch(200), nullptr);
  EXPECT_NE(core.ReadIntoScratch(100), nullptr);
  EXPECT_EQ(core.ReadIntoScratch(300), nullptr);
  EXPECT_EQ(core.GetReadPos(), 300 * 4);     // nothing taken
  ASSERT_TRUE(core.PrepareScratch(300, 2));  // room again, the earlier reads given up
  EXPECT_NE(core.ReadIntoScratch(300), nullptr);
}

TEST(BulkRead, InPlaceOnlyFromALoadedFileAndNeverPastItsEnd) {
  const BigCache cache(100, 2, 0);
  PointCacheCore streamed, loaded;
  ASSERT_EQ(streamed.OpenCache(cache.path(), pcformat::kLoadStream), 1);
  ASSERT_EQ(loaded.OpenCache(cache.path(), pcformat::kLoadMemory), 1);
  streamed.AddressPoint(0, 100, 0);
  EXPECT_EQ(streamed.ReadInPlace(10), nullptr);
  loaded.AddressPoint(1, 100, 50);
  EXPECT_NE(loaded.ReadInPlace(150), nullptr);
  EXPECT_EQ(loaded.GetReadPos(), 2 * 100 * 12);
  loaded.AddressPoint(1, 100, 50);
  EXPECT_EQ(loaded.ReadInPlace(151), nullptr);
  EXPECT_EQ(loaded.GetReadPos(), 1 * 100 * 12 + 50 * 12);  // nothing taken
}

// The playback result computed the plain way: every value through
// ReadDouble, each sample converted and blended on its own, then the curve's
// formula, which the played value matches bit for bit but for the four-sample
// curves between samples (within CurveRoundingBound).
zrtest::ModelFrame PlainPlayback(PointCacheCore& core, double time, int mode,
                                 const std::vector<double>& incoming, double influence) {
  const zrtest::ModelFrame unchanged{incoming, std::vector<double>(incoming.size(), 0.0)};
  int n = 0, samples = 0;
  double rate = 0, start = 0;
  core.GetNumPoints(n);
  core.GetSampleRate(rate);
  core.GetNumSamples(samples);
  core.GetStartTime(start);
  SamplePlace place;
  if (!PlaceTime(time, 1.0, 0.0, start, rate, samples, place)) return unchanged;
  const bool blend = influence < 1.0;
  // The sample in scene axes, blended, and the size of what the blend adds.
  const auto read = [&](int sample, std::vector<double>& sizes) {
    std::vector<double> v(incoming.size());
    sizes.assign(incoming.size(), 0.0);
    core.AddressData(sample, n);
    for (std::size_t j = 0; j < v.size(); j += 3) {
      double x, y, z;
      core.ReadDouble(x);
      core.ReadDouble(y);
      core.ReadDouble(z);
      const double scene[3] = {x, z, -y};
      for (int c = 0; c < 3; ++c) {
        const double kept = (1.0 - influence) * incoming[j + c];
        v[j + c] = blend ? influence * scene[c] + kept : scene[c];
        sizes[j + c] =
            blend ? std::fabs(influence * scene[c]) + std::fabs(kept) : std::fabs(scene[c]);
      }
    }
    return v;
  };
  std::vector<double> sizes[4];
  if (place.fraction == 0.0) return {read(place.i0, sizes[0]), unchanged.slack};
  const auto y0 = read(place.previous, sizes[0]), y1 = read(place.i0, sizes[1]),
             y2 = read(place.i1, sizes[2]), y3 = read(place.next, sizes[3]);
  zrtest::ModelFrame out{std::vector<double>(incoming.size()), unchanged.slack};
  for (std::size_t j = 0; j < incoming.size(); ++j) {
    out.values[j] =
        FormulaInterpolate(mode, y0[j], y1[j], y2[j], y3[j], place.fraction, kTension, kBias);
    const double magnitude =
        std::fmax(std::fmax(sizes[0][j], sizes[1][j]), std::fmax(sizes[2][j], sizes[3][j]));
    out.slack[j] = CurveRoundingBound(mode, kTension, kBias, magnitude);
  }
  return out;
}

// Whole evaluations: 40 000 points take several runs of the four-sample
// curves; 1 000 points take one read of the neighbouring samples. The times
// fall on a sample, between the first two samples, in the middle and between
// the last two.
class RunsOfPoints : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Meshes, RunsOfPoints, testing::Values(40000, 1000));

TEST_P(RunsOfPoints, PlayAsValueByValueReadsInEveryModeAndLoadOption) {
  const BigCache cache(GetParam(), 5, 0);
  const int n = cache.numPoints();
  std::vector<double> incoming(3 * static_cast<std::size_t>(n));
  for (std::size_t j = 0; j < incoming.size(); ++j) incoming[j] = 0.5 * static_cast<double>(j % 11);
  standin::Host host;
  standin::Mesh mesh;
  mesh.points.Resize(n);
  for (int i = 0; i < n; ++i)
    mesh.points[i].Set(incoming[3 * i], incoming[3 * i + 1], incoming[3 * i + 2]);
  host.AddMesh("mesh", mesh);
  XSI::Geometry geometry = host.GetObject("mesh").GetActivePrimitive().GetGeometry();
  for (int load : kLoadOptions) {
    for (int mode = 0; mode < 5; ++mode) {
      for (double time : {2.0, 0.5, 2.375, 3.75}) {
        for (double influence : {1.0, 0.3}) {
          PointCacheCore fast, plain;
          ASSERT_EQ(fast.OpenCache(cache.path(), load), 1);
          ASSERT_EQ(plain.OpenCache(cache.path(), load), 1);
          XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();
          CalculatePosArray(&fast, time, 1.0, 0.0, influence, geometry, positions, false, mode,
                            kTension, kBias);
          std::vector<double> got(incoming.size());
          std::memcpy(got.data(), positions.GetArray(), got.size() * sizeof(double));
          const zrtest::ModelFrame want = PlainPlayback(plain, time, mode, incoming, influence);
          std::size_t at = 0;
          EXPECT_TRUE(zrtest::MatchesModel(got, want, &at))
              << "load " << load << ", mode " << mode << ", time " << time << ", influence "
              << influence << ", value " << at;
        }
      }
    }
  }
}

}  // namespace
