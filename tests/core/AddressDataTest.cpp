// Random access by sample, in the file and in the loaded buffer.
#include <climits>

#include "CacheTestSupport.h"

namespace {

// Each float of the body holds its own byte offset in the file, so a read
// tells where it came from.
Bytes OffsetTaggedFile(int type, int numPoints, int numSamples) {
  Bytes file = type == pcformat::kPc2 ? Pc2Header(numPoints, 0.0f, 1.0f, numSamples) : Bytes();
  if (type == 0) {
    file.Int(-100);
    file.Int(1);
    file.Int(numSamples);
  }
  const std::size_t values = static_cast<std::size_t>(numPoints) * numSamples * 3;
  for (std::size_t i = 0; i < values; ++i) file.Float(static_cast<float>(file.size()));
  if (type == 0) {
    for (int s = 0; s < numSamples; ++s) file.Int(numPoints);
  }
  return file;
}

struct Access {
  int type;
  int option;
};

class PointCacheCoreAddress : public CacheTest, public ::testing::WithParamInterface<Access> {};

TEST_P(PointCacheCoreAddress, SampleTwoOfFivePointsLiesWhereTheLayoutSays) {
  const auto [type, option] = GetParam();
  const std::string path = PathOf("tagged");
  WriteFile(path, OffsetTaggedFile(type, 5, 3));
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);

  EXPECT_EQ(core.AddressData(2, 5), 1);
  EXPECT_EQ(core.GetReadPos(), 120);
  double value;
  core.ReadDouble(value);
  EXPECT_EQ(value, type == pcformat::kPc2 ? 152.0 : 132.0);
  core.ReadDouble(value);
  EXPECT_EQ(value, type == pcformat::kPc2 ? 156.0 : 136.0);
  EXPECT_EQ(core.GetReadPos(), 128);
}

TEST_P(PointCacheCoreAddress, OutsideTheSamplesReadsZero) {
  const auto [type, option] = GetParam();
  const std::string path = PathOf("tagged");
  WriteFile(path, OffsetTaggedFile(type, 5, 3));
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);

  // Past the last sample (over the PTS trailer), before the first, and an
  // address no 32-bit product could hold.
  const std::pair<int, int> addresses[] = {{3, 5}, {-1, 5}, {2, -5}, {INT_MAX, INT_MAX}};
  for (const auto& [sample, points] : addresses) {
    SCOPED_TRACE(testing::Message() << sample << "," << points);
    EXPECT_EQ(ReadOne(core, sample, points), 0.0);
    int raw = -1;
    EXPECT_EQ(core.ReadInt(raw), 1);
    EXPECT_EQ(raw, 0);
  }
  // And the reader still works afterwards.
  EXPECT_EQ(ReadOne(core, 0, 5), type == pcformat::kPc2 ? 32.0 : 12.0);
}

// Samples larger than one read block, visited out of order.
TEST_P(PointCacheCoreAddress, SamplesSpanningSeveralBlocksReadWhole) {
  const auto [type, option] = GetParam();
  const int numPoints = 7000;  // 84000 bytes a sample
  const std::string path = PathOf("big");
  WriteCacheFile(path, type, numPoints, 4);
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
  for (int s : {3, 0, 2, 1, 1}) {
    core.AddressData(s, numPoints);
    int wrong = 0;
    for (int p = 0; p < numPoints; ++p) {
      for (int c = 0; c < 3; ++c) {
        float value;
        core.ReadFloat(value);
        wrong += value != Coordinate(s, p, c);
      }
    }
    EXPECT_EQ(wrong, 0) << "sample " << s;
  }
}

const Access kAccesses[] = {
    {pcformat::kPc2, pcformat::kLoadStream}, {pcformat::kPc2, pcformat::kLoadFrame},
    {pcformat::kPc2, pcformat::kLoadMemory}, {pcformat::kPts, pcformat::kLoadStream},
    {pcformat::kPts, pcformat::kLoadFrame},  {pcformat::kPts, pcformat::kLoadMemory}};

std::string AccessName(const ::testing::TestParamInfo<Access>& param) {
  return std::string(param.param.type == pcformat::kPc2 ? "pc2_" : "pts_") +
         zrtest::LoadOptionName(param.param.option);
}

INSTANTIATE_TEST_SUITE_P(Accesses, PointCacheCoreAddress, ::testing::ValuesIn(kAccesses),
                         AccessName);

}  // namespace
