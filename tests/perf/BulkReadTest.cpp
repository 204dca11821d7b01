#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FrameSampling.h"
#include "Interpolation.h"
#include "PointCacheCore.h"

namespace {

constexpr int kLoadOptions[] = {0, 1, 2};

// A PC2 cache whose body stops `cut` bytes short of what its header says, in
// the middle of a value, so reads run past the end of the file.
class BigCache {
 public:
  BigCache(int numPoints, int numSamples, int cut) : numPoints_(numPoints) {
    path_ = "/tmp/zr_perf_" + std::to_string(getpid()) + "_" + std::to_string(serial_++) + ".pc2";
    std::string bytes("POINTCACHE2", 12);
    const std::int32_t head[] = {1, numPoints};
    const float frames[] = {0.0f, 1.0f};
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(frames), sizeof frames);
    bytes.append(reinterpret_cast<const char*>(&numSamples), 4);
    for (std::int64_t v = 0; v < std::int64_t{numSamples} * numPoints * 3; ++v) {
      const float value = static_cast<float>(std::sin(0.001 * v) * 100.0 + v % 7);
      bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    bytes.resize(bytes.size() - static_cast<std::size_t>(cut));
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~BigCache() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }
  int numPoints() const { return numPoints_; }

 private:
  static int serial_;
  std::string path_;
  int numPoints_;
};
int BigCache::serial_ = 0;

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

std::vector<std::uint32_t> InBulk(PointCacheCore& core, int sample, int numPoints, int point,
                                  int count) {
  core.AddressPoint(sample, numPoints, point);
  std::vector<float> values(static_cast<std::size_t>(count));
  if (const float* inPlace = core.ReadInPlace(count)) {
    if (!values.empty()) std::memcpy(values.data(), inPlace, values.size() * 4);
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
    PointCacheCore single, bulk;
    ASSERT_EQ(single.OpenCache(cache.path(), load), 1);
    ASSERT_EQ(bulk.OpenCache(cache.path(), load), 1);
    for (const Case& c : cases) {
      EXPECT_EQ(InBulk(bulk, c.sample, n, c.point, c.count),
                ValueByValue(single, c.sample, n, c.point, c.count))
          << "load " << load << ", sample " << c.sample << ", point " << c.point;
      EXPECT_EQ(bulk.GetReadPos(), single.GetReadPos()) << "load " << load;
    }
  }
}

TEST(BulkRead, InPlaceOnlyFromALoadedFileAndNeverPastItsEnd) {
  const BigCache cache(100, 2, 0);
  PointCacheCore streamed, loaded;
  ASSERT_EQ(streamed.OpenCache(cache.path(), 0), 1);
  ASSERT_EQ(loaded.OpenCache(cache.path(), 2), 1);
  streamed.AddressPoint(0, 100, 0);
  EXPECT_EQ(streamed.ReadInPlace(10), nullptr);
  loaded.AddressPoint(1, 100, 50);
  EXPECT_NE(loaded.ReadInPlace(150), nullptr);
  EXPECT_EQ(loaded.GetReadPos(), 2 * 100 * 12);
  loaded.AddressPoint(1, 100, 50);
  EXPECT_EQ(loaded.ReadInPlace(151), nullptr);
  EXPECT_EQ(loaded.GetReadPos(), 1 * 100 * 12 + 50 * 12);  // nothing taken
}

// The playback result computed the plain way: every value through ReadDouble.
std::vector<double> PlainPlayback(PointCacheCore& core, double time, int mode,
                                  const std::vector<double>& incoming, double influence) {
  int n = 0, samples = 0;
  double rate = 0, start = 0;
  core.GetNumPoints(n);
  core.GetSampleRate(rate);
  core.GetNumSamples(samples);
  core.GetStartTime(start);
  const double p = std::fmin((std::fmax(time, start) - start) * (1.0 / rate), samples - 1);
  const int i0 = static_cast<int>(std::floor(p));
  const int i1 = static_cast<int>(std::ceil(p));
  const double f = p - i0;
  const auto read = [&](int sample) {
    std::vector<double> v(incoming.size());
    core.AddressData(sample, n);
    for (std::size_t j = 0; j < v.size(); j += 3) {
      double x, y, z;
      core.ReadDouble(x);
      core.ReadDouble(y);
      core.ReadDouble(z);
      const double scene[3] = {x, z, -y};
      for (int c = 0; c < 3; ++c) {
        v[j + c] =
            influence < 1.0 ? influence * scene[c] + (1.0 - influence) * incoming[j + c] : scene[c];
      }
    }
    return v;
  };
  if (f == 0.0) return read(i0);
  const auto y0 = read(i0 > 0 ? i0 - 1 : 0), y1 = read(i0), y2 = read(i1);
  const auto y3 = read(i1 + 1 < samples ? i1 + 1 : samples - 1);
  std::vector<double> out(incoming.size());
  for (std::size_t j = 0; j < out.size(); ++j) {
    switch (mode) {
      case 0:
        out[j] = LinearInterpolate(y1[j], y2[j], f);
        break;
      case 1:
        out[j] = CosineInterpolate(y1[j], y2[j], f);
        break;
      case 2:
        out[j] = CubicInterpolate(y0[j], y1[j], y2[j], y3[j], f);
        break;
      case 3:
        out[j] = HermiteInterpolate(y0[j], y1[j], y2[j], y3[j], f, 0.25, -0.5);
        break;
      default:
        out[j] = BezierInterpolate(y0[j], y1[j], y2[j], y3[j], f);
        break;
    }
  }
  return out;
}

TEST(RunsOfPoints, PlayBitForBitAsValueByValueReadsInEveryModeAndLoadOption) {
  // More points than one run of the four-sample curves, and reads well
  // above the size that goes straight from the file.
  const BigCache cache(40000, 5, 0);
  const int n = cache.numPoints();
  std::vector<double> incoming(3 * static_cast<std::size_t>(n));
  for (std::size_t j = 0; j < incoming.size(); ++j) incoming[j] = 0.5 * static_cast<double>(j % 11);
  for (int load : kLoadOptions) {
    for (int mode = 0; mode < 5; ++mode) {
      for (double time : {2.0, 2.375}) {
        for (double influence : {1.0, 0.3}) {
          PointCacheCore fast, plain;
          ASSERT_EQ(fast.OpenCache(cache.path(), load), 1);
          ASSERT_EQ(plain.OpenCache(cache.path(), load), 1);
          std::vector<double> got(incoming.size());
          SamplePositions(fast, time, 1.0, 0.0, influence, incoming.data(), got.data(), n, false,
                          mode, 0.25, -0.5);
          const std::vector<double> want = PlainPlayback(plain, time, mode, incoming, influence);
          EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
              << "load " << load << ", mode " << mode << ", time " << time << ", influence "
              << influence;
        }
      }
    }
  }
}

}  // namespace
