#pragma once

// The bound: the least work an evaluation between two samples needs. One
// plain loop reads the incoming positions once and the cached float32 samples
// from memory, turns each cached point from Z-up to Y-up, blends it with the
// incoming point, interpolates, and writes the output once. Every case is
// measured against it, and its result is what the case must produce.

#include <vector>

#include "BenchSupport.h"

namespace bench {

struct BoundSamples {
  // x, y, z float32 triples as a cache stores them; previous and next only
  // for the four-sample curves.
  const float* previous = nullptr;
  const float* i0 = nullptr;
  const float* i1 = nullptr;
  const float* next = nullptr;
};

// mode: 0 linear or 3 hermite.
void BoundEvaluate(int mode, const double* incoming, const BoundSamples& samples, int numPoints,
                   double fraction, double influence, double tension, double bias, double* out);

// The samples that kFrameBetweenSamples needs, loaded as the cache holds
// them, and the bound evaluation over them.
class Bound {
 public:
  Bound(int mode, int numPoints);
  void Run(const double* incoming, double* out) const;

 private:
  int mode_;
  int numPoints_;
  // Members, not constants: the bound must not gain from the compiler
  // folding settings that the plug-in only learns at run time.
  double fraction_ = 0.0;
  double influence_ = kInfluence;
  double tension_ = 0.0;
  double bias_ = 0.0;
  std::vector<float> previous_, i0_, i1_, next_;
};

}  // namespace bench
