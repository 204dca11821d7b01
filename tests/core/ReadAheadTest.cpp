// A cache read from its file asks the system for the next samples in the
// direction of play after each evaluation, and for nothing after a jump, a
// pause or a change of curve. What it asks for is told by the reader's last
// read-ahead: no timing involved.
#include <vector>

#include "CacheTestSupport.h"

namespace {

// Samples of 64 KiB and more: the reader's block never holds one whole, so
// every evaluation reads from the file.
constexpr int kPoints = 6000;
constexpr int kSamples = 12;
constexpr std::int64_t kSampleBytes = 12 * kPoints;

// One evaluation: the samples it reads, and the samples it then asks for
// (none: first > last).
struct Evaluation {
  int first;
  int last;
  int aheadFirst;
  int aheadLast;
};
constexpr int kNone = -1;

struct Play {
  const char* name;
  std::vector<Evaluation> evaluations;
};

const Play kPlays[] = {
    {"forward one sample at a time",
     {{0, 1, kNone, kNone}, {1, 2, 3, 3}, {2, 3, 4, 4}, {3, 4, 5, 5}}},
    {"forward two samples at a time", {{0, 1, kNone, kNone}, {2, 3, 4, 5}, {4, 5, 6, 7}}},
    {"forward by half a sample: what was asked for is not asked again",
     {{0, 1, kNone, kNone},
      {0, 1, kNone, kNone},
      {1, 2, 3, 3},
      {1, 2, kNone, kNone},
      {2, 3, 4, 4}}},
    {"two samples on, then one: the one after is already asked for",
     {{0, 1, kNone, kNone}, {2, 3, 4, 5}, {3, 4, kNone, kNone}, {4, 5, 6, 6}}},
    {"backward", {{8, 9, kNone, kNone}, {7, 8, 6, 6}, {6, 7, 5, 5}, {4, 5, 2, 3}}},
    {"jumps",
     {{0, 1, kNone, kNone},
      {5, 6, kNone, kNone},
      {9, 10, kNone, kNone},
      {2, 3, kNone, kNone},
      {0, 1, kNone, kNone}}},
    {"a jump, then play from there", {{0, 1, kNone, kNone}, {6, 7, kNone, kNone}, {7, 8, 9, 9}}},
    {"pause", {{3, 4, kNone, kNone}, {3, 4, kNone, kNone}, {3, 4, kNone, kNone}}},
    {"a curve of four samples in place of two", {{2, 3, kNone, kNone}, {1, 4, kNone, kNone}}},
    {"hermite forward", {{1, 4, kNone, kNone}, {2, 5, 6, 6}, {3, 6, 7, 7}}},
    {"to the last sample: nothing past it",
     {{8, 9, kNone, kNone}, {9, 10, 11, 11}, {10, 11, kNone, kNone}}},
    {"back to the first sample: nothing before it",
     {{2, 3, kNone, kNone}, {1, 2, 0, 0}, {0, 1, kNone, kNone}}},
};

class ReadAhead : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    path = PathOf("play.pc2");
    WriteCacheFile(path, pcformat::kPc2, kPoints, kSamples);
  }

  // Reads the samples one after the other, as the sampling kernel reads a
  // curve's.
  static void ReadSamples(PointCacheCore& core, int first, int last) {
    std::vector<float> values(3 * kPoints);
    for (int s = first; s <= last; ++s) {
      core.AddressPoint(s, kPoints, 0);
      core.ReadFloats(values.data(), 3 * kPoints);
      ASSERT_EQ(values[0], Coordinate(s, 0, 0));
    }
  }

  // Plays the evaluations, each through `open` first, and checks what each
  // asked for.
  void Check(const Play& play, int loadOption) {
    PointCacheCore core;
    std::uint64_t asked = 0;
    for (std::size_t e = 0; e < play.evaluations.size(); ++e) {
      SCOPED_TRACE(testing::Message() << play.name << ", evaluation " << e);
      const Evaluation& evaluation = play.evaluations[e];
      ASSERT_EQ(core.OpenCache(path.c_str(), loadOption), 1);
      ReadSamples(core, evaluation.first, evaluation.last);
      core.ReadAheadOfPlay();
      if (loadOption == pcformat::kLoadFrame) core.Close();
      const PointCacheCore::ReadAhead& ahead = core.GetLastReadAhead();
      if (evaluation.aheadFirst == kNone) {
        EXPECT_EQ(ahead.count, asked);
        continue;
      }
      EXPECT_EQ(ahead.count, ++asked);
      EXPECT_EQ(ahead.offset, core.GetHeaderSize() + evaluation.aheadFirst * kSampleBytes);
      EXPECT_EQ(ahead.length, (evaluation.aheadLast - evaluation.aheadFirst + 1) * kSampleBytes);
    }
  }

  std::string path;
};

TEST_F(ReadAhead, AsksForTheNextSamplesInTheDirectionOfPlayOnly) {
  for (int loadOption : {pcformat::kLoadStream, pcformat::kLoadFrame}) {
    for (const Play& play : kPlays) Check(play, loadOption);
  }
}

TEST_F(ReadAhead, NothingIsAskedForACacheInMemoryOrAFileOpenedAnew) {
  {
    PointCacheCore core;
    for (int s = 0; s < 4; ++s) {
      ASSERT_EQ(core.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
      ReadSamples(core, s, s + 1);
      core.ReadAheadOfPlay();
    }
    EXPECT_EQ(core.GetLastReadAhead().count, 0u);
  }
  // A file rewritten between two evaluations: what was read of the old one
  // says nothing of where play goes in the new one.
  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(path.c_str(), pcformat::kLoadStream), 1);
  ReadSamples(core, 0, 1);
  core.ReadAheadOfPlay();
  WriteCacheFile(path, pcformat::kPc2, kPoints, kSamples + 1);
  WaitForAnotherProgramsChange();
  ASSERT_EQ(core.OpenCache(path.c_str(), pcformat::kLoadStream), 1);
  ReadSamples(core, 1, 2);
  core.ReadAheadOfPlay();
  EXPECT_EQ(core.GetLastReadAhead().count, 0u);
  ReadSamples(core, 2, 3);
  core.ReadAheadOfPlay();
  EXPECT_EQ(core.GetLastReadAhead().count, 1u);
}

}  // namespace
