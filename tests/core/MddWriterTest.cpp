// The MDD writer: the bytes of a whole file, and every call out of its
// order refused with the earlier file left as it was and nothing beside it.
#include <functional>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "MddWriter.h"

namespace {

using MddWriterTest = CacheTest;

// Two times for two frames of two points, six floats a frame. The second frame mixes a negative, a
// zero and fractions, so a wrong byte order shows up in the compared bytes.
const float kTimes[] = {0.0f, 0.04f};
const float kFrames[2][6] = {{1, 2, 3, 4, 5, 6}, {-1.5f, 0, 2.25f, 1e-3f, 7, 8}};

TEST_F(MddWriterTest, WritesTheCountsTheTimesAndTheFramesBigEndian) {
  const std::string path = PathOf("a.mdd");
  pcformat::MddWriter writer;
  ASSERT_TRUE(writer.Begin(path.c_str(), 2, 2));
  ASSERT_TRUE(writer.WriteTimes(kTimes, 1));
  // The times may come in pieces: one and one make up the two promised to Begin, and the frames
  // may start only then.
  ASSERT_TRUE(writer.WriteTimes(kTimes + 1, 1));
  ASSERT_TRUE(writer.WriteFrame(kFrames[0]));
  ASSERT_TRUE(writer.WriteFrame(kFrames[1]));
  ASSERT_TRUE(writer.Commit());
  const std::vector<zrtest::Sample> samples = {{1, 2, 3, 4, 5, 6}, {-1.5, 0, 2.25, 1e-3, 7, 8}};
  EXPECT_EQ(ReadFile(path), zrtest::MddFile(2, {0.0f, 0.04f}, samples));
  EXPECT_EQ(scratch.Entries(), 1u);
}

TEST_F(MddWriterTest, CallsOutOfTheirOrderAreRefusedAndTheEarlierFileKept) {
  using W = pcformat::MddWriter;
  const struct {
    const char* text;  // of the refusal
    // Each chain stops at the first call that returns false. The last call is the one meant to be
    // refused, and the text compared below tells which rule refused it.
    std::function<bool(W&)> calls;
  } cases[] = {
      {"more times than frames",
       [](W& w) { return w.WriteTimes(kTimes, 2) && w.WriteTimes(kTimes, 1); }},
      {"a frame out of its place",
       [](W& w) { return w.WriteTimes(kTimes, 1) && w.WriteFrame(kFrames[0]); }},
      {"more times than frames",
       [](W& w) {
         // The two times are already complete here, so a third is one too many whether or not a
         // frame has followed.
         return w.WriteTimes(kTimes, 2) && w.WriteFrame(kFrames[0]) && w.WriteTimes(kTimes, 1);
       }},
      {"a frame out of its place",
       [](W& w) {
         return w.WriteTimes(kTimes, 2) && w.WriteFrame(kFrames[0]) && w.WriteFrame(kFrames[1]) &&
                w.WriteFrame(kFrames[1]);
       }},
      {"1 of 2 frames were written",
       [](W& w) { return w.WriteTimes(kTimes, 2) && w.WriteFrame(kFrames[0]) && w.Commit(); }},
  };
  const std::string path = PathOf("a.mdd");
  const Bytes earlier("an earlier cache");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Written anew for each case, so that a case which damaged the file could not affect the next
    // one.
    WriteFile(path, earlier);
    W writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), 2, 2));
    EXPECT_FALSE(c.calls(writer));
    EXPECT_STREQ(writer.ErrorText(), c.text);
    EXPECT_FALSE(writer.Commit());  // abandoned: nothing more to complete
    EXPECT_EQ(ReadFile(path), earlier);
    // Counted while the writer still exists: the refusal itself has to remove any partial output,
    // not the destructor.
    EXPECT_EQ(scratch.Entries(), 1u);
  }
}

}  // namespace
