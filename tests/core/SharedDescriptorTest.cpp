// "stream" holds one descriptor of a file however many readers stream it
// unchanged: the process's descriptors do not grow with its readers, and a
// replaced file gets a descriptor of its own for the readers that reopen it.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CacheTestSupport.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int kStream = pcformat::kLoadStream;

using Readers = std::vector<std::unique_ptr<PointCacheCore>>;

Readers Streaming(const std::string& path, int count) {
  Readers readers;
  for (int i = 0; i < count; ++i) {
    readers.push_back(std::make_unique<PointCacheCore>());
    EXPECT_EQ(readers.back()->OpenCache(path.c_str(), kStream), 1);
  }
  return readers;
}

#ifndef _WIN32
int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}
#endif

class SharedDescriptor : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    path = PathOf("a.pc2");
    WriteCacheFile(path, pcformat::kPc2, 3, 4);
    ASSERT_EQ(ReaderFile::CountShared(), 0);
  }
  std::string path;
};

TEST_F(SharedDescriptor, ReadersThatStreamOneFileShareOneDescriptor) {
#ifndef _WIN32
  const int before = OpenDescriptors();
#endif
  {
    Readers readers = Streaming(path, 50);
    EXPECT_EQ(ReaderFile::CountShared(), 1);
#ifndef _WIN32
    EXPECT_EQ(OpenDescriptors(), before + 1);
#endif
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(ReadOne(*readers[i], i % 4, 3), Coordinate(i % 4, 0, 0));
    }
    // "frame" closes after every evaluation: it keeps a descriptor of its own.
    PointCacheCore frame;
    ASSERT_EQ(frame.OpenCache(path.c_str(), pcformat::kLoadFrame), 1);
    EXPECT_EQ(ReaderFile::CountShared(), 1);
    frame.Close();
    readers.resize(1);
    EXPECT_EQ(ReaderFile::CountShared(), 1);
  }
  EXPECT_EQ(ReaderFile::CountShared(), 0);
#ifndef _WIN32
  EXPECT_EQ(OpenDescriptors(), before);
#endif
}

TEST_F(SharedDescriptor, AReplacedFileGetsANewDescriptorForTheReadersThatReopen) {
  Readers readers = Streaming(path, 3);
  WriteCacheFile(path, pcformat::kPc2, 3, 6, 1.0f, 1.0f);  // re-recorded: a new file, 6 samples
  // The first reader looks again and opens the new file; the others still
  // hold the old one, whole.
  ASSERT_EQ(readers[0]->OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(ReaderFile::CountShared(), 2);
  int samples = 0;
  readers[0]->GetNumSamples(samples);
  EXPECT_EQ(samples, 6);
  readers[1]->GetNumSamples(samples);
  EXPECT_EQ(samples, 4);
  EXPECT_EQ(ReadOne(*readers[1], 3, 3), Coordinate(3, 0, 0));
  for (auto& reader : readers) ASSERT_EQ(reader->OpenCache(path.c_str(), kStream), 1);
  EXPECT_EQ(ReaderFile::CountShared(), 1);
  EXPECT_EQ(ReadOne(*readers[2], 5, 3), Coordinate(5, 0, 0));
}

#ifndef _WIN32
// Readers on several threads stream one file while it is re-recorded again
// and again: every sample read is whole, of one recording. (Windows, where a
// file held open may have to be rewritten in place, is no such case.)
TEST_F(SharedDescriptor, ReadersOnThreadsReadWholeSamplesWhileTheFileIsRecordedAgain) {
  auto record = [this](float value) {
    PointCacheCore writer;
    ASSERT_EQ(writer.WriteCache(path.c_str(), 256, 1, 1, 2, pcformat::kPc2), 1);
    for (int i = 0; i < 2 * 256 * 3; ++i) writer.Write(value);
    ASSERT_EQ(writer.Close(), 1);
  };
  record(0);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      Readers readers;
      for (int i = 0; i < 8; ++i) readers.push_back(std::make_unique<PointCacheCore>());
      std::vector<float> values(256 * 3);
      while (!done.load()) {
        for (auto& reader : readers) {
          if (reader->OpenCache(path.c_str(), kStream) != 1) continue;
          reader->AddressData(1, 256);
          reader->ReadFloats(values.data(), static_cast<int>(values.size()));
          for (const float v : values) {
            if (v != values[0]) ++torn;
          }
        }
      }
    });
  }
  for (int r = 1; r <= 40; ++r) record(static_cast<float>(r));
  done = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(ReaderFile::CountShared(), 0);
}

// 2,000 readers of one file in a process that may hold 1,024 descriptors:
// all play, and the process still writes files. In a child process, whose
// limit the test lowers.
TEST_F(SharedDescriptor, TwoThousandReadersPlayWithinAThousandDescriptors) {
  const std::string written = PathOf("written.pc2");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    Readers readers;
    for (int i = 0; i < 2000; ++i) {
      readers.push_back(std::make_unique<PointCacheCore>());
      if (readers.back()->OpenCache(path.c_str(), kStream) != 1) _exit(11);
    }
    for (int i = 0; i < 2000; ++i) {
      readers[i]->AddressData(i % 4, 3);
      double value = 0;
      readers[i]->ReadDouble(value);
      if (value != Coordinate(i % 4, 0, 0)) _exit(12);
    }
    PointCacheCore writer;
    if (writer.WriteCache(written.c_str(), 1, 1, 1, 1, pcformat::kPc2) != 1) _exit(13);
    for (int c = 0; c < 3; ++c) writer.Write(1.0);
    if (writer.Close() != 1 || writer.HasWriteError()) _exit(14);
    _exit(ReaderFile::CountShared() == 1 ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(written).size(), 32u + 12u);
}

// With no descriptor free, a reader still shares the one other readers hold.
TEST_F(SharedDescriptor, AReaderWithNoDescriptorFreeSharesTheOneHeld) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PointCacheCore first;
    if (first.OpenCache(path.c_str(), kStream) != 1) _exit(10);
    std::vector<int> taken;
    for (int fd = dup(0); fd >= 0; fd = dup(0)) taken.push_back(fd);
    PointCacheCore second;
    if (second.OpenCache(path.c_str(), kStream) != 1) _exit(11);
    PointCacheCore other;
    if (other.OpenCache(path.c_str(), pcformat::kLoadFrame) != -1) _exit(12);
    if (other.GetOpenReason() != OpenReason::kCannotOpen) _exit(13);
    _exit(ReadOne(second, 2, 3) == Coordinate(2, 0, 0) ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
