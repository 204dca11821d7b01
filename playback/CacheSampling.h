#pragma once

// The sampling kernel: from an open cache and a time to positions held as
// plain doubles (x, y, z of each point, one triple after another). It knows
// no host; the operator's CalculatePosArray and ReadFrameData hand it their
// arrays, and tests, fuzzers and tools call it directly.

#include "PlaybackVerdict.h"

class PointCacheCore;
class SampleWatch;

// What the header of the open cache says of its samples, through its
// getters, how many of them the file holds whole (fewer when it was cut
// short), and what the core found of its counts and times.
CacheTiming TimingOf(const PointCacheCore& cache);

// Where the time falls, when JudgePlayback says the cache plays on `count`
// points; false, with `place` untouched, when it does not.
bool LocateSample(PointCacheCore& cache, double time, double timeWarp, double offset, int count,
                  SamplePlace& place);

// Reads one whole sample into outXyz: axes turned from Z-up to Y-up unless
// useYUp (SceneAxes.h), and each coordinate blended with incomingXyz when
// influence is below 1 (below 0 it extrapolates away from the cache).
// incomingXyz may be outXyz. A point whose cached value is not a finite
// number keeps its incoming position. With a watch, samples it knows to
// hold finite numbers only are not looked at again, and the first point
// found that holds one that is not is noted in it (SampleWatch.h).
void ReadSample(PointCacheCore& cache, int sample, bool useYUp, double influence, int numPoints,
                const double* incomingXyz, double* outXyz, SampleWatch* watch = nullptr);

// Between two samples (place.fraction above 0): reads the samples the mode's
// curve needs, as ReadSample would read each (previous, next, i0, i1, in that
// order, or i0 and i1), and writes the curve's value of every coordinate; a
// point that any of them holds as no finite number keeps its incoming
// position, and the watch is used, as in ReadSample. A mode outside the five writes nothing
// (positionsXyz may then be null). Either way the cursor ends after the last
// value of sample i1. incomingXyz may be positionsXyz.
void SampleBetween(PointCacheCore& cache, const SamplePlace& place, int numPoints,
                   const double* incomingXyz, double* positionsXyz, bool useYUp, double influence,
                   int mode, double tension, double bias, SampleWatch* watch = nullptr);

// Whether playing at `place` in `mode` (ReadSample on a sample, SampleBetween
// between) reads incomingXyz: below influence 1 to blend with it, and where
// a sample it reads may hold a value that is not a finite number (that
// point keeps its incoming position), unless the watch knows it holds none.
// A caller that has to fetch the incoming positions fetches them only then.
bool ReadsIncoming(const SamplePlace& place, int mode, double influence, const SampleWatch* watch);
