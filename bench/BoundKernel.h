#pragma once

// The bound: the least work an evaluation needs. One plain loop reads the
// incoming positions once and the cached float32 samples from memory, turns
// each cached point from Z-up to Y-up, blends it with the incoming point,
// interpolates, and writes the output once; the four-sample curves weigh
// the samples first and blend after, as the plug-in may (Sampling.h). It
// runs on the widest vector units the processor has, as the plug-in does,
// and its samples lie in memory of the kind the case's lie in. Every case is
// measured against it.

#include <cstddef>
#include <vector>

#include "BenchSupport.h"

namespace bench {

// Where a case's samples lie: under "memory" in the loaded file, which the
// core maps on huge pages when it is 8 MiB or more; under "stream" and
// "frame" in the reader's scratch on the heap.
enum class Pages { kHeap, kLikeLoadedFile };
Pages PagesOf(int load);

// Zero-filled memory of one of those kinds, on a cache line.
class BoundMemory {
 public:
  BoundMemory(std::size_t bytes, Pages pages);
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

// What a case must produce: by the curves' formulas, each sample converted
// and blended on its own, and how far each played value may lie from it
// (CurveRoundingBound; 0 where it must be the same bits).
struct Expected {
  std::vector<double> values;
  std::vector<double> slack;
};

// Whether `count` played values are the expected ones.
bool Matches(const double* got, std::size_t count, const Expected& expected);

// The samples of CacheFile(numPoints), laid out as the file holds them, in
// memory of the case's kind; the bound evaluation of them at any frame.
class Bound {
 public:
  Bound(int mode, int numPoints, Pages pages);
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
  double influence_ = kInfluence;
  double tension_ = 0.0;
  double bias_ = 0.0;
  BoundMemory body_;
};

}  // namespace bench
