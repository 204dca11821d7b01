#include "CombineRuns.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SampleWatch.h"
#include "SceneAxes.h"
#include "VectorUnits.h"

// Every loop below is compiled twice from this one source: RunBaseline for
// the baseline units, RunAvx2 for AVX2 (a target of that one function, so
// nothing else of the library needs the wider units). Flattened, each takes
// every loop it runs into itself, compiled for its own units.
#if defined(__GNUC__) || defined(__clang__)
#define ZR_RUN_BASELINE __attribute__((flatten))
#else
#define ZR_RUN_BASELINE
#endif
#if ZR_VECTOR_UNITS_AVX2
#define ZR_RUN_AVX2 __attribute__((target("avx2"), flatten))
#endif

namespace {

constexpr std::size_t kValuesPerPoint = 3;
// Points looked at and combined at a time: few enough that the values
// looked at are still at hand when they are combined.
constexpr int kLookedPoints = 256;
// Points weighed at a time: their sums stay in the processor's first cache
// until they are turned to scene axes and blended.
constexpr int kWeighedPoints = 256;

// A cached point as it enters the scene: Z-up (x, y, z) becomes (x, z, -y)
// unless the cache is Y-up, and below influence 1 it is blended with the
// incoming point. Every incoming value is read before its output is written.
template <bool kConvertAxes, bool kBlend>
inline void ScenePoint(const float* cached, const double* incoming, double influence, double keep,
                       double* out) {
  for (int c = 0; c < 3; ++c) {
    double v = kConvertAxes ? kSceneSign[c] * static_cast<double>(cached[kCachedAxis[c]])
                            : static_cast<double>(cached[c]);
    if (kBlend) v = influence * v + keep * incoming[c];
    out[c] = v;
  }
}

// Whether one of `count` cached values is not a finite number: its exponent
// bits are all set, and only then does adding one to them carry into the
// sign bit. Integer arithmetic alone, so that the loop is one the compiler
// turns into vector code.
inline bool AnyNotFinite(const float* values, std::size_t count) {
  constexpr std::uint32_t kExponent = 0x7f800000u;
  constexpr std::uint32_t kExponentOne = 0x00800000u;
  std::uint32_t carried = 0;
  for (std::size_t j = 0; j < count; ++j) {
    std::uint32_t bits;
    std::memcpy(&bits, values + j, sizeof bits);
    carried |= (bits & kExponent) + kExponentOne;
  }
  return (carried >> 31) != 0;
}

// The three kinds of combine, each with what it needs.
struct OneSample {
  static constexpr int kSamples = 1;
};
struct TwoSamples {
  static constexpr int kSamples = 2;
  double mu;
};
struct FourSamples {
  static constexpr int kSamples = 4;
  CurveWeights weights;
};

template <bool kConvertAxes, bool kBlend>
inline void CombinePoints(const OneSample&, const float* const* cached, int count,
                          const double* incoming, double influence, double* out) {
  const float* sample = cached[0];
  const double keep = 1.0 - influence;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(i);
    ScenePoint<kConvertAxes, kBlend>(sample + at, incoming + at, influence, keep, out + at);
  }
}

template <bool kConvertAxes, bool kBlend>
inline void CombinePoints(const TwoSamples& two, const float* const* cached, int count,
                          const double* incoming, double influence, double* out) {
  // Local copies: the compiler keeps them in registers, where it could not
  // know that writing `out` leaves the caller's values alone.
  const float* first = cached[0];
  const float* second = cached[1];
  const double mu = two.mu;
  const double keep = 1.0 - influence;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(i);
    double a[kValuesPerPoint], b[kValuesPerPoint];
    ScenePoint<kConvertAxes, kBlend>(first + at, incoming + at, influence, keep, a);
    ScenePoint<kConvertAxes, kBlend>(second + at, incoming + at, influence, keep, b);
    for (std::size_t c = 0; c < kValuesPerPoint; ++c)
      out[at + c] = LinearInterpolate(a[c], b[c], mu);
  }
}

// The weighted sum of the four samples' values as they lie, value by value
// (the axes are a permutation and a sign, which commute with it), then each
// point turned and blended: a quarter of the conversions and blends of
// combining converted samples, and loops without gaps for the vector units.
template <bool kConvertAxes, bool kBlend>
inline void CombinePoints(const FourSamples& four, const float* const* cached, int count,
                          const double* incoming, double influence, double* out) {
  const float* c0 = cached[0];
  const float* c1 = cached[1];
  const float* c2 = cached[2];
  const float* c3 = cached[3];
  const double w0 = four.weights.w0, w1 = four.weights.w1, w2 = four.weights.w2,
               w3 = four.weights.w3;
  const double keep = 1.0 - influence;
  double sums[kValuesPerPoint * kWeighedPoints];
  for (int first = 0; first < count; first += kWeighedPoints) {
    const int block = count - first < kWeighedPoints ? count - first : kWeighedPoints;
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(first);
    const std::size_t values = kValuesPerPoint * static_cast<std::size_t>(block);
    for (std::size_t j = 0; j < values; ++j) {
      sums[j] = (w0 * static_cast<double>(c0[at + j]) + w1 * static_cast<double>(c1[at + j])) +
                (w2 * static_cast<double>(c2[at + j]) + w3 * static_cast<double>(c3[at + j]));
    }
    const double* in = incoming + at;
    double* to = out + at;
    for (std::size_t p = 0; p < values; p += kValuesPerPoint) {
      for (std::size_t c = 0; c < kValuesPerPoint; ++c) {
        double v = kConvertAxes ? kSceneSign[c] * sums[p + kCachedAxis[c]] : sums[p + c];
        if (kBlend) v = influence * v + keep * in[p + c];
        to[p + c] = v;
      }
    }
  }
}

// The same, point by point, for a block where a cached value is not a finite
// number: a point that any of the samples holds so keeps its incoming
// position, and the first such point is noted.
template <bool kConvertAxes, bool kBlend, typename Combine>
void CombinePointsOneByOne(const Combine& combine, const float* const* cached, int first, int count,
                           const double* incoming, double influence, double* out,
                           const RunOrigin& origin) {
  constexpr int K = Combine::kSamples;
  for (int i = first; i < first + count; ++i) {
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(i);
    int notFinite = -1;
    for (int k = 0; k < K && notFinite < 0; ++k) {
      if (AnyNotFinite(cached[k] + at, kValuesPerPoint)) notFinite = k;
    }
    if (notFinite < 0) {
      const float* point[K];
      for (int k = 0; k < K; ++k) point[k] = cached[k] + at;
      CombinePoints<kConvertAxes, kBlend>(combine, point, 1, incoming + at, influence, out + at);
      continue;
    }
    for (std::size_t c = 0; c < kValuesPerPoint; ++c) out[at + c] = incoming[at + c];
    if (origin.watch != nullptr) {
      origin.watch->NoteNotFinite(origin.slotSample[notFinite], origin.firstPoint + i);
    }
  }
}

// One run of points. Where its values are to be looked at, block by block:
// a block whose cached values are all finite numbers is combined as it is,
// one with a value that is not goes point by point.
template <bool kConvertAxes, bool kBlend, typename Combine>
void CombineRun(const RunValues& run, const Combine& combine, const RunOrigin& origin) {
  constexpr int K = Combine::kSamples;
  const float* const* cached = run.cached;
  if (!origin.look) {
    CombinePoints<kConvertAxes, kBlend>(combine, cached, run.count, run.incoming, run.influence,
                                        run.out);
    return;
  }
  for (int first = 0; first < run.count; first += kLookedPoints) {
    const int block = run.count - first < kLookedPoints ? run.count - first : kLookedPoints;
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(first);
    const std::size_t values = kValuesPerPoint * static_cast<std::size_t>(block);
    unsigned notFinite = 0;
    for (int k = 0; k < K; ++k) {
      if (AnyNotFinite(cached[k] + at, values)) notFinite |= 1u << k;
    }
    if (notFinite == 0) {
      const float* blockCached[K];
      for (int k = 0; k < K; ++k) blockCached[k] = cached[k] + at;
      CombinePoints<kConvertAxes, kBlend>(combine, blockCached, block, run.incoming + at,
                                          run.influence, run.out + at);
    } else {
      *origin.notFiniteSlots |= notFinite;
      CombinePointsOneByOne<kConvertAxes, kBlend>(combine, cached, first, block, run.incoming,
                                                  run.influence, run.out, origin);
    }
  }
}

template <typename Combine, bool kConvertAxes, bool kBlend>
ZR_RUN_BASELINE void RunBaseline(const RunValues& run, const Combine& combine,
                                 const RunOrigin& origin) {
  CombineRun<kConvertAxes, kBlend>(run, combine, origin);
}

template <typename Combine>
using RunEntry = void (*)(const RunValues&, const Combine&, const RunOrigin&);

// By [convert axes][blend].
template <typename Combine>
struct RunEntries {
  RunEntry<Combine> entry[2][2];
};

template <typename Combine>
constexpr RunEntries<Combine> kBaselineRuns = {
    {{RunBaseline<Combine, false, false>, RunBaseline<Combine, false, true>},
     {RunBaseline<Combine, true, false>, RunBaseline<Combine, true, true>}}};

#if ZR_VECTOR_UNITS_AVX2
template <typename Combine, bool kConvertAxes, bool kBlend>
ZR_RUN_AVX2 void RunAvx2(const RunValues& run, const Combine& combine, const RunOrigin& origin) {
  CombineRun<kConvertAxes, kBlend>(run, combine, origin);
}

template <typename Combine>
constexpr RunEntries<Combine> kAvx2Runs = {
    {{RunAvx2<Combine, false, false>, RunAvx2<Combine, false, true>},
     {RunAvx2<Combine, true, false>, RunAvx2<Combine, true, true>}}};
#endif

template <typename Combine>
void Run(const RunValues& run, const Combine& combine, const RunOrigin& origin) {
  const RunEntries<Combine>* entries = &kBaselineRuns<Combine>;
#if ZR_VECTOR_UNITS_AVX2
  if (ChosenVectorUnits() == VectorUnits::kAvx2) entries = &kAvx2Runs<Combine>;
#endif
  // At 1 or more the cache replaces the incoming positions; it never
  // extrapolates beyond them.
  entries->entry[run.useYUp ? 0 : 1][run.influence < 1.0 ? 1 : 0](run, combine, origin);
}

}  // namespace

void CombineOneSample(const RunValues& run, const RunOrigin& origin) {
  Run(run, OneSample{}, origin);
}

void CombineTwoSamples(const RunValues& run, double mu, const RunOrigin& origin) {
  Run(run, TwoSamples{mu}, origin);
}

void CombineFourSamples(const RunValues& run, const CurveWeights& weights,
                        const RunOrigin& origin) {
  Run(run, FourSamples{weights}, origin);
}
