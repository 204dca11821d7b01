#include "BoundKernel.h"

#include <cmath>

#include "BenchSupport.h"
#include "Interpolation.h"

namespace bench {

void BoundEvaluate(int mode, const double* incoming, const BoundSamples& samples, int numPoints,
                   double fraction, double influence, double tension, double bias, double* out) {
  const double keep = 1.0 - influence;
  // Cached (x, y, z) enters the scene as (x, z, -y), blended with the input.
  const auto scene = [&](const float* cached, int i, int axis) {
    const float* p = cached + 3 * static_cast<long>(i);
    const double value = axis == 0 ? p[0] : axis == 1 ? p[2] : -static_cast<double>(p[1]);
    return influence * value + keep * incoming[3 * static_cast<long>(i) + axis];
  };
  if (mode == kInterpolateLinear) {
    for (int i = 0; i < numPoints; ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        out[3 * static_cast<long>(i) + axis] =
            LinearInterpolate(scene(samples.i0, i, axis), scene(samples.i1, i, axis), fraction);
      }
    }
    return;
  }
  for (int i = 0; i < numPoints; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      out[3 * static_cast<long>(i) + axis] = HermiteInterpolate(
          scene(samples.previous, i, axis), scene(samples.i0, i, axis), scene(samples.i1, i, axis),
          scene(samples.next, i, axis), fraction, tension, bias);
    }
  }
}

Bound::Bound(int mode, int numPoints) : mode_(mode), numPoints_(numPoints) {
  const double p = kFrameBetweenSamples - kStartFrame;
  const int i0 = static_cast<int>(std::floor(p));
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
  const double p = kFrameBetweenSamples - kStartFrame;
  BoundEvaluate(mode_, incoming, s, numPoints_, p - std::floor(p), kInfluence, 0.0, 0.0, out);
}

}  // namespace bench
