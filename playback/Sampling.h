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
inline double SnapToWholeSample(double position, double startFrame, double step) {
  // Half a float32 unit in the last place, relative, for each of the two
  // header values, and a little for the double arithmetic after them.
  constexpr double kFloatRounding = 1.0 / 16777216.0 + 1e-15;
  // Near this many thousand samples the rounding could reach further; a
  // position this close to a sample is on it for any viewer, and one
  // further off is left between samples.
  constexpr double kMaxReach = 1.0 / 256.0;
  const double nearest = std::floor(position + 0.5);
  const double reach =
      std::fmin(kFloatRounding * (std::fabs(nearest) + std::fabs(startFrame / step)), kMaxReach);
  return std::fabs(position - nearest) <= reach ? nearest : position;
}

// The offset is taken off the time first, the warp then scales about frame 0
// (not about the start frame), and the frame is held to the first and last
// sample; a position a float32 rounding off a sample is that sample. False
// when no place exists: no samples, a step that is not a positive finite
// number, a start frame that is not finite, or a time, offset or warp that
// gives no number.
inline bool PlaceTime(double time, double timeWarp, double offset, double startFrame, double step,
                      int numSamples, SamplePlace& place) {
  if (numSamples <= 0 || !(step > 0.0) || !std::isfinite(step)) return false;
  // An infinitely early start would hold every time at the last sample.
  if (!std::isfinite(startFrame)) return false;
  double frame = (time - offset) * timeWarp;
  if (startFrame > frame) frame = startFrame;
  // Times the reciprocal of the step rather than divided by it: the rounding
  // decides which frames land exactly on a sample, and every caller shares it.
  double p = SnapToWholeSample((frame - startFrame) * (1.0 / step), startFrame, step);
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

// The curves' formulas, one coordinate at a time. mu is the fraction of the
// way from the sample before the time (y1, p1) to the sample after it (y2,
// p2); y0/p0 and y3/p3 are the samples one further out. Every curve's weights
// sum to 1, so equal inputs come back unchanged. Linear and cosine are played
// by these; cubic, hermite and bezier by their weights below, within the
// bound that CurveRoundingBound states.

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

// The four-sample curves as weights of the four neighbouring values
// (previous, i0, i1, next): each formula above is a sum of its four values,
// each times a polynomial in mu, tension and bias alone, so an evaluation
// works the weights out once and every value costs four products. The
// weights of every curve sum to 1 for every mu.
struct CurveWeights {
  double w0, w1, w2, w3;
};

// In this order, pairwise, everywhere a curve is played, so that every
// caller gets the same bits.
inline double WeighSamples(const CurveWeights& w, double y0, double y1, double y2, double y3) {
  return (w.w0 * y0 + w.w1 * y1) + (w.w2 * y2 + w.w3 * y3);
}

inline CurveWeights CubicWeights(double mu) {
  const double s = 1.0 - mu;
  const double rise = 1.0 + mu * s;  // 1 + mu - mu^2
  return {-mu * s * s, s * rise, mu * rise, -mu * mu * s};
}

inline CurveWeights HermiteWeights(double mu, double tension, double bias) {
  const double s = 1.0 - mu;
  const double a0 = s * s * (1.0 + 2.0 * mu);
  const double a1 = mu * s * s;
  const double a2 = -mu * mu * s;
  const double a3 = mu * mu * (3.0 - 2.0 * mu);
  // The tangents' shares of the intervals before and after, and their
  // difference, bias * (1 - tension), formed directly.
  const double flat = 1.0 - tension;
  const double before = (1.0 + bias) * flat * 0.5;
  const double after = (1.0 - bias) * flat * 0.5;
  const double shift = bias * flat;
  return {-a1 * before, a0 + a1 * shift - a2 * before, a3 + a1 * after + a2 * shift, a2 * after};
}

inline CurveWeights BezierWeights(double mu) {
  const double s = 1.0 - mu;
  return {s * s * s, 3.0 * mu * s * s, 3.0 * mu * mu * s, mu * mu * mu};
}

// Between samples the four-sample curves are played from their weights, and
// the blend with the incoming positions comes after the curve, not before
// it: influence * sum(w_k * cached_k) + (1 - influence) * incoming, which is
// the formula's value of the blended samples but for rounding. The played
// value differs from the formula's (CubicInterpolate, HermiteInterpolate,
// BezierInterpolate of the samples converted and blended one by one) by at
// most
//
//   kCurveRoundingUlps * DBL_EPSILON * CurveScale(mode, tension, bias) * magnitude
//
// where magnitude is the largest |influence * cached_k| + |(1 - influence) *
// incoming| of the four samples (the largest |cached_k| without a blend):
// the size of the values that both ways add up, measured in units in the
// last place of a double; plus as many of the smallest subnormal doubles,
// times the scale, for what a result below the normal range loses however
// small the values are. That term keeps a bound above zero wherever the
// curve rounds at all, so a zero of either sign meets a zero: the weights
// of the turned samples and the formula of the turned values may differ in
// the sign of a zero, which is the same position. No fused multiply-add is
// used anywhere, so the bits are the same on every processor and every
// target; linear and cosine, and every frame on a sample, are computed
// exactly as documented.
constexpr double kCurveRoundingUlps = 16.0;

// How much larger than the values themselves the terms of a curve's formula
// and weights may grow, for 0 < mu < 1: cubic adds differences of all four
// values, bezier only weights that are positive, and hermite's tangents grow
// with its tension and bias. 0 for linear, cosine and other modes.
inline double CurveScale(int mode, double tension, double bias) {
  switch (mode) {
    case kInterpolateCubic:
      return 4.0;
    case kInterpolateHermite:
      return 1.0 + (std::fabs(1.0 + bias) + std::fabs(1.0 - bias)) * std::fabs(1.0 - tension);
    case kInterpolateBezier:
      return 1.0;
    default:
      return 0.0;
  }
}

// The bound above; 0 where the value is exact. weighed is the largest
// |cached_k| of the four samples, which the played way weighs before the
// blend (magnitude itself without a blend). Infinite where either way's
// terms come within a factor of 64 of the largest double (the values times
// the scale, or the cached values times it, however small an influence
// scales them back afterwards) or are no numbers: the arithmetic overflows
// there, a point may show no number, and nothing is claimed. Within the
// operator's declared tension and bias the scale is at most 5, so only
// settings far outside them get there.
inline double CurveRoundingBound(int mode, double tension, double bias, double magnitude,
                                 double weighed) {
  const double scale = CurveScale(mode, tension, bias);
  if (scale == 0.0) return 0.0;
  const double size = scale * magnitude;
  constexpr double kLargest = 1.7976931348623157e308 / 64;
  if (!(size <= kLargest) || !(scale * weighed <= kLargest)) return HUGE_VAL;
  constexpr double kSmallestSubnormal = 4.9406564584124654e-324;
  return kCurveRoundingUlps * (2.220446049250313e-16 * size + scale * kSmallestSubnormal);
}

// Without a blend both ways weigh the cached values themselves.
inline double CurveRoundingBound(int mode, double tension, double bias, double magnitude) {
  return CurveRoundingBound(mode, tension, bias, magnitude, magnitude);
}

// Each mode's curve at one fraction, as a value that takes the four
// neighbouring values (previous, i0, i1, next). kSamples says how many
// samples it reads: the two-sample curves ignore the outer values, the
// four-sample ones hold their weights.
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

struct WeightedCurve {
  static constexpr int kSamples = 4;
  CurveWeights weights;
  double operator()(double y0, double y1, double y2, double y3) const {
    return WeighSamples(weights, y0, y1, y2, y3);
  }
};

// The one switch over the modes: calls use(curve) with the mode's curve at
// mu, as playback plays it. False, with nothing called, for a mode that is
// none of the five.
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
      use(WeightedCurve{CubicWeights(mu)});
      return true;
    case kInterpolateHermite:
      use(WeightedCurve{HermiteWeights(mu, tension, bias)});
      return true;
    case kInterpolateBezier:
      use(WeightedCurve{BezierWeights(mu)});
      return true;
    default:
      return false;
  }
}

// One value of the mode's curve as playback plays it (through the weights
// for the four-sample curves); not a number for a mode outside the five.
inline double Interpolate(int mode, double y0, double y1, double y2, double y3, double mu,
                          double tension, double bias) {
  double value = std::nan("");
  WithCurve(mode, mu, tension, bias, [&](const auto& curve) { value = curve(y0, y1, y2, y3); });
  return value;
}

// One value of the mode's documented formula (the functions above): what
// the played value is measured against. Not a number for a mode outside
// the five.
inline double FormulaInterpolate(int mode, double y0, double y1, double y2, double y3, double mu,
                                 double tension, double bias) {
  switch (mode) {
    case kInterpolateLinear:
      return LinearInterpolate(y1, y2, mu);
    case kInterpolateCosine:
      return CosineInterpolate(y1, y2, mu);
    case kInterpolateCubic:
      return CubicInterpolate(y0, y1, y2, y3, mu);
    case kInterpolateHermite:
      return HermiteInterpolate(y0, y1, y2, y3, mu, tension, bias);
    case kInterpolateBezier:
      return BezierInterpolate(y0, y1, y2, y3, mu);
    default:
      return std::nan("");
  }
}
