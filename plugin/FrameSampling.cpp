#include "FrameSampling.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "Interpolation.h"
#include "PointCacheCore.h"

namespace {

constexpr std::size_t kValuesPerPoint = 3;

template <bool kConvertAxes, bool kBlend>
void ReadSampleValues(PointCacheCore& cache, double influence, int numPoints,
                      const double* incoming, double* out) {
  const double keep = 1.0 - influence;
  for (int i = 0; i < numPoints; ++i) {
    double x, y, z;
    cache.ReadDouble(x);
    cache.ReadDouble(y);
    cache.ReadDouble(z);
    if (kConvertAxes) {  // Z-up (x, y, z) enters the scene as (x, z, -y)
      const double up = z;
      z = -y;
      y = up;
    }
    if (kBlend) {
      x = influence * x + keep * incoming[0];
      y = influence * y + keep * incoming[1];
      z = influence * z + keep * incoming[2];
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    incoming += kValuesPerPoint;
    out += kValuesPerPoint;
  }
}

template <typename Curve>
void InterpolateValues(std::size_t count, double* out, Curve curve) {
  for (std::size_t j = 0; j < count; ++j) out[j] = curve(j);
}

// The position arrays of the host hold plain (x, y, z) double triples.
static_assert(sizeof(XSI::MATH::CVector3) == kValuesPerPoint * sizeof(double),
              "CVector3 must be three packed doubles");
static_assert(std::is_standard_layout<XSI::MATH::CVector3>::value,
              "CVector3 must be three packed doubles");

double* ValuesOf(XSI::MATH::CVector3Array& positions) {
  return reinterpret_cast<double*>(positions.GetArray());
}

}  // namespace

bool LocateSample(PointCacheCore& cache, double time, double timeWarp, double offset, int count,
                  CachePosition& where) {
  int numPoints = 0;
  double sampleRate = 0.0;
  int numSamples = 0;
  double startFrame = 0.0;
  cache.GetNumPoints(numPoints);
  cache.GetSampleRate(sampleRate);
  cache.GetNumSamples(numSamples);
  cache.GetStartTime(startFrame);

  double frame = (time - offset) * timeWarp;
  if (startFrame > frame) frame = startFrame;
  if (count != numPoints) return false;

  // A cache without samples or with a step that is not a positive finite
  // number has no place for any time; a time that is not a number has none in
  // any cache. Either way nothing may be read.
  if (numSamples <= 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) return false;

  double p = (frame - startFrame) * (1.0 / sampleRate);
  const double lastSample = numSamples - 1;
  if (p > lastSample) p = lastSample;
  if (!(p >= 0.0)) return false;  // not a number, from the time or an infinite start frame

  where.numPoints = numPoints;
  where.i0 = static_cast<int>(std::floor(p));
  where.fraction = p - where.i0;
  where.i1 = static_cast<int>(std::ceil(p));
  where.previous = where.i0 > 0 ? where.i0 - 1 : 0;
  where.next = where.i1 + 1 < numSamples ? where.i1 + 1 : numSamples - 1;
  return true;
}

void ReadSample(PointCacheCore& cache, int sample, bool useYUp, double influence, int numPoints,
                const double* incomingXyz, double* outXyz) {
  cache.AddressData(sample, numPoints);
  // At 1 or more the cache replaces the incoming positions; it never
  // extrapolates beyond them.
  const bool blend = influence < 1.0;
  if (useYUp) {
    if (blend) {
      ReadSampleValues<false, true>(cache, influence, numPoints, incomingXyz, outXyz);
    } else {
      ReadSampleValues<false, false>(cache, influence, numPoints, incomingXyz, outXyz);
    }
  } else {
    if (blend) {
      ReadSampleValues<true, true>(cache, influence, numPoints, incomingXyz, outXyz);
    } else {
      ReadSampleValues<true, false>(cache, influence, numPoints, incomingXyz, outXyz);
    }
  }
}

void SampleCache(PointCacheCore& cache, const CachePosition& where, const double* incomingXyz,
                 double* positionsXyz, bool useYUp, double influence, int mode, double tension,
                 double bias) {
  const int numPoints = where.numPoints;
  if (where.fraction == 0.0) {
    // On a sample time: the sample itself, whatever the curve.
    ReadSample(cache, where.i0, useYUp, influence, numPoints, incomingXyz, positionsXyz);
    return;
  }

  const std::size_t values =
      numPoints > 0 ? kValuesPerPoint * static_cast<std::size_t>(numPoints) : 0;
  const bool needsNeighbours = mode > kInterpolateCosine;
  // One block for every temporary of the call: i0, i1 and, for the
  // four-sample curves, previous and next.
  std::unique_ptr<double[]> block(new double[values * (needsNeighbours ? 4 : 2)]);
  double* const a0 = block.get();
  double* const a1 = a0 + values;
  double* const previous = a1 + values;
  double* const next = previous + values;

  if (needsNeighbours) {
    ReadSample(cache, where.previous, useYUp, influence, numPoints, incomingXyz, previous);
    ReadSample(cache, where.next, useYUp, influence, numPoints, incomingXyz, next);
  }
  ReadSample(cache, where.i0, useYUp, influence, numPoints, incomingXyz, a0);
  ReadSample(cache, where.i1, useYUp, influence, numPoints, incomingXyz, a1);

  const double f = where.fraction;
  double* const out = positionsXyz;
  switch (mode) {
    case kInterpolateLinear:
      InterpolateValues(values, out,
                        [&](std::size_t j) { return LinearInterpolate(a0[j], a1[j], f); });
      break;
    case kInterpolateCosine: {
      const double eased = CosineEase(f);  // the same for every value
      InterpolateValues(values, out,
                        [&](std::size_t j) { return LinearInterpolate(a0[j], a1[j], eased); });
      break;
    }
    case kInterpolateCubic:
      InterpolateValues(values, out, [&](std::size_t j) {
        return CubicInterpolate(previous[j], a0[j], a1[j], next[j], f);
      });
      break;
    case kInterpolateHermite:
      InterpolateValues(values, out, [&](std::size_t j) {
        return HermiteInterpolate(previous[j], a0[j], a1[j], next[j], f, tension, bias);
      });
      break;
    case kInterpolateBezier:
      InterpolateValues(values, out, [&](std::size_t j) {
        return BezierInterpolate(previous[j], a0[j], a1[j], next[j], f);
      });
      break;
    default:  // an unknown curve leaves the positions as they came in
      break;
  }
}

void SamplePositions(PointCacheCore& cache, double time, double timeWarp, double offset,
                     double influence, const double* incomingXyz, double* positionsXyz, int count,
                     bool useYUp, int mode, double tension, double bias) {
  CachePosition where;
  if (!LocateSample(cache, time, timeWarp, offset, count, where)) return;
  SampleCache(cache, where, incomingXyz, positionsXyz, useYUp, influence, mode, tension, bias);
}

void CalculatePosArray(PointCacheCore* cache, double time, double timeWarp, double offset,
                       double influence, XSI::Geometry& geometry,
                       XSI::MATH::CVector3Array& positions, bool useYUp, int mode, double tension,
                       double bias) {
  if (cache == nullptr) return;
  CachePosition where;
  if (!LocateSample(*cache, time, timeWarp, offset, positions.GetCount(), where)) return;

  // The blend source is the geometry as it is now, not the array being written.
  XSI::MATH::CVector3Array incoming = geometry.GetPoints().GetPositionArray();
  if (incoming.GetCount() != where.numPoints) return;
  SampleCache(*cache, where, ValuesOf(incoming), ValuesOf(positions), useYUp, influence, mode,
              tension, bias);
}

void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out) {
  if (cache == nullptr || numPoints > incoming.GetCount() || numPoints > out.GetCount()) return;
  ReadSample(*cache, sample, useYUp, influence, numPoints, ValuesOf(incoming), ValuesOf(out));
}
