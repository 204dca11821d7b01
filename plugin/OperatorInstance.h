#pragma once

#include "PathConversion.h"
#include "PlaybackWarnings.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "host_sdk.h"

// What one operator instance keeps from Init to Term, behind the pointer that
// the host holds as the instance's user data: its cache reader, and what an
// evaluation needs to know of the ones before it.
struct OperatorInstance {
  PointCacheCore cache;
  // The file name as the core opens it, converted when it changes.
  KeptPathConversion path;
  // What the instance last told the user about its cache.
  PlaybackWarnings warnings;
  // Which samples of the cache its reads found finite.
  SampleWatch watch;
  // The output positions of the last evaluation, written again by the next
  // one while the point count stays the same; released when the cache
  // changes or cannot be opened. (The cache reads into the scratch that
  // every instance shares, SharedReadScratch in OperatorEvaluate.cpp.)
  host::KeptPositions positions;
};
