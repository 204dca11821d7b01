// Readers that share a scratch read into that one memory, in turns, and
// read the same values as with a scratch each; one given back its own reads
// outside the shared one again.
#include <vector>

#include "CacheTestSupport.h"

namespace {

bool Within(const ReadScratch& scratch, const float* values, int count) {
  const auto* begin = reinterpret_cast<const unsigned char*>(values);
  const auto* end = reinterpret_cast<const unsigned char*>(values + count);
  return begin >= scratch.Start() && end <= scratch.Start() + scratch.Size();
}

class SharedScratch : public CacheTest {};

TEST_F(SharedScratch, ReadersInTurnsReadTheirOwnValuesIntoOneMemory) {
  // Samples larger than the reader's block, so that values come from the
  // files themselves; of two sizes, so that the scratch grows for the second.
  const int points[2] = {6000, 20000};
  const int samples = 3;
  PointCacheCore readers[2];
  ReadScratch shared;
  for (int r = 0; r < 2; ++r) {
    const std::string path = PathOf("cache" + std::to_string(r) + ".pc2");
    WriteCacheFile(path, pcformat::kPc2, points[r], samples);
    ASSERT_EQ(readers[r].OpenCache(path.c_str(), pcformat::kLoadStream), 1);
    readers[r].ShareScratch(&shared);
  }
  for (int round = 0; round < 2 * samples; ++round) {
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", reader " << r);
      PointCacheCore& core = readers[r];
      const int sample = (round + r) % samples;
      const int count = 3 * points[r];
      core.AddressPoint(sample, points[r], 0);
      ASSERT_TRUE(core.PrepareScratch(static_cast<std::size_t>(count), 1));
      const float* values = core.ReadIntoScratch(count);
      ASSERT_NE(values, nullptr);
      EXPECT_TRUE(Within(shared, values, count));
      for (int p = 0; p < points[r]; p += 997) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(values[3 * p + c], Coordinate(sample, p, c));
      }
    }
  }

  // Its own again: nothing is read before it prepares, then outside the
  // shared memory, the same values.
  PointCacheCore& core = readers[0];
  core.ShareScratch(nullptr);
  const int count = 3 * points[0];
  core.AddressPoint(1, points[0], 0);
  EXPECT_EQ(core.ReadIntoScratch(count), nullptr);
  ASSERT_TRUE(core.PrepareScratch(static_cast<std::size_t>(count), 1));
  const float* values = core.ReadIntoScratch(count);
  ASSERT_NE(values, nullptr);
  EXPECT_FALSE(Within(shared, values, count));
  EXPECT_EQ(values[3 * 5 + 2], Coordinate(1, 5, 2));
}

}  // namespace
