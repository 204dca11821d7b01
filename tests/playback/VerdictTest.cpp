// The one verdict on whether a cache plays, its words, and when two verdicts
// are told alike; the axis convention both ways.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheSampling.h"
#include "PlaybackVerdict.h"
#include "PointCacheCore.h"
#include "PointCacheFormat.h"
#include "SceneAxes.h"
#include "Scratch.h"
#include "VerdictText.h"

namespace {

// Judges caches described by hand-filled CacheTiming values, so no file is read. Most tests start
// from Sound(), change a field or two, pass the result to JudgePlayback or JudgeCache, and look at
// the fault, the samples played, the place in time or the words VerdictText makes of it.
// SameTelling is then asked which pairs of verdicts count as one message. The last tests cover the
// text for a point that is not finite, number formatting, the axis conversion and the curve
// labels.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Four points, twelve samples from frame 1, one frame apart, all in the file.
CacheTiming Sound() {
  CacheTiming t;
  t.layout = pcformat::kPc2;
  t.numPoints = 4;
  t.numSamples = 12;
  t.wholeSamples = 12;
  t.startFrame = 1;
  t.step = 1;
  return t;
}

// Changes a fresh copy, so a case differs from the sound timing only in what its lambda sets, and
// the verdict can be put down to that.
template <typename Change>
CacheTiming SoundBut(Change change) {
  CacheTiming t = Sound();
  change(t);
  return t;
}

// An MDD file whose times lie 0.5 frames apart from frame 0 on average; with
// notRising, one of them at or before the one ahead of it, else sample 2 off
// the step of those before it.
CacheTiming Uneven(std::int64_t notRising) {
  return SoundBut([=](CacheTiming& t) {
    t.layout = pcformat::kMdd;
    t.startFrame = 0;
    t.step = 0.5;
    t.spacing.even = false;
    t.spacing.firstNotRising = notRising;
    t.spacing.firstIrregular = notRising >= 0 ? notRising : 2;
    t.spacing.irregularFrame = 1.25;
    t.spacing.expectedFrame = 1;
  });
}

// One call of JudgePlayback and what must come of it. In these cases played is 0 with any fault
// and wholeSamples without one, even when the text carries a note. Every entry of words has to
// occur in the text; an empty list checks no wording, and whether there is any text is tested
// against Clean() instead.
struct VerdictCase {
  const char* name;
  CacheTiming timing;
  int objectPoints;
  double time, warp, offset;
  int mode;
  PlayFault fault;
  int played;
  std::vector<std::string> words;  // each in VerdictText; none: it says nothing
};

TEST(Verdict, JudgesEachFaultAndNoteAndSaysIt) {
  const VerdictCase cases[] = {
      {"sound", Sound(), 4, 3.5, 1, 0, 0, PlayFault::kNone, 12, {}},
      {"counts no file holds",
       SoundBut([](CacheTiming& t) { t.countsFit = false; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kImpossibleCounts,
       0,
       {"cannot be played", "12 samples of 4 points"}},
      {"no samples",
       SoundBut([](CacheTiming& t) { t.numSamples = 0; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kNoSamples,
       0,
       {"cannot be played: it holds no samples"}},
      {"step 0",
       SoundBut([](CacheTiming& t) { t.step = 0; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStep,
       0,
       {"its step, 0 frames, is not a positive finite number"}},
      {"step not a number",
       SoundBut([](CacheTiming& t) { t.step = kNaN; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStep,
       0,
       {"step, nan frames"}},
      {"infinite step",
       SoundBut([](CacheTiming& t) { t.step = kInf; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStep,
       0,
       {"step, inf frames"}},
      {"PTS rate field 0",
       SoundBut([](CacheTiming& t) {
         t.layout = pcformat::kPts;
         t.step = 0;
       }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStep,
       0,
       {"(the PTS rate field, 0)"}},
      // A start that is not finite plays at no time and no warp: minus
      // infinity would otherwise hold every time at the last sample.
      {"start not a number",
       SoundBut([](CacheTiming& t) { t.startFrame = kNaN; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStart,
       0,
       {"its start frame, nan, is not a finite number"}},
      {"infinite start",
       SoundBut([](CacheTiming& t) { t.startFrame = kInf; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kBadStart,
       0,
       {"start frame, inf"}},
      {"minus infinite start at warp 0",
       SoundBut([](CacheTiming& t) { t.startFrame = -kInf; }),
       4,
       3,
       0,
       0,
       0,
       PlayFault::kBadStart,
       0,
       {"start frame, -inf"}},
      {"other point count",
       Sound(),
       16,
       3,
       1,
       0,
       0,
       PlayFault::kPointCount,
       0,
       {"holds 4 points and the object 16"}},
      {"no points",
       SoundBut([](CacheTiming& t) {
         t.numPoints = 0;
         t.wholeSamples = 0;
       }),
       0,
       3,
       1,
       0,
       0,
       PlayFault::kNoPoints,
       0,
       {"cannot be played: it holds no points"}},
      {"cut before the first sample",
       SoundBut([](CacheTiming& t) { t.wholeSamples = 0; }),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kNoWholeSample,
       0,
       {"cut short before the end of its first sample"}},
      {"time not a number",
       Sound(),
       4,
       kNaN,
       1,
       0,
       0,
       PlayFault::kNoFrame,
       0,
       {"cannot be played at this time", "not a number"}},
      {"infinite warp of frame 0", Sound(), 4, 0, kInf, 0, 0, PlayFault::kNoFrame, 0, {}},
      // Plays, and says what it plays.
      {"cut short",
       SoundBut([](CacheTiming& t) { t.wholeSamples = 3; }),
       4,
       30,
       1,
       0,
       0,
       PlayFault::kNone,
       3,
       {"plays only the first 3 of its 12 samples", "cut short"}},
      {"uneven times",
       Uneven(-1),
       4,
       3,
       1,
       0,
       0,
       PlayFault::kNone,
       12,
       {"not evenly spaced", "0.5 frames apart from frame 0"}},
      {"unknown curve",
       Sound(),
       4,
       3.5,
       1,
       0,
       7,
       PlayFault::kNone,
       12,
       {"interpolation mode 7 is none of 0 linear, 1 cosine, 2 cubic, 3 hermite, 4 bezier"}},
      {"cut short with an unknown curve",
       SoundBut([](CacheTiming& t) { t.wholeSamples = 5; }),
       4,
       3,
       1,
       0,
       -1,
       PlayFault::kNone,
       5,
       {"first 5 of its 12", "; ", "mode -1"}},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaybackVerdict v =
        JudgePlayback(c.timing, c.objectPoints, c.time, c.warp, c.offset, c.mode);
    EXPECT_EQ(v.fault, c.fault);
    EXPECT_EQ(v.playedSamples, c.played);
    const std::string text = VerdictText(v);
    EXPECT_EQ(text.empty(), v.Clean()) << text;
    for (const std::string& word : c.words) {
      EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    }
    for (const char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u) << text;
    // Reasons alone: the operator and pcache add their own advice.
    EXPECT_EQ(text.find("pcache"), std::string::npos) << text;
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
  }
}

// Times that do not rise are named so, and no step mends them; times that
// rise unevenly name the first sample off the step, which resampling mends:
// the caller's advice follows that reason, before whatever is told next.
TEST(Verdict, SaysHowTheTimesOfAnMddFileAreUneven) {
  const VerdictAdvice advice{"resample it"};
  const std::string uneven = VerdictText(JudgeCache(Uneven(-1)), advice);
  EXPECT_NE(uneven.find("sample 2 lies at frame 1.25, where the step of those before it puts it "
                        "at 1"),
            std::string::npos)
      << uneven;
  EXPECT_NE(uneven.find("0.5 frames apart from frame 0; resample it"), std::string::npos) << uneven;
  const std::string unevenAndUnknown =
      VerdictText(JudgePlayback(Uneven(-1), 4, 3, 1, 0, 7), advice);
  EXPECT_NE(unevenAndUnknown.find("frame 0; resample it; leaves the points as they are"),
            std::string::npos)
      << unevenAndUnknown;
  const std::string falling = VerdictText(JudgeCache(Uneven(3)), advice);
  EXPECT_NE(falling.find("do not rise (sample 3 lies at or before sample 2)"), std::string::npos)
      << falling;
  EXPECT_EQ(falling.find("resample it"), std::string::npos) << falling;
  EXPECT_FALSE(SameTelling(JudgeCache(Uneven(-1)), JudgeCache(Uneven(3))));
}

// The times of an MDD file as the core reads them: a time that is not a
// number, or not finite, is named so, not taken for one that does not rise.
TEST(Verdict, SaysWhichTimeOfAnMddFileIsNoNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::vector<float> times;  // seconds, at the reader's 25 frames a second
    std::string words;
  } cases[] = {
      {"not a number",
       {0, 0.04f, nan, 0.12f},
       "holds a sample time that is not a number (sample 2)"},
      {"not a number after one that falls",
       {0, 0.04f, 0.02f, nan, 0.16f},
       "holds a sample time that is not a number (sample 3)"},
      {"infinite", {0, 0.04f, inf, 0.12f}, "not finite (sample 2 lies at frame inf)"},
      {"minus infinity", {0, -inf, 0.08f, 0.12f}, "not finite (sample 1 lies at frame -inf)"},
      {"falling", {0, 0.04f, 0.02f, 0.12f}, "do not rise (sample 2 lies at or before sample 1)"},
      // The first and last times give the start and the step.
      {"first not a number", {nan, 0.04f, 0.08f}, "its first sample time is not a number"},
      {"last not a number", {0, 0.04f, nan}, "its last sample time is not a number"},
      {"last infinite", {0, nan, inf}, "its last sample time is not finite"},
      {"first infinite, alone", {-inf}, "its first sample time is not finite"},
  };
  zrtest::Scratch scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<zrtest::Sample> samples(c.times.size(), zrtest::Sample(3, 0.5));
    const std::string path = scratch.Write("times.mdd", zrtest::MddFile(1, c.times, samples));
    PointCacheCore cache;
    ASSERT_GE(cache.OpenCache(path.c_str(), pcformat::kLoadFrame), 0) << cache.GetOpenReasonText();
    const std::string text = VerdictText(JudgeCache(TimingOf(cache)));
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
    if (c.words.find("at or before") == std::string::npos) {
      EXPECT_EQ(text.find("at or before"), std::string::npos) << text;
      EXPECT_EQ(text.find("its step,"), std::string::npos) << text;
    }
  }
}

TEST(Verdict, PlacesTheTimeAmongThePlayedSamples) {
  // Cut short at 3 whole samples: frame 30 holds the last of them.
  CacheTiming cut = Sound();
  // The place is sought among the whole samples, not the 12 the header counts. Frame 30 is
  // position 29, held at sample 2; going by the header it would be sample 11, which the file does
  // not hold.
  cut.wholeSamples = 3;
  const PlaybackVerdict late = JudgePlayback(cut, 4, 30, 1, 0, 0);
  EXPECT_EQ(late.place.i0, 2);
  EXPECT_EQ(late.place.fraction, 0.0);
  // (15.25 - 10) * 2 is frame 10.5: half way from sample 9 (frame 10) to 10.
  const PlaybackVerdict warped = JudgePlayback(Sound(), 4, 15.25, 2, 10, 0);
  EXPECT_EQ(warped.place.i0, 9);
  EXPECT_EQ(warped.place.fraction, 0.5);
}

// Without an object the file's own point count, here 4, stands in for the object's, so a mismatch
// cannot arise. Given 5, the same file gets kPointCount. A file with no points is still at fault
// on its own.
TEST(Verdict, OfTheFileAloneFitsAnyObjectUnlessOneIsGiven) {
  EXPECT_TRUE(JudgeCache(Sound()).Clean());
  EXPECT_EQ(JudgeCache(Sound()).objectPoints, 4);
  EXPECT_EQ(JudgeCache(Sound(), 5).fault, PlayFault::kPointCount);
  CacheTiming none = Sound();
  none.numPoints = 0;
  EXPECT_EQ(JudgeCache(none).fault, PlayFault::kNoPoints);
}

// A file another program is still writing grows from one evaluation to the
// next: told once, until it plays whole or something else is wrong.
TEST(Verdict, TellsAlikeWhatDiffersOnlyInHowMuchOfAFileIsWhole) {
  const auto judge = [](CacheTiming t, int objectPoints = 4, int mode = 0) {
    return JudgePlayback(t, objectPoints, 3, 1, 0, mode);
  };
  const auto cut = [](int whole, int samples = 12) {
    return SoundBut([=](CacheTiming& t) {
      t.wholeSamples = whole;
      t.numSamples = samples;
    });
  };
  const struct {
    const char* name;
    PlaybackVerdict a, b;
    bool same;
  } cases[] = {
      {"grown by a sample", judge(cut(3)), judge(cut(4)), true},
      {"grown, the header's count too", judge(cut(3)), judge(cut(5, 20)), true},
      {"grown whole", judge(cut(3)), judge(Sound()), false},
      {"another curve, cut alike", judge(cut(3), 4, 7), judge(cut(4), 4, 8), false},
      {"another object", judge(Sound(), 5), judge(Sound(), 6), false},
      {"the same object", judge(Sound(), 5), judge(Sound(), 5), true},
      {"steps not a number", judge(SoundBut([](CacheTiming& t) { t.step = kNaN; })),
       judge(SoundBut([](CacheTiming& t) { t.step = kNaN; })), true},
      {"another bad step", judge(SoundBut([](CacheTiming& t) { t.step = 0; })),
       judge(SoundBut([](CacheTiming& t) { t.step = -1; })), false},
      {"cut, then counts that no file holds", judge(cut(3)),
       judge(SoundBut([](CacheTiming& t) { t.countsFit = false; })), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameTelling(c.a, c.b), c.same) << c.name;
}

// The frame in the text is worked out from the timing: sample 4 at one frame a sample from frame 1
// is frame 1 + 4 * 1 = 5.
TEST(Verdict, NamesThePointThatIsNotFiniteAndItsFrame) {
  NonFinitePoint found;
  found.sample = 4;
  found.point = 2;
  const std::string text = NonFiniteText(found, Sound());
  EXPECT_NE(text.find("point 2 of sample 4 (frame 5)"), std::string::npos) << text;
  EXPECT_NE(text.find("keep their incoming positions"), std::string::npos) << text;
}

TEST(Verdict, NumbersInTheirShortestExactFormWhateverTheLocale) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {100000, "100000"},
      {1e20, "1e+20"},
      {1e-5, "1e-05"},
      {1.0 / 3.0, "0.3333333333333333"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortestNumber(c.value), c.text) << c.value;
  // A header's float32 step reads as the float it is.
  CacheTiming t = Sound();
  t.step = -static_cast<double>(0.1f);
  EXPECT_NE(VerdictText(JudgeCache(t)).find("step, -0.1 frames"), std::string::npos);
}

// The checks run at compile time, so a wrong axis or sign stops the build, and both conversions
// must stay usable in constant expressions. The round trip takes (4, 5, 6) to (4, -6, 5) in the
// cache and back. The three values differ, so swapped axes cannot go unnoticed.
TEST(Axes, CacheAndSceneUndoEachOther) {
  constexpr Triple<double> cached{1, 2, 3};
  constexpr Triple<double> scene = SceneFromCache(cached);
  static_assert(scene.x == 1 && scene.y == 3 && scene.z == -2, "a cached (x, y, z) is (x, z, -y)");
  constexpr Triple<double> stored = CacheFromScene(Triple<double>{1, 2, 3});
  static_assert(stored.x == 1 && stored.y == -3 && stored.z == 2,
                "a scene (x, y, z) is (x, -z, y)");
  constexpr Triple<double> back = SceneFromCache(CacheFromScene(Triple<double>{4, 5, 6}));
  static_assert(back.x == 4 && back.y == 5 && back.z == 6, "each undoes the other");
  SUCCEED();
}

// The labels follow the mode numbers 0 to 4. Any caller that builds a std::string from a label
// must rule out other modes first, since those give a null pointer.
TEST(Curves, EachModeHasItsLabel) {
  const char* const labels[] = {"linear", "cosine", "cubic", "hermite", "bezier"};
  for (int mode = 0; mode < 5; ++mode) EXPECT_STREQ(CurveLabel(mode), labels[mode]);
  EXPECT_EQ(CurveLabel(5), nullptr);
  EXPECT_EQ(CurveLabel(-1), nullptr);
}

}  // namespace
