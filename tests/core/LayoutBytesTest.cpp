// The bytes of both layouts, checked against hand-written files.
#include <limits>

#include "CacheTestSupport.h"

namespace {

// Checks the two file layouts byte for byte: a small cache is written through the core, compared
// with headers and trailers typed in by hand, then read back under the load options. The layout
// tests run once per entry of the example table, and both layouts share the body built here, so
// only header, trailer and offsets differ. The remaining tests cover single header fields, a
// damaged magic, the steps PTS can hold, and queries made before a file is open.
Bytes ExampleBody() {
  Bytes body;
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 2; ++p) {
      for (int c = 0; c < 3; ++c) body.Float(Coordinate(s, p, c));
    }
  }
  return body;
}

// The body is left out because it is the same in both layouts; a whole file is header, body,
// trailer in that order.
struct Layout {
  const char* name;
  int type;
  Bytes header;
  Bytes trailer;
  // Byte offset of the first float of sample 2. A sample is 2 points * 3 floats * 4 bytes = 24
  // bytes, so it is 32 + 48 = 80 after the PC2 header and 12 + 48 = 60 after the PTS one.
  std::size_t sample2At;
};

class PointCacheCoreLayoutBytes : public CacheTest, public ::testing::WithParamInterface<Layout> {};

// Two points, three samples, first frame 1, one frame per sample.
const Layout kExamples[] = {
    {"pc2", 1, Bytes::Of({0x50, 0x4F, 0x49, 0x4E, 0x54, 0x43, 0x41, 0x43, 0x48, 0x45, 0x32,
                          0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x03, 0x00, 0x00, 0x00}),
     Bytes(), 80},
    {"pts", 0, Bytes::Of({0x9C, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}),
     Bytes::Of({0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0}), 60},
};

TEST_P(PointCacheCoreLayoutBytes, WorkedExampleComesOutExactly) {
  const Layout& layout = GetParam();
  const std::string path = PathOf("example");
  WriteCacheFile(path, layout.type, 2, 3);

  // Comparing whole files also catches a missing trailer or stray bytes at the end.
  EXPECT_EQ(ReadFile(path), layout.header + ExampleBody() + layout.trailer);
  EXPECT_EQ(ReadFile(path).FloatAt(layout.sample2At), Coordinate(2, 0, 0));
}

TEST_P(PointCacheCoreLayoutBytes, WorkedExampleReadsBack) {
  const Layout& layout = GetParam();
  const std::string path = PathOf("example");
  WriteCacheFile(path, layout.type, 2, 3);

  for (int option : zrtest::kLoadOptions) {
    SCOPED_TRACE(option);
    PointCacheCore reader;
    ASSERT_EQ(reader.OpenCache(path.c_str(), option), 1);
    EXPECT_EQ(reader.GetPCType(), layout.type);
    int numPoints = 0, numSamples = 0, version = 0;
    // Starting at -1 shows that the 0.0 expected for a PTS start frame was really written by the
    // getter.
    double startFrame = -1.0, step = -1.0;
    reader.GetVersion(version);
    reader.GetNumPoints(numPoints);
    EXPECT_EQ(reader.GetNumSamples(numSamples), 1);
    EXPECT_EQ(reader.GetStartTime(startFrame), 1);
    EXPECT_EQ(reader.GetSampleRate(step), 1);
    // For PTS the version is the file's first integer, -100, stored as 9C FF FF FF.
    EXPECT_EQ(version, layout.type == 1 ? 1 : -100);
    EXPECT_EQ(numPoints, 2);
    EXPECT_EQ(numSamples, 3);
    EXPECT_EQ(reader.GetWholeSamples(), 3);               // the trailer is no sample
    EXPECT_EQ(startFrame, layout.type == 1 ? 1.0 : 0.0);  // PTS stores no start frame
    EXPECT_EQ(step, 1.0);
    // The body takes 3 * 24 = 72 bytes: 32 + 72 = 104 for PC2, 12 + 72 + 12 = 96 for PTS with its
    // trailer.
    EXPECT_EQ(reader.GetFileSize(), layout.type == 1 ? 104 : 96);

    // Out of file order, so each sample depends on AddressData and not on where the last read
    // stopped.
    for (int s : {2, 0, 1}) {
      reader.AddressData(s, numPoints);
      for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 3; ++c) {
          double value;
          EXPECT_EQ(reader.ReadDouble(value), 1);
          EXPECT_EQ(value, Coordinate(s, p, c)) << "sample " << s << " point " << p;
        }
      }
    }
  }
}

TEST_P(PointCacheCoreLayoutBytes, ZeroSamplesIsTheHeaderAlone) {
  const Layout& layout = GetParam();
  const std::string path = PathOf("empty");
  WriteCacheFile(path, layout.type, 2, 0);
  EXPECT_EQ(ReadFile(path).size(), layout.type == 1 ? 32u : 12u);

  PointCacheCore reader;
  ASSERT_EQ(reader.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
  int numPoints = -1, numSamples = -1;
  reader.GetNumPoints(numPoints);
  reader.GetNumSamples(numSamples);
  EXPECT_EQ(numSamples, 0);
  // A PTS file without samples has no trailer: its last value is numSamples.
  EXPECT_EQ(numPoints, layout.type == 1 ? 2 : 0);
  // With no samples even sample 0 lies past the end, and the read still succeeds with zero.
  EXPECT_EQ(ReadOne(reader, 0, 2), 0.0);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
std::string LayoutName(const ::testing::TestParamInfo<Layout>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PointCacheCoreLayoutBytes, ::testing::ValuesIn(kExamples),
                         LayoutName);

using PointCacheCoreLayout = CacheTest;

// Eleven letters of the magic are no magic: such a file is no cache of any
// layout, and the reader says so rather than read it as another layout.
TEST_F(PointCacheCoreLayout, MagicWithANonZeroTwelfthByteIsNoCache) {
  Bytes file = Pc2Header(2, 1.0f, 1.0f, 3);
  // Swaps only the zero byte at index 11; the length and the other header fields stay valid, so
  // nothing else can cause the refusal.
  file = Bytes(file.str().substr(0, 11) + "!" + file.str().substr(12));
  const std::string path = PathOf("almost.pc2");
  WriteFile(path, file);

  for (int option : zrtest::kLoadOptions) {
    PointCacheCore reader;
    EXPECT_EQ(reader.OpenCache(path.c_str(), option), -1);
    EXPECT_EQ(reader.GetOpenReason(), OpenReason::kNotACache);
    EXPECT_NE(std::string(reader.GetOpenReasonText()).find("twelfth byte"), std::string::npos)
        << reader.GetOpenReasonText();
    EXPECT_EQ(reader.GetHeader(), nullptr);
  }
}

TEST_F(PointCacheCoreLayout, Pc2StoresTheStepAsFloat) {
  const std::string path = PathOf("step.pc2");
  WriteCacheFile(path, pcformat::kPc2, 1, 1, 10.0f, 1.5f);
  // The step follows 12 bytes of magic and three 4-byte fields. 1.5 would lose its half if stored
  // as an integer.
  EXPECT_EQ(ReadFile(path).FloatAt(24), 1.5f);
}

// PTS keeps whole frames per sample: the reader sees what the writer stored,
// and PtsHoldsStep says which steps come back as they were written.
TEST_F(PointCacheCoreLayout, PtsRateReadsBackAsFramesPerSample) {
  // The fraction is cut off on writing, so 1.5 is stored as 1 and 0.5 as 0. A negative rate stays
  // in the file as -3, but GetSampleRate gives 0 for it while GetStoredPtsRate gives the raw -3.
  const struct {
    float step;
    std::int32_t stored;
    double readBack;
  } cases[] = {{1.0f, 1, 1.0}, {2.0f, 2, 2.0}, {1.5f, 1, 1.0}, {0.5f, 0, 0.0}, {-3.0f, -3, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string path = PathOf("rate.pts");
    WriteCacheFile(path, pcformat::kPts, 1, 1, 10.0f, c.step);
    EXPECT_EQ(ReadFile(path).IntAt(4), c.stored);

    PointCacheCore reader;
    ASSERT_EQ(reader.OpenCache(path.c_str(), pcformat::kLoadFrame), 1);
    double step = -1.0, startFrame = -1.0;
    reader.GetSampleRate(step);
    reader.GetStartTime(startFrame);
    EXPECT_EQ(step, c.readBack);
    EXPECT_EQ(startFrame, 0.0);
    EXPECT_EQ(reader.GetStoredPtsRate(), c.stored);
    EXPECT_EQ(pcformat::PtsHoldsStep(c.step), c.readBack == c.step);
  }
}

TEST(PointCacheFormat, PtsHoldsWholeStepsOfAtLeastOneFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The step is a double because a float cannot tell 2147483647, the largest 32-bit integer, from
  // 2147483648, the first step too large to hold.
  const struct {
    double step;
    bool held;
  } cases[] = {{1, true},    {2, true},  {2147483647.0, true}, {2147483648.0, false}, {0.5, false},
               {1.5, false}, {0, false}, {-1, false},          {inf, false},          {nan, false}};
  for (const auto& c : cases) EXPECT_EQ(pcformat::PtsHoldsStep(c.step), c.held) << c.step;
}

TEST_F(PointCacheCoreLayout, QueriesWithoutAHeaderLeaveTheirArgument) {
  PointCacheCore core;
  // The 7s are markers: a getter that fails must return 0 and leave them as they are.
  double value = 7.0;
  int count = 7;
  EXPECT_EQ(core.GetStartTime(value), 0);
  EXPECT_EQ(core.GetSampleRate(value), 0);
  EXPECT_EQ(core.GetNumSamples(count), 0);
  EXPECT_EQ(value, 7.0);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(core.GetHeader(), nullptr);
}

}  // namespace
