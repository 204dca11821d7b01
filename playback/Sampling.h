#pragma once

// The two rules of playback that know nothing of files or hosts: where a time
// falls among a cache's samples, and the five curves between samples. The
// operator, pcache, the tests' models and the fuzzers all take them from
// here, so a frame shows the same positions wherever it is computed.

#include <cmath>

// Interpolation modes, as the operator's "Interpolation" parameter holds them.
enum InterpolationMode {
  kInterpolateLinear = 0,
  kInterpolateCosine = 1,
  kInterpolateCubic = 2,
  kInterpolateHermite = 3,
  kInterpolateBezier = 4,
};

inline bool IsInterpolationMode(int mode) {
  return mode >= kInterpolateLinear && mode <= kInterpolateBezier;
}

// The modes' names, by mode: the labels of the operator's list, the words
// of pcache's --mode. Written once here; everyone who names a curve reads it.
inline constexpr const char* kCurveLabels[] = {"linear", "cosine", "cubic", "hermite", "bezier"};
constexpr int kCurveCount = static_cast<int>(sizeof kCurveLabels / sizeof kCurveLabels[0]);
static_assert(kCurveCount == kInterpolateBezier + 1, "a label for every mode");

// Null for a mode that is none of the five.
inline const char* CurveLabel(int mode) {
  return IsInterpolationMode(mode) ? kCurveLabels[mode] : nullptr;
}

// Where a time falls: on sample i0 when fraction is 0, otherwise the fraction
// of the way from i0 to i1 = i0 + 1. previous and next are the samples one
// further out, held at the first and the last sample.
struct SamplePlace {
  int i0 = 0;
  int i1 = 0;
  int previous = 0;
  int next = 0;
  double fraction = 0.0;
};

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

// The offset is taken off the time first, the warp then scales about frame 0
// (not about the start frame), and the frame is held to the first and last
// sample; a position a float32 rounding off a sample is that sample. False
// when no place exists: no samples, a step that is not a positive finite
// number, a start frame that is not finite, or a time, offset or warp that
// gives no number.
inline bool PlaceTime(double time, double timeWarp, double offset, double startFrame,
                      double sampleRate, int numSamples, SamplePlace& place) {
  if (numSamples <= 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) return false;
  // An infinitely early start would hold every time at the last sample.
  if (!std::isfinite(startFrame)) return false;
  double frame = (time - offset) * timeWarp;
  if (startFrame > frame) frame = startFrame;
  // Times the reciprocal of the step rather than divided by it: the rounding
  // decides which frames land exactly on a sample, and every caller shares it.
  double p = SnapToWholeSample((frame - startFrame) * (1.0 / sampleRate), startFrame, sampleRate);
  const double lastSample = numSamples - 1;
  if (p > lastSample) p = lastSample;
  if (!(p >= 0.0)) return false;  // not a number, from the time, offset or warp

  place.i0 = static_cast<int>(std::floor(p));
  place.fraction = p - place.i0;
  place.i1 = static_cast<int>(std::ceil(p));
  place.previous = place.i0 > 0 ? place.i0 - 1 : 0;
  place.next = place.i1 + 1 < numSamples ? place.i1 + 1 : numSamples - 1;
  return true;
}

// The curves, one coordinate at a time. mu is the fraction of the way from
// the sample before the time (y1, p1) to the sample after it (y2, p2); y0/p0
// and y3/p3 are the samples one further out. Every curve's weights sum to 1,
// so equal inputs come back unchanged.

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

// Each mode's curve at one fraction, as a value that takes the four
// neighbouring values (previous, i0, i1, next). kSamples says how many
// samples it reads: the two-sample curves ignore the outer values.
struct LinearCurve {
  static constexpr int kSamples = 2;
  double mu;
  double operator()(double, double y1, double y2, double) const {
    return LinearInterpolate(y1, y2, mu);
  }
};

struct CosineCurve {
  static constexpr int kSamples = 2;
  double eased;  // CosineEase(mu), once for every value
  double operator()(double, double y1, double y2, double) const {
    return LinearInterpolate(y1, y2, eased);
  }
};

struct CubicCurve {
  static constexpr int kSamples = 4;
  double mu;
  double operator()(double y0, double y1, double y2, double y3) const {
    return CubicInterpolate(y0, y1, y2, y3, mu);
  }
};

struct HermiteCurve {
  static constexpr int kSamples = 4;
  double mu, tension, bias;
  double operator()(double y0, double y1, double y2, double y3) const {
    return HermiteInterpolate(y0, y1, y2, y3, mu, tension, bias);
  }
};

struct BezierCurve {
  static constexpr int kSamples = 4;
  double mu;
  double operator()(double y0, double y1, double y2, double y3) const {
    return BezierInterpolate(y0, y1, y2, y3, mu);
  }
};

// The one switch over the modes: calls use(curve) with the mode's curve at
// mu. False, with nothing called, for a mode that is none of the five.
template <typename Use>
bool WithCurve(int mode, double mu, double tension, double bias, Use&& use) {
  switch (mode) {
    case kInterpolateLinear:
      use(LinearCurve{mu});
      return true;
    case kInterpolateCosine:
      use(CosineCurve{CosineEase(mu)});
      return true;
    case kInterpolateCubic:
      use(CubicCurve{mu});
      return true;
    case kInterpolateHermite:
      use(HermiteCurve{mu, tension, bias});
      return true;
    case kInterpolateBezier:
      use(BezierCurve{mu});
      return true;
    default:
      return false;
  }
}

// One value of the mode's curve; not a number for a mode outside the five.
inline double Interpolate(int mode, double y0, double y1, double y2, double y3, double mu,
                          double tension, double bias) {
  double value = std::nan("");
  WithCurve(mode, mu, tension, bias, [&](const auto& curve) { value = curve(y0, y1, y2, y3); });
  return value;
}
