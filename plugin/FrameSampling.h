#pragma once

// The operator's sampling functions on the host's position arrays. The work
// is the sampling kernel's (CacheSampling.h); these unpack the arrays and
// hand the result back.

#include "host_sdk.h"

class PointCacheCore;

// From a time to the operator's output: maps the time to the cache's samples
// and writes the interpolated positions into `positions`, blending against a
// copy of the geometry's current positions. On a sample time the sample comes
// through ReadFrameData. `positions` passes through unchanged when nothing can
// be sampled: its count or the geometry's differs from the cache's, the cache
// has no playable sample, or between samples the mode is none of the five.
// With `kept`, a `positions` that shares its values with the geometry's takes
// the kept array for the result (see host::KeptPositions) instead of a new one.
void CalculatePosArray(PointCacheCore* cache, double time, double timeWarp, double offset,
                       double influence, XSI::Geometry& geometry,
                       XSI::MATH::CVector3Array& positions, bool useYUp, int mode, double tension,
                       double bias, host::KeptPositions* kept = nullptr);

// Reads one whole sample into the first numPoints elements of `out`: axes
// turned to Y-up unless useYUp, blended with `incoming` below influence 1.
// Does nothing when either array holds fewer than numPoints elements.
void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out);
