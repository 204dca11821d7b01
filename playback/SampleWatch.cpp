/*
 * Forgets the samples known finite when the cache's parse count changes, and holds an evaluation's
 * first non-finite point until the next Begin.
 */
#include "SampleWatch.h"

#include "PointCacheCore.h"

SampleWatch::SampleWatch() {
  for (int& slot : slots_) slot = -1;
}

void SampleWatch::Begin(const PointCacheCore& cache) {
  found_ = NonFinitePoint();
  if (cache.GetParseCount() == parses_) return;
  parses_ = cache.GetParseCount();
  for (int& slot : slots_) slot = -1;
}

void SampleWatch::NoteNotFinite(int sample, int point) {
  if (found_.Found()) return;
  found_.sample = sample;
  found_.point = point;
}
