// The writer: its return codes, the PTS trailer, and replacing a file only
// once the new one is complete.
#include <vector>

#include "CacheTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

using PointCacheCoreWriter = CacheTest;

TEST_F(PointCacheCoreWriter, WriteCacheWhileWritingKeepsTheFirstFile) {
  const std::string first = PathOf("first.pc2");
  const std::string second = PathOf("second.pc2");
  PointCacheCore writer;
  ASSERT_EQ(writer.WriteCache(first.c_str(), 1, 1.0f, 1.0f, 1, pcformat::kPc2), 1);
  EXPECT_EQ(writer.WriteCache(second.c_str(), 9, 5.0f, 2.0f, 9, pcformat::kPts), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(writer.Write(static_cast<double>(Coordinate(0, 0, c))), 1);
  ASSERT_EQ(writer.Close(), 1);

  Bytes expected = Pc2Header(1, 1.0f, 1.0f, 1);
  for (int c = 0; c < 3; ++c) expected.Float(Coordinate(0, 0, c));
  EXPECT_EQ(ReadFile(first), expected);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(scratch.Entries(), 1u);
}

TEST_F(PointCacheCoreWriter, PtsTrailerIsWrittenEvenIfSamplesAreMissing) {
  const std::string path = PathOf("short.pts");
  PointCacheCore writer;
  ASSERT_EQ(writer.WriteCache(path.c_str(), 2, 10.0f, 1.0f, 3, pcformat::kPts), 1);
  for (int i = 0; i < 6; ++i) writer.Write(0.5);  // one sample of the three
  ASSERT_EQ(writer.Close(), 1);
  EXPECT_EQ(writer.Close(), 0);

  Bytes expected = Bytes::Of({0x9C, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 3, 0, 0, 0});
  for (int i = 0; i < 6; ++i) expected.Float(0.5f);
  for (int i = 0; i < 3; ++i) expected.Int(2);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(PointCacheCoreWriter, WritesOfEachTypeAndWithoutAWriter) {
  const std::string path = PathOf("raw");
  PointCacheCore writer;
  EXPECT_EQ(writer.Write(1.0), 0);
  EXPECT_EQ(writer.Close(), 0);
  // A layout type other than 0 and 1: no header, no trailer, just the values.
  ASSERT_EQ(writer.WriteCache(path.c_str(), 2, 0.0f, 1.0f, 3, 7), 1);
  EXPECT_EQ(writer.GetHeader(), nullptr);
  EXPECT_EQ(writer.Write(0.1), 1);  // rounded to the nearest float
  EXPECT_EQ(writer.Write(2.5f), 1);
  EXPECT_EQ(writer.Write(-7), 1);
  ASSERT_EQ(writer.Close(), 1);
  EXPECT_EQ(writer.Write(1.0), 0);

  Bytes expected;
  expected.Float(0.1f);
  expected.Float(2.5f);
  expected.Int(-7);
  EXPECT_EQ(ReadFile(path), expected);
}

// Runs of values, small ones into the write block and ones larger than it
// straight to the file, among single values: the bytes of value-by-value
// writes, in order.
TEST_F(PointCacheCoreWriter, RunsOfValuesWriteWhatSingleValuesWould) {
  std::vector<float> values(70000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * static_cast<float>(i);
  const std::int64_t runs[] = {3, 0, 20000, 5, 70000, 1};
  const std::string single = PathOf("single.pc2"), bulk = PathOf("bulk.pc2");
  PointCacheCore a, b;
  ASSERT_EQ(a.WriteCache(single.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), 1);
  ASSERT_EQ(b.WriteCache(bulk.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), 1);
  for (const std::int64_t run : runs) {
    for (std::int64_t i = 0; i < run; ++i) a.Write(values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(b.WriteFloats(values.data(), run), 1) << run;
    b.Write(-1);
    a.Write(-1);
  }
  ASSERT_EQ(a.Close(), 1);
  ASSERT_EQ(b.Close(), 1);
  EXPECT_EQ(ReadFile(bulk), ReadFile(single));

  EXPECT_EQ(b.WriteFloats(values.data(), 3), 0);  // not writing
}

// The old file stays whole until Close has completed the new one; a writer
// that does not complete leaves neither a changed target nor a stray file.
class PointCacheCoreReplace : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    target = PathOf("shot.pc2");
    WriteCacheFile(target, pcformat::kPc2, 2, 3);
    original = ReadFile(target);
  }

  void StartWriting(PointCacheCore& writer) {
    ASSERT_EQ(writer.WriteCache(target.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPts), 1);
    for (int c = 0; c < 3; ++c) writer.Write(1.0);
  }

  std::string target;
  Bytes original;
};

TEST_F(PointCacheCoreReplace, TheTargetChangesOnlyWhenCloseSucceeds) {
  PointCacheCore writer;
  StartWriting(writer);
  writer.Write(2.0);
  EXPECT_EQ(ReadFile(target), original);
  EXPECT_EQ(scratch.Entries(), 2u);  // the target and the file being written beside it
  // Named alike whatever the target's name, and recognisably ours.
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    const std::string name = entry.path().filename().string();
    if (entry.path() == std::filesystem::path(target)) continue;
    EXPECT_EQ(name.size(), 16u) << name;
    EXPECT_EQ(name.rfind(".zr-", 0), 0u) << name;
    EXPECT_EQ(name.substr(12), ".tmp") << name;
  }
  ASSERT_EQ(writer.Close(), 1);
  EXPECT_FALSE(writer.HasWriteError());
  EXPECT_STREQ(writer.GetErrorText(), "");
  EXPECT_EQ(ReadFile(target).size(), 12u + 16u + 4u);
  EXPECT_EQ(scratch.Entries(), 1u);
}

TEST_F(PointCacheCoreReplace, AbandonedWritersLeaveTheTargetAlone) {
  {
    PointCacheCore destroyedWhileWriting;
    StartWriting(destroyedWhileWriting);
  }
  EXPECT_EQ(ReadFile(target), original);
  EXPECT_EQ(scratch.Entries(), 1u);

  PointCacheCore discarded;
  StartWriting(discarded);
  discarded.DiscardWrite();
  EXPECT_FALSE(discarded.IsWritingCache());
  EXPECT_EQ(discarded.Write(1.0), 0);
  EXPECT_EQ(discarded.Close(), 0);
  EXPECT_EQ(ReadFile(target), original);
  EXPECT_EQ(scratch.Entries(), 1u);
}

TEST_F(PointCacheCoreReplace, AFailedMoveRemovesTheNewFile) {
  const std::string fresh = PathOf("fresh.pc2");
  PointCacheCore writer;
  ASSERT_EQ(writer.WriteCache(fresh.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), 1);
  // Something takes the name while the cache is being written.
  std::filesystem::create_directory(fresh);
  std::filesystem::create_directory(std::filesystem::path(fresh) / "inside");
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_TRUE(writer.HasWriteError());
  EXPECT_NE(std::string(writer.GetErrorText()).find("cannot replace the file"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(fresh));
  EXPECT_EQ(scratch.Entries(), 2u);  // the target and the directory, nothing more
}

TEST_F(PointCacheCoreReplace, ADirectoryIsNoTarget) {
  PointCacheCore writer;
  EXPECT_EQ(writer.WriteCache(Dir().c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), -1);
  EXPECT_STREQ(writer.GetErrorText(), "is a directory");
  EXPECT_FALSE(writer.IsWritingCache());

  const std::string nowhere = PathOf("no/such/folder.pc2");
  EXPECT_EQ(writer.WriteCache(nowhere.c_str(), 1, 0.0f, 1.0f, 1, pcformat::kPc2), -1);
  // The folder refused, and the message names it.
  EXPECT_EQ(std::string(writer.GetErrorText()), "cannot create a file in the folder \"" +
                                                    PathOf("no/such") +
                                                    "\": No such file or directory");
}

#ifndef _WIN32
TEST_F(PointCacheCoreReplace, TheReplacementKeepsThePermissions) {
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  WriteCacheFile(target, pcformat::kPc2, 1, 1);
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
}

// A device is written in place; its failures show in HasWriteError. The
// device is a node of our own in the test's folder, never the system's.
TEST_F(PointCacheCoreWriter, AFullDeviceReportsTheError) {
  const std::string full = scratch.MakeFullDevice("full");
  if (full.empty()) GTEST_SKIP() << "only root makes a device";
  PointCacheCore writer;
  ASSERT_EQ(writer.WriteCache(full.c_str(), 1, 0.0f, 1.0f, 3, pcformat::kPts), 1);
  EXPECT_EQ(writer.Write(1.0), 1);  // still in the write block
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_TRUE(writer.HasWriteError());
  EXPECT_STREQ(writer.GetErrorText(), "No space left on device");

  // More than one block: the failure surfaces while writing.
  ASSERT_EQ(writer.WriteCache(full.c_str(), 1, 0.0f, 1.0f, 3, pcformat::kPc2), 1);
  EXPECT_FALSE(writer.HasWriteError());
  int accepted = 0;
  for (int i = 0; i < 100000; ++i) accepted += writer.Write(1.0);
  EXPECT_LT(accepted, 100000);
  EXPECT_TRUE(writer.HasWriteError());
  EXPECT_FALSE(writer.IsWritingCache());
  EXPECT_EQ(writer.Write(1.0), 0);
  EXPECT_EQ(writer.Close(), 0);

  // A run larger than the block fails at once, and so does the next.
  const std::vector<float> run(100000, 1.0f);
  ASSERT_EQ(writer.WriteCache(full.c_str(), 1, 0.0f, 1.0f, 3, pcformat::kPc2), 1);
  EXPECT_EQ(writer.WriteFloats(run.data(), static_cast<std::int64_t>(run.size())), 0);
  EXPECT_TRUE(writer.HasWriteError());
  EXPECT_EQ(writer.WriteFloats(run.data(), 3), 0);
}
#endif

}  // namespace
