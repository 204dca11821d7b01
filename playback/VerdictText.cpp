#include "VerdictText.h"

#include <charconv>
#include <cmath>

#include "PointCacheFormat.h"

namespace {

// A header keeps its start frame and step as float32: such a value is told
// by the shortest text that gives that float back ("0.1", not
// "0.10000000149011612"), any other as the double it is.
std::string StoredNumber(double value) {
  const auto single = static_cast<float>(value);
  // Only a fraction that survives the round trip through float is written as a float. The double
  // 0.1 does not, and ShortestNumber writes it. Whole numbers go there too, because the shortest
  // float text of 100000 would be "1e+05".
  if (!std::isfinite(value) || static_cast<double>(single) != value || std::floor(value) == value) {
    return ShortestNumber(value);
  }
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, single);
  // to_chars writes no terminating zero, so the end it returns bounds the string.
  return std::string(text, written.ptr);
}

// A frame of times kept as float32: as precise as they are.
std::string FloatNumber(double value) {
  if (!std::isfinite(value)) return ShortestNumber(value);
  // Narrowing first makes the value pass the float test in StoredNumber: a computed
  // 0.30000000000000004 is told as "0.3".
  return StoredNumber(static_cast<float>(value));
}

std::string Count(long long value) {
  return std::to_string(value);
}

std::string FramesText(double frames) {
  return StoredNumber(frames) + (frames == 1.0 ? " frame" : " frames");
}

const std::string kCannotPlay = "cannot be played: ";

// Not a number, or a number that is not finite: what such a time is.
std::string NoFiniteNumber(double value) {
  return std::isnan(value) ? "not a number" : "not finite";
}

std::string FaultText(const PlaybackVerdict& v) {
  const CacheTiming& t = v.timing;
  // An MDD file's start and step come from its first and last times: the
  // one that is no finite number is the fault to name. (Float times at a
  // finite rate give a finite step from two finite ends.)
  const bool endTime = (v.fault == PlayFault::kBadStep || v.fault == PlayFault::kBadStart) &&
                       t.layout == pcformat::kMdd &&
                       (!std::isfinite(t.startFrame) || !std::isfinite(t.step));
  if (endTime) {
    const bool first = !std::isfinite(t.startFrame);
    return kCannotPlay + (first ? "its first" : "its last") + " sample time is " +
           NoFiniteNumber(first ? t.startFrame : t.step) +
           ", and an MDD file's first and last times give its start frame and step";
  }
  switch (v.fault) {
    case PlayFault::kImpossibleCounts:
      return kCannotPlay + "its header counts " + Count(t.numSamples) + " samples of " +
             Count(t.numPoints) + " points, which no file holds";
    case PlayFault::kNoSamples:
      return kCannotPlay + "it holds no samples";
    case PlayFault::kBadStep:
      if (t.layout == pcformat::kPts) {
        return kCannotPlay + "its step (the PTS rate field, " + Count(t.storedPtsRate) +
               ") is not a positive number of frames";
      }
      return kCannotPlay + "its step, " + FramesText(t.step) +
             ", is not a positive finite number of frames";
    case PlayFault::kBadStart:
      return kCannotPlay + "its start frame, " + StoredNumber(t.startFrame) +
             ", is not a finite number";
    case PlayFault::kPointCount:
      return "holds " + Count(t.numPoints) + " points and the object " + Count(v.objectPoints);
    case PlayFault::kNoPoints:
      return kCannotPlay + "it holds no points";
    case PlayFault::kNoWholeSample:
      return kCannotPlay +
             "it is cut short before the end of its first sample (its header counts " +
             Count(t.numSamples) + ")";
    case PlayFault::kNoFrame:
      return "cannot be played at this time: the time, Offset and TimeWarp give no frame (one of "
             "them is not a number)";
    case PlayFault::kNone:
      break;
  }
  return std::string();
}

// The times of an MDD file that are not evenly spaced: the first sample that
// shows it, how the file plays all the same, and the caller's advice where
// resampling mends it.
std::string UnevenText(const CacheTiming& t, const std::string& advice) {
  const pcformat::SampleSpacing& s = t.spacing;
  const std::string plays = ": it plays its samples evenly, " + FramesText(t.step) +
                            " apart from frame " + StoredNumber(t.startFrame);
  if (s.firstNonFinite >= 0) {
    // Such a time lies nowhere among the others, so neither "do not rise"
    // nor a step says what is wrong with it.
    const bool nan = std::isnan(s.nonFiniteFrame);
    return "holds a sample time that is " + NoFiniteNumber(s.nonFiniteFrame) + " (sample " +
           Count(s.firstNonFinite) +
           (nan ? std::string() : " lies at frame " + ShortestNumber(s.nonFiniteFrame)) + ")" +
           plays;
  }
  if (s.firstNotRising > 0) {
    // No step mends times that run backwards or stand still.
    return "holds sample times that do not rise (sample " + Count(s.firstNotRising) +
           " lies at or before sample " + Count(s.firstNotRising - 1) + ")" + plays;
  }
  std::string where;
  if (s.firstIrregular > 0) {
    where = " (sample " + Count(s.firstIrregular) + " lies at frame " +
            FloatNumber(s.irregularFrame) + ", where the step of those before it puts it at " +
            FloatNumber(s.expectedFrame) + ")";
  }
  return "holds sample times that are not evenly spaced" + where + plays +
         (advice.empty() ? std::string() : "; " + advice);
}

std::string CurveList() {
  std::string list;
  for (int mode = 0; mode < kCurveCount; ++mode) {
    list += (mode == 0 ? "" : ", ") + Count(mode) + " " + kCurveLabels[mode];
  }
  return list;
}

}  // namespace

std::string VerdictText(const PlaybackVerdict& v, const VerdictAdvice& advice) {
  if (!v.Plays()) return FaultText(v);
  const CacheTiming& t = v.timing;
  std::string text;
  const auto add = [&text](const std::string& note) { text += (text.empty() ? "" : "; ") + note; };
  if (v.CutShort()) {
    add("plays only the first " + Count(v.playedSamples) + " of its " + Count(t.numSamples) +
        " samples: the file is cut short, and later frames hold the last of them");
  }
  if (v.UnevenTimes()) add(UnevenText(t, advice.unevenTimes));
  if (v.UnknownCurve()) {
    add("leaves the points as they are between samples: the interpolation mode " + Count(v.mode) +
        " is none of " + CurveList());
  }
  return text;
}

std::string NonFiniteText(const NonFinitePoint& found, const CacheTiming& timing) {
  const double frame = timing.startFrame + found.sample * timing.step;
  return "holds positions that are not finite numbers, the first met at point " +
         Count(found.point) + " of sample " + Count(found.sample) + " (frame " +
         ShortestNumber(frame) + "): such points keep their incoming positions";
}

std::string ShortestNumber(double value) {
  // Spelled out by hand because to_chars may add a sign or more to a NaN.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  std::to_chars_result written;
  // The bound keeps the cast within the range of long long: 100000 is written in full, while 1e20
  // goes to the branch below and becomes "1e+20". Negative zero passes through the integer and
  // comes out as "0".
  if (std::fabs(value) < 1e15 && std::floor(value) == value) {
    written = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
  } else {
    written = std::to_chars(text, text + sizeof text, value);
  }
  return std::string(text, written.ptr);
}
