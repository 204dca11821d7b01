#pragma once

// Why an operator leaves its object as it is, told once. Each evaluation
// names what keeps its cache from playing (a file that does not open or
// cannot be played, another point count, a file cut short, an unknown
// interpolation mode) or nothing; PlaybackWarnings logs a warning only when
// that changes, so an operator that evaluates at every frame does not fill
// the log, a fixed cache is silent and a fault that comes back is told again.

#include <string>

#include "host_sdk.h"

class PointCacheCore;

// The faults, as the end of a sentence that begins with the operator and
// its object ("leaves the points as they are: ..."). Each names the file.

// A path that does not convert to the narrow name the core opens.
std::wstring PathFault(const wchar_t* path);
// An OpenCache that failed, with the core's reason.
std::wstring OpenFault(const wchar_t* path, const PointCacheCore& cache);
// What keeps an opened cache from playing on numPoints points at this time,
// or plays it only in part; empty when it plays whole. The checks are those
// of the sampling kernel, so that every fault that leaves the points
// unchanged is named.
std::wstring PlaybackFault(const wchar_t* path, PointCacheCore& cache, int numPoints, double time,
                           double timeWarp, double offset, int mode);

class PlaybackWarnings {
 public:
  // Logs `fault` as a warning of the operator of `ctxt` unless it is the
  // fault noted last; an empty fault (the cache plays, or no file is
  // chosen) is noted silently, so that the next fault is told again.
  void Note(const std::wstring& fault, const XSI::OperatorContext& ctxt);

 private:
  std::wstring last_;
};
