// "memory" holds one copy of a file however many readers load it unchanged,
// and the copy goes with the last of them.
#include <functional>
#include <memory>

#include "CacheTestSupport.h"

namespace {

constexpr int kMemory = pcformat::kLoadMemory;

class SharedLoad : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    path = PathOf("a.pc2");
    WriteCacheFile(path, pcformat::kPc2, 3, 4);
    ASSERT_EQ(LoadedFileHold::CountCopies(), 0);
  }

  // Where the values of the first point of `sample` lie in memory.
  static const float* Where(PointCacheCore& core, int sample) {
    core.AddressPoint(sample, 3, 0);
    return core.ReadInPlace(3);
  }

  std::string path;
};

TEST_F(SharedLoad, ReadersOfOneUnchangedFileShareOneCopyUntilTheLastLetsGo) {
  auto first = std::make_unique<PointCacheCore>();
  auto second = std::make_unique<PointCacheCore>();
  ASSERT_EQ(first->OpenCache(path.c_str(), kMemory), 1);
  ASSERT_EQ(second->OpenCache(path.c_str(), kMemory), 1);
  EXPECT_EQ(LoadedFileHold::CountCopies(), 1);
  ASSERT_NE(Where(*first, 2), nullptr);
  EXPECT_EQ(Where(*first, 2), Where(*second, 2));
  EXPECT_EQ(*Where(*second, 2), Coordinate(2, 0, 0));

  first.reset();
  EXPECT_EQ(LoadedFileHold::CountCopies(), 1);
  EXPECT_EQ(*Where(*second, 3), Coordinate(3, 0, 0));  // still whole
  second.reset();
  EXPECT_EQ(LoadedFileHold::CountCopies(), 0);
}

// Each way a reader lets go of its copy: the same file streamed, another
// file, a deleted buffer, the reader's end.
TEST_F(SharedLoad, EveryWayOfLettingGoReleasesTheCopy) {
  const std::string other = PathOf("b.pc2");
  WriteCacheFile(other, pcformat::kPc2, 3, 4);
  const struct {
    const char* way;
    std::function<void(std::unique_ptr<PointCacheCore>&)> letGo;
  } cases[] = {
      {"stream", [&](auto& core) { core->OpenCache(path.c_str(), pcformat::kLoadStream); }},
      {"another file", [&](auto& core) { core->OpenCache(other.c_str(), pcformat::kLoadFrame); }},
      {"DeleteBuffer", [](auto& core) { core->DeleteBuffer(); }},
      {"end", [](auto& core) { core.reset(); }},
  };
  for (const auto& c : cases) {
    auto core = std::make_unique<PointCacheCore>();
    ASSERT_EQ(core->OpenCache(path.c_str(), kMemory), 1);
    EXPECT_EQ(LoadedFileHold::CountCopies(), 1) << c.way;
    c.letGo(core);
    EXPECT_EQ(LoadedFileHold::CountCopies(), 0) << c.way;
  }
}

// A changed file is another file: a reader that opens it gets a copy of its
// own, and one that still holds the old copy reads the old values whole
// until it looks at the file again.
TEST_F(SharedLoad, AChangedFileGetsACopyOfItsOwn) {
  PointCacheCore before, after;
  ASSERT_EQ(before.OpenCache(path.c_str(), kMemory), 1);
  WriteCacheFile(path, pcformat::kPc2, 3, 6);  // re-recorded: a new file takes the name
  ASSERT_EQ(after.OpenCache(path.c_str(), kMemory), 1);
  EXPECT_EQ(LoadedFileHold::CountCopies(), 2);
  EXPECT_NE(Where(before, 1), Where(after, 1));
  int samples = 0;
  after.GetNumSamples(samples);
  EXPECT_EQ(samples, 6);
  EXPECT_EQ(*Where(after, 5), Coordinate(5, 0, 0));
  EXPECT_EQ(*Where(before, 3), Coordinate(3, 0, 0));

  // This process wrote the file, so the next call looks at it again.
  ASSERT_EQ(before.OpenCache(path.c_str(), kMemory), 1);
  EXPECT_EQ(Where(before, 1), Where(after, 1));
  EXPECT_EQ(LoadedFileHold::CountCopies(), 1);
}

// The same file under two names is loaded once per name: a copy is found by
// the name a reader gives and the file that name leads to.
TEST_F(SharedLoad, ANameLeadsToACopyOnlyOfItsOwnFile) {
  const std::string other = PathOf("b.pc2");
  WriteCacheFile(other, pcformat::kPc2, 3, 4);
  PointCacheCore a, b;
  ASSERT_EQ(a.OpenCache(path.c_str(), kMemory), 1);
  ASSERT_EQ(b.OpenCache(other.c_str(), kMemory), 1);
  EXPECT_EQ(LoadedFileHold::CountCopies(), 2);
  EXPECT_NE(Where(a, 0), Where(b, 0));
}

}  // namespace
