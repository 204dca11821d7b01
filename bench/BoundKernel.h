#pragma once

// The bound: the least time an evaluation can take on this machine. It
// moves only the bytes the job needs (the samples' float32 values the curve
// reads, the incoming doubles when the influence is below 1, the output
// doubles once) at the best this machine does: every array on huge pages
// where the system offers them, the output written past the caches
// (streaming stores) once the evaluation's bytes outgrow the last cache,
// and the arithmetic on the widest vector units the plug-in may use (AVX2
// where the processor has it), four points at a time. It turns each cached
// point from Z-up to Y-up, blends and interpolates as the curves' formulas
// say; the four-sample curves weigh the samples first and blend after, as
// the plug-in may (Sampling.h). Every case is measured against it.

#include <cstddef>
#include <vector>

#include "BenchSupport.h"

namespace bench {

// Which pages the bound's memory lies on from 2 MiB on: huge pages where
// the system offers them, or the small pages of the heap, where a host's
// position arrays lie.
enum class Pages { kHuge, kSmall };

// Zero-filled memory on a cache line, on pages of the kind given.
class BoundMemory {
 public:
  explicit BoundMemory(std::size_t bytes, Pages pages = Pages::kHuge);
  ~BoundMemory();
  BoundMemory(const BoundMemory&) = delete;
  BoundMemory& operator=(const BoundMemory&) = delete;
  unsigned char* Bytes() const { return bytes_; }

 private:
  unsigned char* bytes_ = nullptr;
  void* mapped_ = nullptr;
  std::size_t mappedLength_ = 0;
  std::vector<unsigned char> heap_;
};

// An array of doubles in BoundMemory: the bound's incoming and output
// positions.
class BoundValues {
 public:
  explicit BoundValues(const std::vector<double>& values, Pages pages = Pages::kHuge);
  double* Data() const { return reinterpret_cast<double*>(memory_.Bytes()); }
  std::size_t Count() const { return count_; }

 private:
  std::size_t count_;
  BoundMemory memory_;
};

// What a case must produce: by the curves' formulas, each sample converted
// and blended on its own, and how far each played value may lie from it
// (CurveRoundingBound; 0 where it must be the same bits).
struct Expected {
  std::vector<double> values;
  std::vector<double> slack;
};

// Whether `count` played values are the expected ones.
bool Matches(const double* got, std::size_t count, const Expected& expected);

// The samples of CacheFile(numPoints) in BoundMemory; the bound evaluation
// of them at any frame, at the influence given.
class Bound {
 public:
  Bound(int mode, int numPoints, double influence);
  void Run(double frame, const double* incoming, double* out) const;
  // What a case in `mode` must produce from these samples at `frame`.
  Expected ExpectedAt(int mode, double frame, const double* incoming) const;
  int Mode() const { return mode_; }

 private:
  const float* Sample(int k) const;

  int mode_;
  int numPoints_;
  // Members, not constants: the bound must not gain from the compiler
  // folding settings that the plug-in only learns at run time.
  double influence_;
  double tension_ = 0.0;
  double bias_ = 0.0;
  BoundMemory samples_;
};

}  // namespace bench
