#pragma once

// Where samples lie that each keep their own time (an MDD file's times, an
// OBJ sequence's frame numbers), and whether they are evenly spaced: the one
// rule that the reader and the tools place such samples by.
//
// The rule, in frames: a float32 time holds its value to 2^-24 of its size,
// so rounding moves a frame by at most that much of the largest frame (taken
// as at least 1). With r = 8 x largest x 2^-24, the samples are evenly spaced
// when every frame rises above the one before and lies within 2r of the
// straight line from the first frame to the last. Then the start is the
// first frame and the step the line's slope, a whole frame or step (or a
// step of 1/n frame) within that rounding taken as exact. Samples that are
// not evenly spaced are played along that same line, from the first frame
// to the last.

#include <cmath>
#include <cstdint>

namespace pcformat {

struct SampleSpacing {
  bool even = true;
  // Frame of sample 0 and frames from one sample to the next, as float32
  // values (the header's kind). Along the line from first to last when the
  // samples are not evenly spaced.
  double start = 0.0;
  double step = 1.0;
  // How far the rounding of the stored times can move a frame (r above).
  double rounding = 0.0;
  // Not evenly spaced: the first sample off the step of the first two (or,
  // failing that, off the line), and the frame that step or line puts it at;
  // sample 0 when its own frame is no finite number.
  std::int64_t firstIrregular = -1;
  double irregularFrame = 0.0;
  double expectedFrame = 0.0;
  // The first sample at or before the one ahead of it (times that do not
  // rise), -1 when they rise throughout. A time that is not a number lies
  // neither before nor after another, so it counts as one that does not rise.
  std::int64_t firstNotRising = -1;
  // The first sample whose frame is not a finite number (and that frame),
  // -1 when every frame is one.
  std::int64_t firstNonFinite = -1;
  double nonFiniteFrame = 0.0;
};

// A whole frame within `slack` of a value is that frame.
inline double SnapToWholeFrame(double frame, double slack) {
  const double whole = std::round(frame);
  return std::fabs(frame - whole) <= slack ? whole : frame;
}

// A whole step, or a step of 1/n frame, within `slack` is that step.
inline double SnapToWholeStep(double step, double slack) {
  const double whole = std::round(step);
  if (whole >= 1 && std::fabs(step - whole) <= slack) return whole;
  if (step > 0 && step < 1) {
    const double parts = std::round(1 / step);
    if (parts >= 2 && std::fabs(step - 1 / parts) <= slack) return 1 / parts;
  }
  return step;
}

// frameOf(k) gives the frame of sample k, 0 <= k < count; it is called a few
// times for each sample, in order.
template <typename FrameOf>
SampleSpacing SpacingOf(std::int64_t count, const FrameOf& frameOf) {
  SampleSpacing s;
  if (count <= 0) return s;
  double largest = 1.0;
  for (std::int64_t k = 0; k < count; ++k) {
    const double frame = frameOf(k);
    if (!std::isfinite(frame)) {
      if (s.firstNonFinite < 0) {
        s.firstNonFinite = k;
        s.nonFiniteFrame = frame;
      }
    } else if (std::fabs(frame) > largest) {
      largest = std::fabs(frame);
    }
  }
  s.rounding = 8 * largest / 16777216.0;
  const double r = s.rounding;
  const double first = frameOf(0);
  const double last = frameOf(count - 1);
  const double fit = count > 1 ? (last - first) / static_cast<double>(count - 1) : 1.0;
  for (std::int64_t k = 1; k < count && s.firstNotRising < 0; ++k) {
    if (!(frameOf(k) > frameOf(k - 1))) s.firstNotRising = k;
  }
  s.even = std::isfinite(first) && s.firstNotRising < 0;
  for (std::int64_t k = 1; k < count && s.even; ++k) {
    s.even = std::fabs(frameOf(k) - (first + static_cast<double>(k) * fit)) <= 2 * r;
  }
  s.start = static_cast<float>(SnapToWholeFrame(first, r));
  s.step = count > 1
               ? static_cast<float>(SnapToWholeStep(fit, 2 * r / static_cast<double>(count - 1)))
               : 1.0;
  if (s.even) return s;

  if (!std::isfinite(first)) {
    s.firstIrregular = 0;
    s.irregularFrame = first;
    s.expectedFrame = first;
    return s;
  }
  // The first sample whose step from the one before differs from the first
  // step; failing that (a slow drift), the first one off the straight line.
  const double firstStep = frameOf(1) - first;
  for (std::int64_t k = 1; k < count; ++k) {
    const double frame = frameOf(k);
    const double before = frameOf(k - 1);
    if (!(frame > before) || !(std::fabs(frame - before - firstStep) <= 2 * r)) {
      s.firstIrregular = k;
      s.irregularFrame = frame;
      s.expectedFrame = before + firstStep;
      return s;
    }
  }
  for (std::int64_t k = 1; k < count; ++k) {
    const double line = first + static_cast<double>(k) * fit;
    if (!(std::fabs(frameOf(k) - line) <= 2 * r)) {
      s.firstIrregular = k;
      s.irregularFrame = frameOf(k);
      s.expectedFrame = line;
      return s;
    }
  }
  return s;
}

}  // namespace pcformat
