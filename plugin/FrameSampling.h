#pragma once

// Playback sampling: from a time and an open cache to the operator's output
// positions. The kernel works on plain position storage (x, y, z doubles, one
// triple per point, contiguous) so that tests and benchmarks drive it without
// a host; CalculatePosArray and ReadFrameData wrap it for the host's arrays.

#include "host_sdk.h"

class PointCacheCore;

// Where a time falls in a cache: on sample i0 when fraction is 0, otherwise
// the fraction of the way from i0 to i1. previous and next are the samples one
// further out, held at the first and last sample.
struct CachePosition {
  int numPoints = 0;
  int i0 = 0;
  int i1 = 0;
  int previous = 0;
  int next = 0;
  double fraction = 0.0;
};

// Maps time to a place in the cache: the offset is taken off first, the warp
// then scales about frame 0, and the result is held to the first and last
// sample. Returns false when the positions must pass through unchanged: the
// cache's point count differs from `count`, the cache has no samples, its
// sample rate is not a positive finite number, or the time is not a number.
bool LocateSample(PointCacheCore& cache, double time, double timeWarp, double offset, int count,
                  CachePosition& where);

// Reads one whole sample into outXyz: axes turned from Z-up to Y-up unless
// useYUp, and each coordinate blended with incomingXyz when influence is below
// 1 (below 0 it extrapolates away from the cache). incomingXyz may be outXyz.
void ReadSample(PointCacheCore& cache, int sample, bool useYUp, double influence, int numPoints,
                const double* incomingXyz, double* outXyz);

// Reads the samples that `where` and the mode need (previous, next, i0, i1, in
// that order) and writes the interpolated positions. On a sample the sample is
// shown in every mode; between samples an unknown mode leaves positionsXyz as
// it was. incomingXyz is the blend source and may be positionsXyz.
void SampleCache(PointCacheCore& cache, const CachePosition& where, const double* incomingXyz,
                 double* positionsXyz, bool useYUp, double influence, int mode, double tension,
                 double bias);

// LocateSample then SampleCache; positionsXyz holds `count` points.
void SamplePositions(PointCacheCore& cache, double time, double timeWarp, double offset,
                     double influence, const double* incomingXyz, double* positionsXyz, int count,
                     bool useYUp, int mode, double tension, double bias);

// The host-facing forms. CalculatePosArray blends against a copy of the
// geometry's current positions and writes into `positions`, which passes
// through unchanged when nothing can be sampled.
void CalculatePosArray(PointCacheCore* cache, double time, double timeWarp, double offset,
                       double influence, XSI::Geometry& geometry,
                       XSI::MATH::CVector3Array& positions, bool useYUp, int mode, double tension,
                       double bias);

// CalculatePosArray for positions that are a copy of the geometry's own, as
// the operator takes them: they are the blend source too, so no second copy
// is asked of the host, and a result that replaces every value goes into a
// new array instead of a private copy of a shared one. Same results.
void CalculateOverInput(PointCacheCore* cache, double time, double timeWarp, double offset,
                        double influence, XSI::MATH::CVector3Array& positions, bool useYUp,
                        int mode, double tension, double bias);

// Overwrites the first numPoints elements of `out`; does nothing when either
// array holds fewer.
void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out);
