// MDD files through PointCacheCore: every read gives this machine's floats,
// bit for bit as a PC2 file of the same samples gives them, under every load
// option; the stored times are placed on frames at the reader's rate; a file
// cut short plays its whole samples.
#include <cmath>
#include <cstring>
#include <vector>

#include "CacheTestSupport.h"

namespace {

using zrtest::Sample;

class MddRead : public CacheTest {
 protected:
  // Distinct values that no byte order mix-up leaves alike; one of them a
  // NaN with a payload, which only a copy bit for bit keeps.
  static std::vector<Sample> Samples(int numSamples, int numPoints) {
    std::vector<Sample> samples(numSamples, Sample(3 * static_cast<std::size_t>(numPoints)));
    for (int s = 0; s < numSamples; ++s) {
      for (int p = 0; p < numPoints; ++p) {
        for (int c = 0; c < 3; ++c) samples[s][3 * p + c] = Coordinate(s, p, c) - 0.0625;
      }
    }
    return samples;
  }

  static std::vector<float> Seconds(int count, double fps) {
    std::vector<float> times;
    for (int k = 0; k < count; ++k) times.push_back(static_cast<float>((k + 1) / fps));
    return times;
  }
};

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Reads sample `s` every way a caller can and returns the bits of each read.
std::vector<std::uint32_t> ReadEveryWay(PointCacheCore& core, int s, int numPoints) {
  const int values = 3 * numPoints;
  std::vector<std::uint32_t> bits;
  core.AddressData(s, numPoints);
  for (int i = 0; i < values; ++i) {
    double d;
    core.ReadDouble(d);
    bits.push_back(Bits(static_cast<float>(d)));
  }
  core.AddressPoint(s, numPoints, numPoints / 2);
  for (int i = 0; i < 3; ++i) {
    float f;
    core.ReadFloat(f);
    bits.push_back(Bits(f));
  }
  std::vector<float> run(static_cast<std::size_t>(values));
  core.AddressPoint(s, numPoints, 0);
  core.ReadFloats(run.data(), values);
  for (const float f : run) bits.push_back(Bits(f));
  core.AddressPoint(s, numPoints, 0);
  if (const float* inPlace = core.ReadInPlace(values)) {
    for (int i = 0; i < values; ++i) bits.push_back(Bits(inPlace[i]));
  } else {
    EXPECT_TRUE(core.PrepareScratch(static_cast<std::size_t>(values), 1));
    core.AddressPoint(s, numPoints, 0);
    const float* scratch = core.ReadIntoScratch(values);
    for (int i = 0; i < values; ++i) bits.push_back(Bits(scratch[i]));
  }
  return bits;
}

TEST_F(MddRead, EveryReadGivesTheFloatsOfAPc2OfTheSameSamples) {
  const struct {
    const char* name;
    int samples;
    int points;
  } shapes[] = {
      {"small", 3, 2},
      {"samples past the first block", 3, 3000},
      {"times past the first read", 2000, 1},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<Sample> samples = Samples(shape.samples, shape.points);
    samples[shape.samples - 1][1] = std::nan("0x12345");
    const std::string mdd = PathOf("a.mdd");
    const std::string pc2 = PathOf("a.pc2");
    WriteFile(mdd, zrtest::MddFile(shape.points, Seconds(shape.samples, 25), samples));
    WriteFile(pc2, zrtest::Pc2File(shape.points, 1, 1, samples));
    for (int option : zrtest::kLoadOptions) {
      SCOPED_TRACE(zrtest::LoadOptionName(option));
      PointCacheCore reader, twin;
      ASSERT_EQ(reader.OpenCache(mdd.c_str(), option), 1) << reader.GetOpenReasonText();
      ASSERT_EQ(twin.OpenCache(pc2.c_str(), option), 1);
      EXPECT_EQ(reader.GetPCType(), pcformat::kMdd);
      EXPECT_EQ(reader.GetOpenReason(), OpenReason::kNone);
      EXPECT_EQ(reader.GetHeaderSize(), 8 + 4 * shape.samples);
      int points = 0, count = 0;
      double start = 0, step = 0;
      reader.GetNumPoints(points);
      reader.GetNumSamples(count);
      reader.GetStartTime(start);
      reader.GetSampleRate(step);
      EXPECT_EQ(points, shape.points);
      EXPECT_EQ(count, shape.samples);
      EXPECT_EQ(start, 1.0);  // the first time, 0.04 s, at 25 frames per second
      EXPECT_EQ(step, 1.0);
      EXPECT_TRUE(reader.HasEvenTimes());
      EXPECT_EQ(reader.GetWholeSamples(), shape.samples);
      for (int s : {shape.samples - 1, 0, shape.samples / 2}) {
        EXPECT_EQ(ReadEveryWay(reader, s, shape.points), ReadEveryWay(twin, s, shape.points))
            << "sample " << s;
      }
      // Past the last sample, values read as 0 as ever.
      reader.AddressData(shape.samples, shape.points);
      double past = -1;
      reader.ReadDouble(past);
      EXPECT_EQ(past, 0.0);
      if (option == pcformat::kLoadFrame) {
        EXPECT_EQ(reader.Close(), 1);
      }
    }
  }
}

// Times become frames at the reader's rate; a new rate places the file held
// again at the next OpenCache.
TEST_F(MddRead, TimesBecomeFramesAtTheReadersRate) {
  const std::string path = PathOf("walk.mdd");
  for (int option : zrtest::kLoadOptions) {
    SCOPED_TRACE(zrtest::LoadOptionName(option));
    WriteFile(path, zrtest::MddFile(1, Seconds(4, 24), Samples(4, 1)));
    PointCacheCore reader;
    EXPECT_EQ(reader.GetFrameRate(), pcformat::kDefaultFramesPerSecond);
    ASSERT_EQ(reader.OpenCache(path.c_str(), option), 1);
    double start = 0, step = 0;
    reader.GetStartTime(start);
    reader.GetSampleRate(step);
    EXPECT_EQ(start, static_cast<float>(static_cast<float>(1 / 24.0) * 25.0));
    EXPECT_NEAR(step, 25 / 24.0, 1e-6);

    reader.SetFrameRate(24);
    reader.GetStartTime(start);
    EXPECT_NE(start, 1.0);  // from the next OpenCache on
    ASSERT_EQ(reader.OpenCache(path.c_str(), option), 1);
    reader.GetStartTime(start);
    reader.GetSampleRate(step);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(step, 1.0);
    EXPECT_EQ(ReadOne(reader, 3, 1), Coordinate(3, 0, 0) - 0.0625);

    reader.SetFrameRate(48);
    ASSERT_EQ(reader.OpenCache(path.c_str(), option), 1);
    reader.GetStartTime(start);
    reader.GetSampleRate(step);
    EXPECT_EQ(start, 2.0);
    EXPECT_EQ(step, 2.0);
  }
}

// Times off an even step play along the line from the first to the last,
// and the reader says which sample is off and where the step put it.
TEST_F(MddRead, UnevenTimesPlayFromTheFirstTimeToTheLast) {
  const std::string path = PathOf("gap.mdd");
  WriteFile(path, zrtest::MddFile(1, {0, 0.04f, 0.12f}, Samples(3, 1)));
  for (int option : zrtest::kLoadOptions) {
    PointCacheCore reader;
    ASSERT_EQ(reader.OpenCache(path.c_str(), option), 1);
    EXPECT_FALSE(reader.HasEvenTimes());
    double start = -1, step = -1;
    reader.GetStartTime(start);
    reader.GetSampleRate(step);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(step, 1.5);
    const pcformat::SampleSpacing& spacing = reader.GetSampleSpacing();
    EXPECT_EQ(spacing.firstIrregular, 2);
    EXPECT_NEAR(spacing.irregularFrame, 3.0, 1e-6);
    EXPECT_NEAR(spacing.expectedFrame, 2.0, 1e-6);
    EXPECT_EQ(spacing.firstNotRising, -1);
  }
  // Every other file is evenly spaced.
  const std::string pc2 = PathOf("even.pc2");
  WriteCacheFile(pc2, pcformat::kPc2, 1, 3);
  PointCacheCore reader;
  ASSERT_EQ(reader.OpenCache(pc2.c_str(), pcformat::kLoadStream), 1);
  EXPECT_TRUE(reader.HasEvenTimes());
  EXPECT_EQ(reader.GetSampleSpacing().firstIrregular, -1);
}

// Cut short, an MDD file named so is still one: it plays the samples it
// holds whole, as a PC2 file cut short does. Cut inside its times, it has no
// header to play.
TEST_F(MddRead, ACutShortFilePlaysItsWholeSamples) {
  const Bytes whole = zrtest::MddFile(2, Seconds(3, 25), Samples(3, 2));
  const std::string cut = PathOf("cut.mdd");
  WriteFile(cut, Bytes(whole).CutBy(30));
  const std::string unnamed = PathOf("cut.cache");
  WriteFile(unnamed, Bytes(whole).CutBy(30));
  const std::string times = PathOf("times.mdd");
  WriteFile(times, Bytes(whole).CutTo(15));
  for (int option : zrtest::kLoadOptions) {
    SCOPED_TRACE(zrtest::LoadOptionName(option));
    PointCacheCore reader;
    ASSERT_EQ(reader.OpenCache(cut.c_str(), option), 1);
    EXPECT_EQ(reader.GetOpenReason(), OpenReason::kBodyCutShort);
    EXPECT_STREQ(reader.GetOpenReasonText(),
                 "cut short: 62 bytes where the header implies 92, 1 of 3 samples whole");
    EXPECT_EQ(reader.GetWholeSamples(), 1);
    EXPECT_EQ(ReadOne(reader, 1, 2), Coordinate(1, 0, 0) - 0.0625);

    EXPECT_EQ(reader.OpenCache(unnamed.c_str(), option), -1);
    EXPECT_EQ(reader.GetOpenReason(), OpenReason::kNotACache);

    EXPECT_EQ(reader.OpenCache(times.c_str(), option), -1);
    EXPECT_EQ(reader.GetOpenReason(), OpenReason::kShorterThanHeader);
    EXPECT_STREQ(reader.GetOpenReasonText(),
                 "too short for a header: 15 bytes, an MDD header of 3 times takes 20");
  }
}

// Loaded whole, an MDD file is turned once, and readers of it share that
// copy.
TEST_F(MddRead, ReadersInMemoryShareOneTurnedCopy) {
  const std::string path = PathOf("a.mdd");
  WriteFile(path, zrtest::MddFile(2, Seconds(3, 25), Samples(3, 2)));
  {
    PointCacheCore first, second;
    ASSERT_EQ(first.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
    ASSERT_EQ(second.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
    EXPECT_EQ(LoadedFileHold::CountCopies(), 1);
    first.AddressPoint(2, 2, 1);
    second.AddressPoint(2, 2, 1);
    const float* a = first.ReadInPlace(3);
    const float* b = second.ReadInPlace(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[2], static_cast<float>(Coordinate(2, 1, 2) - 0.0625));
  }
  EXPECT_EQ(LoadedFileHold::CountCopies(), 0);
}

}  // namespace
