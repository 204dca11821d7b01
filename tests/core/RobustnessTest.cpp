// Files that are big, short or odd, and names that are too long.
#include "CacheTestSupport.h"

namespace {

using PointCacheCoreRobustness = CacheTest;

// A cache past 2 GiB, sparse so that it costs no disk: only the last sample
// holds data.
TEST_F(PointCacheCoreRobustness, ACacheOverTwoGibReadsCorrectly) {
  const int numPoints = 1000;
  const int numSamples = 200000;  // 2.4e9 bytes of samples
  const std::int64_t sampleSize = 12 * numPoints;
  const std::int64_t size = 32 + sampleSize * numSamples;
  const std::string path = PathOf("huge.pc2");
  WriteFile(path, Pc2Header(numPoints, 0.0f, 1.0f, numSamples));
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
  Bytes last;
  for (int p = 0; p < numPoints; ++p) {
    for (int c = 0; c < 3; ++c) last.Float(Coordinate(7, p, c));
  }
  PatchFile(path, size - sampleSize, last);

  for (int option : {pcformat::kLoadStream, pcformat::kLoadFrame}) {
    SCOPED_TRACE(option);
    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    EXPECT_EQ(core.GetFileSize(), size);
    core.AddressData(numSamples - 1, numPoints);
    EXPECT_EQ(core.GetReadPos(), sampleSize * (numSamples - 1));
    int wrong = 0;
    for (int p = 0; p < numPoints; ++p) {
      for (int c = 0; c < 3; ++c) {
        double value;
        core.ReadDouble(value);
        wrong += value != Coordinate(7, p, c);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ReadOne(core, numSamples, numPoints), 0.0);
  }
}

// A body cut short inside sample 1: what is there reads, the rest is 0.
TEST_F(PointCacheCoreRobustness, ATruncatedBodyReadsZeroPastItsEnd) {
  Bytes file = Pc2Header(2, 0.0f, 1.0f, 3);
  for (int s = 0; s < 2; ++s) {
    for (int p = 0; p < 2; ++p) {
      for (int c = 0; c < 3; ++c) file.Float(Coordinate(s, p, c));
    }
  }
  file.CutBy(10);  // sample 1 keeps point 0 and half a float
  const std::string path = PathOf("cut.pc2");
  WriteFile(path, file);

  for (int option : zrtest::kLoadOptions) {
    SCOPED_TRACE(option);
    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    core.AddressData(1, 2);
    const double expected[] = {
        Coordinate(1, 0, 0), Coordinate(1, 0, 1), Coordinate(1, 0, 2), 0, 0, 0};
    for (double e : expected) {
      double value = -1.0;
      EXPECT_EQ(core.ReadDouble(value), 1);
      EXPECT_EQ(value, e);
    }
    EXPECT_EQ(ReadOne(core, 2, 2), 0.0);
    // Of the three samples the header names, only sample 0 lies whole in the file.
    EXPECT_EQ(core.GetWholeSamples(), 1);
  }
}

TEST_F(PointCacheCoreRobustness, AFileShorterThanItsHeaderIsNoCache) {
  const std::string good = PathOf("good.pc2");
  WriteCacheFile(good, pcformat::kPc2, 2, 3);
  const Bytes pc2Header = Pc2Header(2, 0.0f, 1.0f, 3);
  const Bytes cases[] = {Bytes(), Bytes().Zeros(11), Bytes(pc2Header).CutBy(1)};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    const std::string path = PathOf("short");
    WriteFile(path, bytes);
    for (int option : zrtest::kLoadOptions) {
      PointCacheCore core;
      ASSERT_EQ(core.OpenCache(good.c_str(), option), 1);
      EXPECT_EQ(core.OpenCache(path.c_str(), option), -1);
      EXPECT_FALSE(core.IsReadingCache());
      EXPECT_EQ(ReadOne(core, 0, 2), 0.0);
      // The header still describes the file read before.
      EXPECT_EQ(core.GetPCType(), 1);
      EXPECT_EQ(core.GetFileSize(), 104);
    }
  }
}

TEST_F(PointCacheCoreRobustness, APtsHeaderAloneHoldsNoSamples) {
  Bytes file;
  file.Int(-100);
  file.Int(1);
  file.Int(0);
  const std::string path = PathOf("empty.pts");
  WriteFile(path, file);
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
  int numPoints = -1, numSamples = -1;
  core.GetNumPoints(numPoints);
  core.GetNumSamples(numSamples);
  EXPECT_EQ(numPoints, 0);
  EXPECT_EQ(numSamples, 0);
}

// Counts that no file could hold: reads stay inside the file.
TEST_F(PointCacheCoreRobustness, AHeaderThatLiesAboutItsSizeReadsWhatIsThere) {
  const std::pair<int, int> counts[] = {{-5, 3}, {3, -5}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& [numPoints, numSamples] : counts) {
    SCOPED_TRACE(testing::Message() << numPoints << " x " << numSamples);
    Bytes file = Pc2Header(numPoints, 0.0f, 1.0f, numSamples);
    file.Float(3.0f);
    const std::string path = PathOf("liar.pc2");
    WriteFile(path, file);
    for (int option : {pcformat::kLoadStream, pcformat::kLoadMemory}) {
      PointCacheCore core;
      ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
      const double first = ReadOne(core, 0, 1);
      EXPECT_EQ(first, numPoints > 0 && numSamples > 0 ? 3.0 : 0.0);
      EXPECT_EQ(ReadOne(core, 1, 1), 0.0);
    }
  }
}

TEST_F(PointCacheCoreRobustness, ADirectoryIsNoCache) {
  PointCacheCore core;
  for (int option : {pcformat::kLoadStream, pcformat::kLoadMemory})
    EXPECT_EQ(core.OpenCache(Dir().c_str(), option), -1);
}

#ifndef _WIN32
// Nothing to measure, so nothing to read; and opening it must not wait for a writer.
TEST_F(PointCacheCoreRobustness, AFifoIsNoCache) {
  const std::string fifo = scratch.MakeFifo("pipe");
  ASSERT_FALSE(fifo.empty());
  PointCacheCore core;
  for (int option : {pcformat::kLoadStream, pcformat::kLoadMemory})
    EXPECT_EQ(core.OpenCache(fifo.c_str(), option), -1);
}
#endif

// Names are held in kFileNameSize bytes, the system's own limit (4096 on
// Linux): 4095 and a terminator.
TEST_F(PointCacheCoreRobustness, ANameLongerThanTheSystemTakesIsRefused) {
  const std::string path = PathOf("a.pc2");
  WriteCacheFile(path, pcformat::kPc2, 2, 3);
  // The same file, spelled with as many "./" as it takes to reach a length.
  auto spelled = [&](std::size_t length) {
    std::string name = Dir() + "/";
    while (name.size() + 2 + 5 <= length) name += "./";
    name += std::string(length - name.size() - 5, '/') + "a.pc2";
    return name;
  };
  const std::size_t limit = PointCacheCore::kFileNameSize - 1;
#ifdef _WIN32
  // The system's long names are the Windows path tests' (tests/windows).
  const std::string longest = spelled(499);
#else
  EXPECT_EQ(limit, 4095u);
  const std::string longest = spelled(limit);
#endif
  const std::string tooLong = spelled(limit + 1);
  ASSERT_EQ(tooLong.size(), limit + 1);
  const std::string reason = "the file name is " + std::to_string(limit + 1) +
                             " bytes long, longer than the " + std::to_string(limit) +
                             " bytes this system takes";

  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(longest.c_str(), pcformat::kLoadStream), 1);
  EXPECT_EQ(core.OpenCache(longest.c_str(), pcformat::kLoadStream), 1);
  EXPECT_EQ(core.OpenCache(tooLong.c_str(), pcformat::kLoadStream), -1);
  EXPECT_FALSE(core.IsReadingCache());
  EXPECT_EQ(core.OpenCache(tooLong.c_str(), pcformat::kLoadMemory), -1);
  EXPECT_EQ(std::string(core.GetOpenReasonText()), reason);

  PointCacheCore writer;
  EXPECT_EQ(writer.WriteCache(tooLong.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), -1);
  EXPECT_EQ(std::string(writer.GetErrorText()), reason);
}

}  // namespace
