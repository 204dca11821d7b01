// What each load option keeps between calls, and that what it keeps always
// is the file the name leads to now, as it is now.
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

  // Sample count 9 and a first value of 42 tell the changed file apart. It
  // grows by a value too: a rewrite of the same size within the clock tick
  // of the last write looks like no change at all to the file system.
  void ChangeOnDisk() {
    Bytes samples, value;
    samples.Int(9);
    value.Float(42.0f);
    PatchFile(path, 28, samples);
    PatchFile(path, 32, value);
    PatchFile(path, ReadFile(path).size(), Bytes().Zeros(4));
  }

  static int Samples(const PointCacheCore& core) {
    int numSamples = -1;
    core.GetNumSamples(numSamples);
    return numSamples;
  }

  std::string path;
};

// Same name, same file: no new parse, so the reader stays where the last
// read left it.
TEST_F(PointCacheCoreLoadOption, AnUnchangedFileIsParsedOnce) {
  for (int option : {kStream, kFrame, kMemory}) {
    SCOPED_TRACE(option);
    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    EXPECT_EQ(core.IsReadingCache(), option != kMemory);
    EXPECT_EQ(ReadOne(core, 1, 2), Coordinate(1, 0, 0));
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    double next;
    core.ReadDouble(next);
    EXPECT_EQ(next, Coordinate(1, 0, 1));
  }
  // Between "stream" and "frame" the open file is kept too.
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(ReadOne(core, 1, 2), Coordinate(1, 0, 0));
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  double next;
  core.ReadDouble(next);
  EXPECT_EQ(next, Coordinate(1, 0, 1));
}

// A file rewritten in place or replaced by another since it was opened is
// opened and parsed anew by the next call with its name, whatever is held.
TEST_F(PointCacheCoreLoadOption, AChangedFileIsParsedAnewUnderEveryLoadOption) {
  for (int option : {kStream, kFrame, kMemory}) {
    for (bool replace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "load option " << option << (replace ? ", replaced" : ""));
      WriteCacheFile(path, 1, 2, 3);
      PointCacheCore core;
      ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
      EXPECT_EQ(ReadOne(core, 2, 2), Coordinate(2, 0, 0));
      if (replace) {
        WriteCacheFile(path, 1, 2, 5);  // re-recorded: a new file takes the name
      } else {
        ChangeOnDisk();
      }
      WaitForAnotherProgramsChange();
      ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
      EXPECT_EQ(Samples(core), replace ? 5 : 9);
      EXPECT_EQ(ReadOne(core, 0, 2), replace ? Coordinate(0, 0, 0) : 42.0f);
      EXPECT_EQ(core.IsReadingCache(), option != kMemory);
    }
  }
}

// "frame" closes the file after every evaluation and reopens it at the next:
// the header is read again when the file is not the one parsed last, and
// only then.
TEST_F(PointCacheCoreLoadOption, AFileReopenedUnderFrameIsParsedAnewWhenItChanged) {
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(ReadOne(core, 2, 2), Coordinate(2, 0, 0));
  ASSERT_EQ(core.Close(), 1);
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);  // unchanged
  EXPECT_EQ(Samples(core), 3);
  EXPECT_EQ(core.GetReadPos(), 0);
  EXPECT_EQ(ReadOne(core, 1, 2), Coordinate(1, 0, 0));
  ASSERT_EQ(core.Close(), 1);

  // The same core writing another file: the header it holds is the one it
  // wrote, so the unchanged file is parsed again.
  ASSERT_EQ(core.WriteCache(PathOf("b.pts").c_str(), 5, 0.0f, 1.0f, 7, pcformat::kPts), 1);
  ASSERT_EQ(core.Close(), 1);
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(core.GetPCType(), pcformat::kPc2);
  EXPECT_EQ(Samples(core), 3);
  ASSERT_EQ(core.Close(), 1);

  ChangeOnDisk();
  ASSERT_EQ(core.OpenCache(path.c_str(), kFrame), 1);
  EXPECT_EQ(Samples(core), 9);
  EXPECT_EQ(ReadOne(core, 0, 2), 42.0f);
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
