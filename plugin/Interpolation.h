#pragma once

// The five one-coordinate curves between cached samples. mu is the fraction of
// the way from the sample before the evaluation time (y1, p1) to the sample
// after it (y2, p2); y0/p0 and y3/p3 are the samples one further out on each
// side. Every curve's weights sum to 1, so equal inputs come back unchanged.
//
// Host-free on purpose: tools include this header to plot the curves.

#include <cmath>

// Interpolation modes, as the operator's "Interpolation" parameter holds them.
enum InterpolationMode {
  kInterpolateLinear = 0,
  kInterpolateCosine = 1,
  kInterpolateCubic = 2,
  kInterpolateHermite = 3,
  kInterpolateBezier = 4,
};

inline double LinearInterpolate(double y1, double y2, double mu) {
  return y1 * (1.0 - mu) + y2 * mu;
}

// The eased fraction of the cosine curve; it depends on mu alone, so a caller
// that interpolates many values at one mu computes it once.
inline double CosineEase(double mu) {
  const double kPi = 3.141592653589793;
  return (1.0 - std::cos(mu * kPi)) * 0.5;
}

inline double CosineInterpolate(double y1, double y2, double mu) {
  return LinearInterpolate(y1, y2, CosineEase(mu));
}

// Passes through y1 at mu 0 and y2 at mu 1.
inline double CubicInterpolate(double y0, double y1, double y2, double y3, double mu) {
  const double mu2 = mu * mu;
  const double a0 = y3 - y2 - y0 + y1;
  const double a1 = y0 - y1 - a0;
  const double a2 = y2 - y0;
  const double a3 = y1;
  return a0 * mu * mu2 + a1 * mu2 + a2 * mu + a3;
}

// Tension 1 flattens both tangents to zero; bias shifts each tangent's weight
// between the interval before it and the interval after it.
inline double HermiteInterpolate(double y0, double y1, double y2, double y3, double mu,
                                 double tension, double bias) {
  const double mu2 = mu * mu;
  const double mu3 = mu2 * mu;
  const double m0 =
      (y1 - y0) * (1 + bias) * (1 - tension) / 2 + (y2 - y1) * (1 - bias) * (1 - tension) / 2;
  const double m1 =
      (y2 - y1) * (1 + bias) * (1 - tension) / 2 + (y3 - y2) * (1 - bias) * (1 - tension) / 2;
  const double a0 = 2 * mu3 - 3 * mu2 + 1;
  const double a1 = mu3 - 2 * mu2 + mu;
  const double a2 = mu3 - mu2;
  const double a3 = -2 * mu3 + 3 * mu2;
  return a0 * y1 + a1 * m0 + a2 * m1 + a3 * y2;
}

// Runs from p0 to p3 and passes through neither p1 nor p2: used on
// (previous, i0, i1, next), it starts near the sample before i0.
inline double BezierInterpolate(double p0, double p1, double p2, double p3, double mu) {
  const double s = 1.0 - mu;
  return s * s * s * p0 + 3 * mu * s * s * p1 + 3 * mu * mu * s * p2 + mu * mu * mu * p3;
}
