#pragma once

// The sampling kernel's arithmetic: a run of points of one, two or four
// cached samples (float32 triples where they lie in memory) turned into scene
// positions (double triples). The reading around it is CacheSampling's; these
// run on the vector units VectorUnits.h chose.

#include "Sampling.h"

class SampleWatch;

// Where a run of points lies: which sample each of its slots holds and the
// point its first value belongs to; whether its cached values are to be
// looked at, and where to note what the look found (the slots that hold a
// value that is not a finite number, bit k for slot k; the first such point).
struct RunOrigin {
  const int* slotSample;
  int firstPoint;
  bool look;
  unsigned* notFiniteSlots;
  SampleWatch* watch;
};

// What every run shares: `count` points of the cached samples (one pointer
// per slot, in time order), the incoming positions and where the output
// goes (incoming may be out), the axis convention and the influence, and
// whether the output is written past the caches (an evaluation that moves
// more bytes than the last cache holds: StreamingStoreBytes in
// VectorUnits.h).
struct RunValues {
  const float* const* cached;
  int count;
  const double* incoming;
  double* out;
  bool useYUp;
  double influence;
  bool streamOut;
};

// Each cached point through the axes and the blend (SceneAxes.h); a point
// whose cached value is not a finite number keeps its incoming position.
// One sample, as it is.
void CombineOneSample(const RunValues& run, const RunOrigin& origin);
// Two samples, the linear blend at `mu`: y1 * (1 - mu) + y2 * mu of the
// samples converted and blended one by one (linear and cosine).
void CombineTwoSamples(const RunValues& run, double mu, const RunOrigin& origin);
// Four samples, weighed: influence * sum(w_k * cached_k) + (1 - influence) *
// incoming, converted (see CurveRoundingBound for how it meets the formula).
void CombineFourSamples(const RunValues& run, const CurveWeights& weights, const RunOrigin& origin);
