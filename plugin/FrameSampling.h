#pragma once

// The operator's sampling functions on the host's position arrays. The work
// is the sampling kernel's (CacheSampling.h); these unpack the arrays and
// hand the result back.

#include "PlaybackVerdict.h"
#include "host_sdk.h"

class PointCacheCore;
class SampleWatch;

// From a time to the operator's output: judges the cache (JudgePlayback) on
// the positions' count at the time and plays from the verdict (PlayVerdict).
// A watch kept from one call to the next, as the operator keeps one, spares
// looking again at samples found finite (SampleWatch.h); it begins anew here.
void CalculatePosArray(PointCacheCore* cache, double time, double timeWarp, double offset,
                       double influence, XSI::Geometry& geometry,
                       XSI::MATH::CVector3Array& positions, bool useYUp, int mode, double tension,
                       double bias, host::KeptPositions* kept = nullptr,
                       SampleWatch* watch = nullptr);

// Writes what the cache plays by `verdict` into `positions`, blending
// against a copy of the geometry's current positions. On a sample time the
// sample comes through ReadFrameData. `positions` passes through unchanged
// when the verdict says the cache does not play, its count or the
// geometry's is not the verdict's object's, or between samples the mode is
// none of the five. A point whose cached value is not a finite number keeps
// its incoming position; `watch`, when given, spares looking at samples
// known to be finite and notes the first such point (SampleWatch.h). With
// `kept`, a `positions` that shares its values with the geometry's takes the
// kept array for the result (see host::KeptPositions) instead of a new one.
void PlayVerdict(PointCacheCore& cache, const PlaybackVerdict& verdict, double influence,
                 XSI::Geometry& geometry, XSI::MATH::CVector3Array& positions, bool useYUp,
                 double tension, double bias, host::KeptPositions* kept = nullptr,
                 SampleWatch* watch = nullptr);

// The operator's evaluation: what PlayVerdict writes, into the array `kept`
// holds (a new one when the count changed), which `positions` then takes;
// the geometry's positions are fetched once, and only where playing reads
// them (ReadsIncoming): a host whose arrays are copies copies them only
// then. The verdict is judged on the geometry's point count. False, with
// `positions` untouched, where the cache does not write every value (it
// does not play, or between samples the mode is none of the five): the
// input then passes through.
bool PlayIntoKept(PointCacheCore& cache, const PlaybackVerdict& verdict, double influence,
                  XSI::Geometry& geometry, bool useYUp, double tension, double bias,
                  host::KeptPositions& kept, XSI::MATH::CVector3Array& positions,
                  SampleWatch* watch);

// Reads one whole sample into the first numPoints elements of `out`: axes
// turned to Y-up unless useYUp, blended with `incoming` below influence 1.
// Does nothing when either array holds fewer than numPoints elements.
void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out,
                   SampleWatch* watch = nullptr);
