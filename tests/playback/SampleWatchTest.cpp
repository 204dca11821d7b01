// What the sampling kernel learns of a cache's samples as it reads them: the
// samples it found finite are spared the next look, a sample with a value
// that is not finite is looked at every time, and a file parsed anew is
// looked at afresh.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheSampling.h"
#include "PointCacheCore.h"
#include "PointCacheFormat.h"
#include "SampleWatch.h"
#include "Scratch.h"

namespace {

using zrtest::Sample;

// Three samples of two points; sample 1 holds a NaN at point 1.
std::vector<Sample> Samples(bool holed) {
  std::vector<Sample> samples = {
      {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
  if (holed) samples[1][4] = std::numeric_limits<double>::quiet_NaN();
  return samples;
}

TEST(SampleWatch, SparesSamplesFoundFiniteUntilTheFileIsParsedAgain) {
  zrtest::Scratch scratch;
  const std::string path = scratch.Write("c.pc2", zrtest::Pc2File(2, 0, 1, Samples(true)));
  PointCacheCore cache;
  ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
  SampleWatch watch;
  const std::vector<double> incoming(6, -1.0);
  std::vector<double> out(6);
  const auto read = [&](int sample) {
    watch.Begin(cache);
    ReadSample(cache, sample, true, 1.0, 2, incoming.data(), out.data(), &watch);
  };

  read(0);
  EXPECT_TRUE(watch.KnownFinite(0));
  EXPECT_FALSE(watch.Found().Found());
  for (int again = 0; again < 2; ++again) {
    read(1);
    EXPECT_FALSE(watch.KnownFinite(1));
    EXPECT_EQ(watch.Found().sample, 1);
    EXPECT_EQ(watch.Found().point, 1);
    EXPECT_EQ(out, (std::vector<double>{7, 8, 9, -1, -1, -1}));
  }
  SamplePlace between;
  ASSERT_TRUE(PlaceTime(0.5, 1, 0, 0, 1, 3, between));
  watch.Begin(cache);
  SampleBetween(cache, between, 2, incoming.data(), out.data(), true, 1.0, kInterpolateLinear, 0, 0,
                &watch);
  EXPECT_EQ(watch.Found().sample, 1);
  EXPECT_EQ(out[3], -1.0);

  // The same name, rewritten without the hole: parsed anew, and known anew.
  zrtest::WriteFile(path, zrtest::Pc2File(2, 0, 1, Samples(false)));
  cache.Close();
  cache.DeleteBuffer();
  ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
  read(2);
  EXPECT_FALSE(watch.KnownFinite(0));
  EXPECT_TRUE(watch.KnownFinite(2));
  read(1);
  EXPECT_FALSE(watch.Found().Found());
  EXPECT_TRUE(watch.KnownFinite(1));
  EXPECT_EQ(out, (std::vector<double>{7, 8, 9, 10, 11, 12}));
}

}  // namespace
