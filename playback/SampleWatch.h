#pragma once

// What playback learns of a cache's samples as it reads them: which samples
// it found to hold finite numbers only, so that later reads of them need not
// look at every value again (that look would cost an evaluation a good part
// of its time), and the first point of an evaluation whose cached value is
// not a finite number. The operator keeps one per instance and hands it to
// every read; a read without one looks at every value.

#include <cstdint>

#include "PlaybackVerdict.h"

class PointCacheCore;

class SampleWatch {
 public:
  SampleWatch();

  // Before an evaluation's reads: forgets what they found last time, and
  // every sample it knew once the reader has parsed a file since (another
  // file, or the same one changed).
  void Begin(const PointCacheCore& cache);
  // The first point that the reads since Begin found with a cached value
  // that is not a finite number.
  const NonFinitePoint& Found() const { return found_; }

  // For the sampling kernel.
  bool KnownFinite(int sample) const { return slots_[Slot(sample)] == sample; }
  void NoteFinite(int sample) { slots_[Slot(sample)] = sample; }
  void NoteNotFinite(int sample, int point);

 private:
  // Sample s is kept in slot s % kSlots: enough for the neighbourhood that
  // playback moves through, without memory of its own to allocate; in a
  // cache of more samples some are looked at again.
  static constexpr int kSlots = 1024;
  static int Slot(int sample) { return static_cast<int>(static_cast<unsigned>(sample) % kSlots); }

  int slots_[kSlots];
  std::uint64_t parses_ = 0;
  NonFinitePoint found_;
};
