#include "CombineRuns.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SampleWatch.h"
#include "SceneAxes.h"
#include "VectorUnits.h"

#if ZR_VECTOR_UNITS_AVX2
#include <immintrin.h>
#endif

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

#if ZR_VECTOR_UNITS_AVX2
// The AVX2 units' own loops: four points at a time, their twelve values as
// three vectors of four doubles, computed value by value with the same
// operations in the same order as the loops above, so they give the same
// bits. The samples' floats are turned into scene order as they are
// widened; the four-sample sums are turned after they are weighed, as above.
#define ZR_WIDE __attribute__((target("avx2"))) inline

static_assert(kCachedAxis[0] == 0 && kCachedAxis[1] == 2 && kCachedAxis[2] == 1,
              "the shuffles below take (x, z, y) of each cached point");

constexpr int kWidePoints = 4;
constexpr std::size_t kWideValues = kValuesPerPoint * kWidePoints;

// The signs of scene values 4v to 4v + 3 of four points.
ZR_WIDE __m256d SceneSigns(int v) {
  return _mm256_setr_pd(kSceneSign[(4 * v) % 3], kSceneSign[(4 * v + 1) % 3],
                        kSceneSign[(4 * v + 2) % 3], kSceneSign[(4 * v + 3) % 3]);
}

// Four cached points widened to doubles, in scene order when turned.
template <bool kConvertAxes>
ZR_WIDE void WidenPoints(const float* cached, const __m256d (&signs)[3], __m256d (&t)[3]) {
  if (!kConvertAxes) {
    for (int v = 0; v < 3; ++v) t[v] = _mm256_cvtps_pd(_mm_loadu_ps(cached + 4 * v));
    return;
  }
  // Scene values 0-3 are cached 0, 2, 1, 3; 4-7 are 5, 4, 6, 8; 8-11 are
  // 7, 9, 11, 10.
  const __m128 low = _mm_loadu_ps(cached);
  const __m128 first = _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 1, 2, 0));
  const __m256 rest = _mm256_permutevar8x32_ps(_mm256_loadu_ps(cached + 4),
                                               _mm256_setr_epi32(1, 0, 2, 4, 3, 5, 7, 6));
  t[0] = _mm256_mul_pd(signs[0], _mm256_cvtps_pd(first));
  t[1] = _mm256_mul_pd(signs[1], _mm256_cvtps_pd(_mm256_castps256_ps128(rest)));
  t[2] = _mm256_mul_pd(signs[2], _mm256_cvtps_pd(_mm256_extractf128_ps(rest, 1)));
}

// Twelve doubles in cached order put in scene order, signs and all.
ZR_WIDE void TurnValues(const __m256d (&signs)[3], __m256d (&s)[3]) {
  const __m256d first = _mm256_permute4x64_pd(s[0], _MM_SHUFFLE(3, 1, 2, 0));
  const __m256d second = _mm256_blend_pd(_mm256_permute4x64_pd(s[1], _MM_SHUFFLE(3, 2, 0, 1)),
                                         _mm256_permute4x64_pd(s[2], _MM_SHUFFLE(0, 0, 0, 0)), 8);
  const __m256d third = _mm256_blend_pd(_mm256_permute4x64_pd(s[2], _MM_SHUFFLE(2, 3, 1, 0)),
                                        _mm256_permute4x64_pd(s[1], _MM_SHUFFLE(3, 3, 3, 3)), 1);
  s[0] = _mm256_mul_pd(signs[0], first);
  s[1] = _mm256_mul_pd(signs[1], second);
  s[2] = _mm256_mul_pd(signs[2], third);
}

template <bool kStream>
ZR_WIDE void StoreValues(double* to, const __m256d (&v)[3]) {
  for (int k = 0; k < 3; ++k) {
    if (kStream) {
      _mm256_stream_pd(to + 4 * k, v[k]);
    } else {
      _mm256_storeu_pd(to + 4 * k, v[k]);
    }
  }
}

// influence * v + keep * incoming, value by value.
ZR_WIDE void BlendValues(__m256d influence, __m256d keep, const double* incoming, __m256d (&v)[3]) {
  for (int k = 0; k < 3; ++k) {
    v[k] = _mm256_add_pd(_mm256_mul_pd(influence, v[k]),
                         _mm256_mul_pd(keep, _mm256_loadu_pd(incoming + 4 * k)));
  }
}

// Each writes count / 4 groups of four points and returns how many points
// that is; the rest go through the loops above.
template <bool kConvertAxes, bool kBlend, bool kStream>
ZR_WIDE int WidePoints(const OneSample&, const float* const* cached, int count,
                       const double* incoming, double influence, double* out) {
  const float* sample = cached[0];
  const __m256d signs[3] = {SceneSigns(0), SceneSigns(1), SceneSigns(2)};
  const __m256d scale = _mm256_set1_pd(influence);
  const __m256d keep = _mm256_set1_pd(1.0 - influence);
  const int groups = count / kWidePoints;
  for (int g = 0; g < groups; ++g) {
    const std::size_t at = kWideValues * static_cast<std::size_t>(g);
    __m256d v[3];
    WidenPoints<kConvertAxes>(sample + at, signs, v);
    if (kBlend) BlendValues(scale, keep, incoming + at, v);
    StoreValues<kStream>(out + at, v);
  }
  return groups * kWidePoints;
}

template <bool kConvertAxes, bool kBlend, bool kStream>
ZR_WIDE int WidePoints(const TwoSamples& two, const float* const* cached, int count,
                       const double* incoming, double influence, double* out) {
  const float* first = cached[0];
  const float* second = cached[1];
  const __m256d signs[3] = {SceneSigns(0), SceneSigns(1), SceneSigns(2)};
  const __m256d scale = _mm256_set1_pd(influence);
  const __m256d keep = _mm256_set1_pd(1.0 - influence);
  const __m256d mu = _mm256_set1_pd(two.mu);
  const __m256d rest = _mm256_set1_pd(1.0 - two.mu);
  const int groups = count / kWidePoints;
  for (int g = 0; g < groups; ++g) {
    const std::size_t at = kWideValues * static_cast<std::size_t>(g);
    __m256d a[3], b[3];
    WidenPoints<kConvertAxes>(first + at, signs, a);
    WidenPoints<kConvertAxes>(second + at, signs, b);
    if (kBlend) {
      // Each sample blended on its own; keep * incoming is the same for both.
      for (int k = 0; k < 3; ++k) {
        const __m256d kept = _mm256_mul_pd(keep, _mm256_loadu_pd(incoming + at + 4 * k));
        a[k] = _mm256_add_pd(_mm256_mul_pd(scale, a[k]), kept);
        b[k] = _mm256_add_pd(_mm256_mul_pd(scale, b[k]), kept);
      }
    }
    for (int k = 0; k < 3; ++k)
      a[k] = _mm256_add_pd(_mm256_mul_pd(a[k], rest), _mm256_mul_pd(b[k], mu));
    StoreValues<kStream>(out + at, a);
  }
  return groups * kWidePoints;
}

template <bool kConvertAxes, bool kBlend, bool kStream>
ZR_WIDE int WidePoints(const FourSamples& four, const float* const* cached, int count,
                       const double* incoming, double influence, double* out) {
  const float* c0 = cached[0];
  const float* c1 = cached[1];
  const float* c2 = cached[2];
  const float* c3 = cached[3];
  const __m256d w0 = _mm256_set1_pd(four.weights.w0), w1 = _mm256_set1_pd(four.weights.w1),
                w2 = _mm256_set1_pd(four.weights.w2), w3 = _mm256_set1_pd(four.weights.w3);
  const __m256d signs[3] = {SceneSigns(0), SceneSigns(1), SceneSigns(2)};
  const __m256d scale = _mm256_set1_pd(influence);
  const __m256d keep = _mm256_set1_pd(1.0 - influence);
  const int groups = count / kWidePoints;
  for (int g = 0; g < groups; ++g) {
    const std::size_t at = kWideValues * static_cast<std::size_t>(g);
    __m256d v[3];
    for (int k = 0; k < 3; ++k) {
      const std::size_t j = at + 4 * static_cast<std::size_t>(k);
      const __m256d near = _mm256_add_pd(_mm256_mul_pd(w0, _mm256_cvtps_pd(_mm_loadu_ps(c0 + j))),
                                         _mm256_mul_pd(w1, _mm256_cvtps_pd(_mm_loadu_ps(c1 + j))));
      const __m256d far = _mm256_add_pd(_mm256_mul_pd(w2, _mm256_cvtps_pd(_mm_loadu_ps(c2 + j))),
                                        _mm256_mul_pd(w3, _mm256_cvtps_pd(_mm_loadu_ps(c3 + j))));
      v[k] = _mm256_add_pd(near, far);
    }
    if (kConvertAxes) TurnValues(signs, v);
    if (kBlend) BlendValues(scale, keep, incoming + at, v);
    StoreValues<kStream>(out + at, v);
  }
  return groups * kWidePoints;
}

// CombinePoints on the AVX2 units: groups of four points by the loops
// above, the rest by the plain ones. Streamed, the points before the first
// whose output lies on 32 bytes go the plain way too, and the streamed
// stores are done before the next store of anyone.
template <bool kConvertAxes, bool kBlend, typename Combine>
ZR_WIDE void CombinePointsWide(const Combine& combine, const float* const* cached, int count,
                               const double* incoming, double influence, double* out, bool stream) {
  constexpr int K = Combine::kSamples;
  const auto address = reinterpret_cast<std::uintptr_t>(out);
  stream = stream && address % sizeof(double) == 0;
  // Three values a point: m points past a 32-byte boundary by m doubles.
  int head = stream ? static_cast<int>(address / sizeof(double) % kWidePoints) : 0;
  if (head > count) head = count;
  CombinePoints<kConvertAxes, kBlend>(combine, cached, head, incoming, influence, out);
  const std::size_t skip = kValuesPerPoint * static_cast<std::size_t>(head);
  const float* rest[K];
  for (int k = 0; k < K; ++k) rest[k] = cached[k] + skip;
  const int wide = stream
                       ? WidePoints<kConvertAxes, kBlend, true>(
                             combine, rest, count - head, incoming + skip, influence, out + skip)
                       : WidePoints<kConvertAxes, kBlend, false>(
                             combine, rest, count - head, incoming + skip, influence, out + skip);
  if (stream) _mm_sfence();
  const std::size_t done = skip + kValuesPerPoint * static_cast<std::size_t>(wide);
  for (int k = 0; k < K; ++k) rest[k] = cached[k] + done;
  CombinePoints<kConvertAxes, kBlend>(combine, rest, count - head - wide, incoming + done,
                                      influence, out + done);
}
#endif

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

// A block of points whose cached values are all finite numbers: on the
// AVX2 units by their own loops (kWide), otherwise by the plain ones.
template <bool kWide, bool kConvertAxes, bool kBlend, typename Combine>
inline void CombineBlock(const Combine& combine, const float* const* cached, int count,
                         const double* incoming, double influence, double* out, bool stream) {
#if ZR_VECTOR_UNITS_AVX2
  if constexpr (kWide) {
    CombinePointsWide<kConvertAxes, kBlend>(combine, cached, count, incoming, influence, out,
                                            stream);
    return;
  }
#endif
  static_cast<void>(stream);
  CombinePoints<kConvertAxes, kBlend>(combine, cached, count, incoming, influence, out);
}

// One run of points. Where its values are to be looked at, block by block:
// a block whose cached values are all finite numbers is combined as it is,
// one with a value that is not goes point by point.
template <bool kWide, bool kConvertAxes, bool kBlend, typename Combine>
void CombineRun(const RunValues& run, const Combine& combine, const RunOrigin& origin) {
  constexpr int K = Combine::kSamples;
  const float* const* cached = run.cached;
  if (!origin.look) {
    CombineBlock<kWide, kConvertAxes, kBlend>(combine, cached, run.count, run.incoming,
                                              run.influence, run.out, run.streamOut);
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
      CombineBlock<kWide, kConvertAxes, kBlend>(combine, blockCached, block, run.incoming + at,
                                                run.influence, run.out + at, run.streamOut);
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
  CombineRun<false, kConvertAxes, kBlend>(run, combine, origin);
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
  CombineRun<true, kConvertAxes, kBlend>(run, combine, origin);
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
