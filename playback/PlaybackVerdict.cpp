/*
 * Judging runs in stages, and the first fault found ends it: header, then point count and whole
 * samples, then the place of the time. JudgePlayback builds on JudgeCache and adds the mode and
 * place. SameTelling compares two finished verdicts by the values that matter to their fault or
 * notes.
 */
#include "PlaybackVerdict.h"

#include <cmath>

namespace {

// What the header alone rules out, before any object or time.
PlayFault HeaderFault(const CacheTiming& t) {
  if (!t.countsFit) return PlayFault::kImpossibleCounts;
  if (t.numSamples <= 0) return PlayFault::kNoSamples;
  // The negated comparison also catches a step that is not a number, since every comparison with
  // one is false; isfinite then rejects infinity.
  if (!(t.step > 0.0) || !std::isfinite(t.step)) return PlayFault::kBadStep;
  if (!std::isfinite(t.startFrame)) return PlayFault::kBadStart;
  return PlayFault::kNone;
}

// Numbers told alike: equal, or both not a number.
bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

PlaybackVerdict JudgeCache(const CacheTiming& timing, int objectPoints) {
  PlaybackVerdict verdict;
  verdict.timing = timing;
  verdict.objectPoints = objectPoints == kAnyPointCount ? timing.numPoints : objectPoints;
  verdict.fault = HeaderFault(timing);
  if (verdict.fault != PlayFault::kNone) return verdict;
  // Tested before the empty case, so a cache of 0 points on an object of 10 is a count mismatch,
  // and kNoPoints means both are empty.
  if (verdict.objectPoints != timing.numPoints) {
    verdict.fault = PlayFault::kPointCount;
  } else if (timing.numPoints <= 0) {
    verdict.fault = PlayFault::kNoPoints;
  } else if (timing.wholeSamples <= 0) {
    verdict.fault = PlayFault::kNoWholeSample;
  } else {
    // A file cut short plays the samples it holds whole; later times show
    // the last of them, as times past the end of a whole file show its last.
    verdict.playedSamples =
        timing.wholeSamples < timing.numSamples ? timing.wholeSamples : timing.numSamples;
  }
  return verdict;
}

PlaybackVerdict JudgePlayback(const CacheTiming& timing, int objectPoints, double time,
                              double timeWarp, double offset, int mode) {
  PlaybackVerdict verdict = JudgeCache(timing, objectPoints);
  verdict.mode = mode;
  if (!verdict.Plays()) return verdict;
  // Placed among the played samples: with 40 whole of 100, late times hold at sample 39.
  if (!PlaceTime(time, timeWarp, offset, timing.startFrame, timing.step, verdict.playedSamples,
                 verdict.place)) {
    verdict.fault = PlayFault::kNoFrame;
    verdict.playedSamples = 0;
  }
  return verdict;
}

bool SameTelling(const PlaybackVerdict& a, const PlaybackVerdict& b) {
  if (a.fault != b.fault) return false;
  const CacheTiming& s = a.timing;
  const CacheTiming& t = b.timing;
  switch (a.fault) {
    case PlayFault::kImpossibleCounts:
      return s.numSamples == t.numSamples && s.numPoints == t.numPoints;
    case PlayFault::kBadStep:
      return s.layout == t.layout && Same(s.step, t.step) && s.storedPtsRate == t.storedPtsRate;
    case PlayFault::kBadStart:
      return Same(s.startFrame, t.startFrame);
    case PlayFault::kPointCount:
      return s.numPoints == t.numPoints && a.objectPoints == b.objectPoints;
    case PlayFault::kNoWholeSample:
      return s.numSamples == t.numSamples;
    case PlayFault::kNone:
      break;
    default:
      return true;
  }
  // playedSamples is left out: growing from 40 to 60 whole of 100 tells the same, and reaching 100
  // flips CutShort.
  if (a.CutShort() != b.CutShort() || a.UnevenTimes() != b.UnevenTimes() ||
      a.UnknownCurve() != b.UnknownCurve()) {
    return false;
  }
  if (a.UnevenTimes() && !(Same(s.startFrame, t.startFrame) && Same(s.step, t.step) &&
                           s.spacing.firstNonFinite == t.spacing.firstNonFinite &&
                           s.spacing.firstNotRising == t.spacing.firstNotRising &&
                           s.spacing.firstIrregular == t.spacing.firstIrregular)) {
    return false;
  }
  // Modes count only when unknown: 7 and 9 differ, linear and cubic do not.
  return !a.UnknownCurve() || a.mode == b.mode;
}
