#pragma once

#include "PlaybackWarnings.h"
#include "PointCacheCore.h"

// What one operator instance keeps from Init to Term, behind the pointer that
// the host holds as the instance's user data: its cache reader, and what an
// evaluation needs to know of the ones before it.
struct OperatorInstance {
  PointCacheCore cache;
  // What the instance last told the user about its cache.
  PlaybackWarnings warnings;
};
