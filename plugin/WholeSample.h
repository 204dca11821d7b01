#pragma once

// Host-free on purpose: pcache includes it to chart what the operator shows.

#include <cmath>

// A cache keeps its start frame and step as float32, so the place of a time
// that was recorded on sample k can come out a hair off k: frame 2 of a cache
// from frame 1 with a step of 0.1 (stored as 0.100000001) lands at
// 9.99999985. A position within what that rounding can cause of a whole
// sample is that sample, so that every curve shows the recorded sample there;
// positions clearly between samples are returned as they are.
inline double SnapToWholeSample(double position, double startFrame, double sampleRate) {
  // Half a float32 unit in the last place, relative, for each of the two
  // header values, and a little for the double arithmetic after them.
  constexpr double kFloatRounding = 1.0 / 16777216.0 + 1e-15;
  // Near this many thousand samples the rounding could reach further; a
  // position this close to a sample is on it for any viewer, and one
  // further off is left between samples.
  constexpr double kMaxReach = 1.0 / 256.0;
  const double nearest = std::floor(position + 0.5);
  const double reach = std::fmin(
      kFloatRounding * (std::fabs(nearest) + std::fabs(startFrame / sampleRate)), kMaxReach);
  return std::fabs(position - nearest) <= reach ? nearest : position;
}
