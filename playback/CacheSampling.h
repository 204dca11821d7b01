#pragma once

// The sampling kernel: from an open cache and a time to positions held as
// plain doubles (x, y, z of each point, one triple after another). It knows
// no host; the operator's CalculatePosArray and ReadFrameData hand it their
// arrays, and tests, fuzzers and tools call it directly.

#include "Sampling.h"

class PointCacheCore;

// What the header of the open cache says of its samples, through its getters,
// and how many of them the file holds whole (fewer when it was cut short).
struct CacheTiming {
  int numPoints = 0;
  int numSamples = 0;
  int wholeSamples = 0;
  double startFrame = 0.0;
  double sampleRate = 0.0;
};
CacheTiming TimingOf(PointCacheCore& cache);

// PlaceTime over the cache's header. False also when the cache's point count
// differs from `count`, which leaves the positions as they are. A file cut
// short plays the samples it holds whole.
bool LocateSample(PointCacheCore& cache, double time, double timeWarp, double offset, int count,
                  SamplePlace& place);

// Reads one whole sample into outXyz: axes turned from Z-up to Y-up unless
// useYUp, and each coordinate blended with incomingXyz when influence is below
// 1 (below 0 it extrapolates away from the cache). incomingXyz may be outXyz.
void ReadSample(PointCacheCore& cache, int sample, bool useYUp, double influence, int numPoints,
                const double* incomingXyz, double* outXyz);

// Between two samples (place.fraction above 0): reads the samples the mode's
// curve needs, as ReadSample would read each (previous, next, i0, i1, in that
// order, or i0 and i1), and writes the curve's value of every coordinate.
// A mode outside the five writes nothing (positionsXyz may then be null).
// Either way the cursor ends after the last value of sample i1. incomingXyz
// may be positionsXyz.
void SampleBetween(PointCacheCore& cache, const SamplePlace& place, int numPoints,
                   const double* incomingXyz, double* positionsXyz, bool useYUp, double influence,
                   int mode, double tension, double bias);
