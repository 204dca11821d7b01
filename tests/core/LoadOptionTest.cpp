// What each load option keeps between calls, seen through a file that is
// changed in place on disk between them.
#include "CacheTestSupport.h"

namespace {

constexpr int kStream = pcformat::kLoadStream;
constexpr int kFrame = pcformat::kLoadFrame;
constexpr int kMemory = pcformat::kLoadMemory;

class PointCacheCoreLoadOption : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    path = PathOf("a.pc2");
    WriteCacheFile(path, pcformat::kPc2, 2, 3);
  }

  // Sample count 9 and a first value of 42 tell the changed file apart.
  void ChangeOnDisk() {
    Bytes samples, value;
    samples.Int(9);
    value.Float(42.0f);
    PatchFile(path, 28, samples);
    PatchFile(path, 32, value);
  }

  static int Samples(const PointCacheCore& core) {
    int numSamples = -1;
    core.GetNumSamples(numSamples);
    return numSamples;
  }

  std::string path;
};

TEST_F(PointCacheCoreLoadOption, StreamParsesOnceAndKeepsItsPosition) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(ReadOne(core, 1, 2), Coordinate(1, 0, 0));
  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(Samples(core), 3);
  double next;
  core.ReadDouble(next);
  EXPECT_EQ(next, Coordinate(1, 0, 1));
  // Changing to "frame" keeps the open file too.
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(Samples(core), 3);
}

TEST_F(PointCacheCoreLoadOption, FrameSeesAChangedFileAfterClose) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(Samples(core), 3);
  EXPECT_EQ(core.Close(), 1);
  EXPECT_FALSE(core.IsReadingCache());
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(Samples(core), 9);
  EXPECT_EQ(ReadOne(core, 0, 2), 42.0);
}

TEST_F(PointCacheCoreLoadOption, MemoryServesFromItsBuffer) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kMemory), 1);
  EXPECT_FALSE(core.IsReadingCache());
  EXPECT_EQ(core.Close(), 0);
  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kMemory), 1);
  EXPECT_EQ(Samples(core), 3);
  EXPECT_EQ(ReadOne(core, 0, 2), Coordinate(0, 0, 0));
  EXPECT_EQ(ReadOne(core, 2, 2), Coordinate(2, 0, 0));
}

TEST_F(PointCacheCoreLoadOption, SwitchingBetweenMemoryAndFileReloads) {
  for (const auto& [from, to] : {std::pair{kMemory, kStream}, std::pair{kStream, kMemory}}) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    WriteCacheFile(path, pcformat::kPc2, 2, 3);
    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(path.c_str(), from), 1);
    ChangeOnDisk();
    ASSERT_EQ(core.OpenCache(path.c_str(), to), 1);
    EXPECT_EQ(core.IsReadingCache(), to != kMemory);
    EXPECT_EQ(Samples(core), 9);
    EXPECT_EQ(ReadOne(core, 0, 2), 42.0);
  }
}

TEST_F(PointCacheCoreLoadOption, ANewNameReleasesWhatWasHeld) {
  const std::string other = PathOf("b.pts");
  WriteCacheFile(other, pcformat::kPts, 1, 4);
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kMemory), 1);
  ASSERT_EQ(core.OpenCache(other.c_str(), kStream), 1);
  EXPECT_EQ(Samples(core), 4);
  EXPECT_EQ(ReadOne(core, 3, 1), Coordinate(3, 0, 0));

  // A new name that cannot be opened still lets go of the old file.
  EXPECT_EQ(core.OpenCache(PathOf("missing").c_str(), kStream), -1);
  EXPECT_FALSE(core.IsReadingCache());
  EXPECT_EQ(ReadOne(core, 0, 1), 0.0);
  EXPECT_EQ(Samples(core), 4);  // the header still describes the last file parsed
}

TEST_F(PointCacheCoreLoadOption, AMissingFileIsTriedAgainOnTheNextCall) {
  const std::string later = PathOf("later.pc2");
  PointCacheCore core;
  EXPECT_EQ(core.OpenCache(later.c_str(), kStream), -1);
  WriteCacheFile(later, pcformat::kPc2, 2, 5);
  ASSERT_EQ(core.OpenCache(later.c_str(), kStream), 1);
  EXPECT_EQ(Samples(core), 5);
}

TEST_F(PointCacheCoreLoadOption, AnEmptyNameKeepsTheOpenFileButForgetsItsName) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(core.OpenCache("", kStream), -1);
  EXPECT_TRUE(core.IsReadingCache());
  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(Samples(core), 9);
}

TEST_F(PointCacheCoreLoadOption, DeleteBufferDropsTheLoadedFile) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kMemory), 1);
  core.AddressData(1, 2);
  core.DeleteBuffer();
  EXPECT_EQ(core.GetReadPos(), 24);
  double value = -1.0;
  core.ReadDouble(value);
  EXPECT_EQ(value, 0.0);
  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kMemory), 1);
  EXPECT_EQ(Samples(core), 9);
}

}  // namespace
