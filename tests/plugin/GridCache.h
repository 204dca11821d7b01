#pragma once

// The cache that the operator tests play on the host's 2 x 2 grid, and what
// the operator must show of it.

#include <vector>

#include "Bytes.h"
#include "PlaybackModel.h"

namespace gridcache {

using zrtest::Sample;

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

inline zrtest::Bytes CacheFile(double scale = 1.0) {
  return zrtest::Pc2File(kPoints, 1.0f, 1.0f, CachedSamples(scale));
}

// Sample k as the scene sees it, worked out by hand.
inline Sample SceneSample(int k) {
  Sample scene;
  for (int i = 0; i < kPoints; ++i) {
    scene.push_back(i + 10 * k);
    scene.push_back(-k);
    scene.push_back(-2.0 * k * k);
  }
  return scene;
}

// What the operator shows at a frame in a mode, with the tests' tension and
// bias, the parameters otherwise at their defaults.
inline Sample Expected(double frame, int mode, const Sample& input) {
  zrtest::PlaySettings s;
  s.time = frame;
  s.mode = mode;
  s.tension = kTension;
  s.bias = kBias;
  return zrtest::ModelPlay({1.0, 1.0, CachedSamples()}, s, input);
}

}  // namespace gridcache
