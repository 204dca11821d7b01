#pragma once

// The cache that the operator tests play through the host, and what the
// operator must show of it at any frame.

#include <algorithm>
#include <cmath>
#include <vector>

#include "CacheFixture.h"
#include "Interpolation.h"

constexpr int kPoints = 4;  // a 2 x 2 grid
constexpr double kTension = 0.5;
constexpr double kBias = 0.25;

// Twelve samples at frames 1 to 12. Cached point i of sample k is
// (i + 10k, 2k^2, -k), Z-up; the scene sees it as (i + 10k, -k, -2k^2).
inline std::vector<Sample> CachedSamples(double scale = 1.0) {
  std::vector<Sample> samples;
  for (int k = 0; k < 12; ++k) {
    Sample sample;
    for (int i = 0; i < kPoints; ++i) {
      sample.push_back(scale * (i + 10 * k));
      sample.push_back(scale * 2 * k * k);
      sample.push_back(scale * -k);
    }
    samples.push_back(sample);
  }
  return samples;
}

inline Sample SceneSample(int k) {
  Sample scene;
  for (int i = 0; i < kPoints; ++i) {
    scene.push_back(i + 10 * k);
    scene.push_back(-k);
    scene.push_back(-2.0 * k * k);
  }
  return scene;
}

// What the operator must show at a frame: the sample on a sample time,
// otherwise the mode's curve through the neighbouring samples.
inline Sample Expected(double frame, int mode) {
  const double p = std::min(std::max(frame - 1.0, 0.0), 11.0);
  const int i0 = static_cast<int>(std::floor(p));
  const double f = p - i0;
  if (f == 0) return SceneSample(i0);
  const Sample y0 = SceneSample(std::max(i0 - 1, 0)), y1 = SceneSample(i0),
               y2 = SceneSample(i0 + 1), y3 = SceneSample(std::min(i0 + 2, 11));
  Sample out;
  for (std::size_t j = 0; j < y1.size(); ++j) {
    switch (mode) {
      case kInterpolateLinear:
        out.push_back(LinearInterpolate(y1[j], y2[j], f));
        break;
      case kInterpolateCosine:
        out.push_back(CosineInterpolate(y1[j], y2[j], f));
        break;
      case kInterpolateCubic:
        out.push_back(CubicInterpolate(y0[j], y1[j], y2[j], y3[j], f));
        break;
      case kInterpolateHermite:
        out.push_back(HermiteInterpolate(y0[j], y1[j], y2[j], y3[j], f, kTension, kBias));
        break;
      default:
        out.push_back(BezierInterpolate(y0[j], y1[j], y2[j], y3[j], f));
        break;
    }
  }
  return out;
}
