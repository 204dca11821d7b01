#include "BoundKernel.h"

#include <cmath>

#include "BenchSupport.h"
#include "Sampling.h"

namespace bench {

namespace {

// Cached (x, y, z) enters the scene as (x, z, -y), blended with the input.
struct Blend {
  double influence, keep;
  void operator()(const float* cached, const double* in, double* out) const {
    out[0] = influence * cached[0] + keep * in[0];
    out[1] = influence * cached[2] + keep * in[1];
    out[2] = influence * -static_cast<double>(cached[1]) + keep * in[2];
  }
};

}  // namespace

void BoundEvaluate(int mode, const double* incoming, const BoundSamples& samples, int numPoints,
                   double fraction, double influence, double tension, double bias, double* out) {
  const Blend blend{influence, 1.0 - influence};
  const float* const i0 = samples.i0;
  const float* const i1 = samples.i1;
  if (mode == kInterpolateLinear) {
    for (long i = 0; i < 3L * numPoints; i += 3) {
      double a[3], b[3];
      blend(i0 + i, incoming + i, a);
      blend(i1 + i, incoming + i, b);
      for (int c = 0; c < 3; ++c) out[i + c] = LinearInterpolate(a[c], b[c], fraction);
    }
    return;
  }
  const float* const previous = samples.previous;
  const float* const next = samples.next;
  for (long i = 0; i < 3L * numPoints; i += 3) {
    double p[3], a[3], b[3], n[3];
    blend(previous + i, incoming + i, p);
    blend(i0 + i, incoming + i, a);
    blend(i1 + i, incoming + i, b);
    blend(next + i, incoming + i, n);
    for (int c = 0; c < 3; ++c) {
      out[i + c] = HermiteInterpolate(p[c], a[c], b[c], n[c], fraction, tension, bias);
    }
  }
}

Bound::Bound(int mode, int numPoints) : mode_(mode), numPoints_(numPoints) {
  const double p = kFrameBetweenSamples - kStartFrame;
  const int i0 = static_cast<int>(std::floor(p));
  fraction_ = p - i0;
  i0_ = SampleValues(i0, numPoints);
  i1_ = SampleValues(i0 + 1, numPoints);
  if (mode != kInterpolateLinear) {
    previous_ = SampleValues(i0 - 1, numPoints);
    next_ = SampleValues(i0 + 2, numPoints);
  }
}

void Bound::Run(const double* incoming, double* out) const {
  BoundSamples s;
  s.previous = previous_.data();
  s.i0 = i0_.data();
  s.i1 = i1_.data();
  s.next = next_.data();
  BoundEvaluate(mode_, incoming, s, numPoints_, fraction_, influence_, tension_, bias_, out);
}

}  // namespace bench
