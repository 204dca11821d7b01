#pragma once

// The one verdict on whether a cache plays: from what its header and size
// say (CacheTiming), on an object of some point count, at a time, in a
// mode. The operator judges once per evaluation, plays from the verdict's
// place and warns from it; pcache gives the same verdict in the same words
// (VerdictText.h). Pure: no file, no host.

#include "SampleSpacing.h"
#include "Sampling.h"

// What a cache's header and size say of its samples: everything the verdict
// needs of a file. TimingOf (CacheSampling.h) fills it from an open cache.
struct CacheTiming {
  int layout = 0;  // pcformat::LayoutType
  int numPoints = 0;
  int numSamples = 0;
  int wholeSamples = 0;  // samples whose every value lies in the file
  double startFrame = 0.0;
  double step = 0.0;      // frames from one sample to the next
  int storedPtsRate = 0;  // PTS: the rate field as stored
  bool countsFit = true;  // false: counts that no file can hold
  // How the samples lie on frames: evenly spaced but for an MDD file whose
  // times are not (which then names its first sample off the step).
  pcformat::SampleSpacing spacing;
};

// What keeps a cache from playing; kNone when it plays.
enum class PlayFault : int {
  kNone = 0,
  kImpossibleCounts,  // the header counts more than any file holds, or less than nothing
  kNoSamples,
  kBadStep,        // not a positive finite number of frames
  kBadStart,       // not a finite frame
  kPointCount,     // the cache's point count is not the object's
  kNoPoints,       // no points, in the cache and the object alike
  kNoWholeSample,  // cut short before its first whole sample
  kNoFrame,        // the time, Offset or TimeWarp is not a number
};

// The first point that a read found with a cached value that is not a finite
// number; such points keep their incoming positions. Found while playing,
// not by the verdict: only the samples a time needs are read.
struct NonFinitePoint {
  int sample = -1;
  int point = -1;
  bool Found() const { return sample >= 0; }
};

// Judged without an object: any point count the cache has is the object's.
constexpr int kAnyPointCount = -1;

struct PlaybackVerdict {
  PlayFault fault = PlayFault::kNone;
  CacheTiming timing;
  int objectPoints = 0;
  // The samples it plays: all of them, or the whole ones of a file cut
  // short; 0 when it does not play.
  int playedSamples = 0;
  int mode = kInterpolateLinear;
  // Where the time falls among the played samples (JudgePlayback only).
  SamplePlace place;

  bool Plays() const { return fault == PlayFault::kNone; }
  // It plays, and something of it is worth telling: samples missing at the
  // end, uneven times played as even, a curve that none of the five is.
  bool CutShort() const { return Plays() && playedSamples < timing.numSamples; }
  bool UnevenTimes() const { return Plays() && !timing.spacing.even; }
  bool UnknownCurve() const { return Plays() && !IsInterpolationMode(mode); }
  bool HasNote() const { return CutShort() || UnevenTimes() || UnknownCurve(); }
  // Plays whole, with nothing to tell.
  bool Clean() const { return Plays() && !HasNote(); }
};

// The file on its own, whatever the time: what pcache check, plot, preview
// and dump say. With objectPoints other than kAnyPointCount, also whether
// it fits an object of that many points.
PlaybackVerdict JudgeCache(const CacheTiming& timing, int objectPoints = kAnyPointCount);

// One evaluation: on objectPoints points, at the time (offset taken off,
// then warped, as PlaceTime maps it), in the mode.
PlaybackVerdict JudgePlayback(const CacheTiming& timing, int objectPoints, double time,
                              double timeWarp, double offset, int mode);

// Whether two verdicts on one file would be told in the same words, but for
// how many samples of a file cut short are whole: a cache that another
// program is still writing stays one warning until it plays whole.
bool SameTelling(const PlaybackVerdict& a, const PlaybackVerdict& b);
