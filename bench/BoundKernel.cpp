/*
 * Evaluates a cached animation frame as fast as the machine allows, and computes the values that
 * evaluation must give. Bound copies the samples into aligned memory once; Run then places the
 * frame between samples, lets the curve choose two or four of them, and hands a Loop to RunLoop.
 * There the AVX2 loops take whole groups of four points and the plain loops finish the rest.
 * ExpectedAt reads the same samples through the scalar formulas, so Matches can check a result
 * independently of the vector code.
 */
#include "BoundKernel.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "BenchSupport.h"
#include "PointCacheFormat.h"
#include "Sampling.h"
#include "VectorUnits.h"

#if ZR_VECTOR_UNITS_AVX2
#include <immintrin.h>
#endif

namespace bench {

namespace {

// Sample 0 lies this far into a PC2 file, and so into its loaded copy.
constexpr std::size_t kHeaderBytes = 32;
// Both the size from which BoundMemory maps pages itself and the alignment of that mapping.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLine = 64;

// One evaluation's loops: Z-up caches, blended with the incoming positions
// below influence 1.
struct Loop {
  // The four samples around the frame in time order; the two-sample loops read i0 and i1 alone.
  const float* previous;
  const float* i0;
  const float* i1;
  const float* next;
  // Read only when blend is set, so at influence 1 it is never touched.
  const double* incoming;
  double* out;
  long points;
  // keep is 1 - influence, the share of the incoming position.
  double influence, keep;
  bool blend;
  // Streaming needs out on a 32-byte boundary; the plain loops ignore the flag.
  bool stream;
};

// The plain loops: the baseline units', and the last points of the wide
// ones. Cached (x, y, z) enters the scene as (x, z, -y), blended with the
// input below influence 1.
inline void Turn(const Loop& l, const float* cached, long i, double* point) {
  // Cached (1, 2, 3) turns into (1, 3, -2); at influence 0.5 with incoming (10, 10, 10) it becomes
  // (5.5, 6.5, 4).
  point[0] = static_cast<double>(cached[i]);
  point[1] = static_cast<double>(cached[i + 2]);
  point[2] = -static_cast<double>(cached[i + 1]);
  if (!l.blend) return;
  for (int c = 0; c < 3; ++c) point[c] = l.influence * point[c] + l.keep * l.incoming[i + c];
}

void PlainOne(const Loop& l) {
  for (long i = 0; i < 3 * l.points; i += 3) Turn(l, l.i0, i, l.out + i);
}

// Starts at point first, not value first, so it can carry on where the wide loop stopped.
void PlainTwo(const Loop& l, long first, double mu) {
  for (long i = 3 * first; i < 3 * l.points; i += 3) {
    double a[3], b[3];
    Turn(l, l.i0, i, a);
    Turn(l, l.i1, i, b);
    for (int c = 0; c < 3; ++c) l.out[i + c] = LinearInterpolate(a[c], b[c], mu);
  }
}

void PlainFour(const Loop& l, long first, const CurveWeights& w) {
  for (long i = 3 * first; i < 3 * l.points; i += 3) {
    double s[3];
    for (int c = 0; c < 3; ++c) {
      // Weighed in cache order and turned afterwards, so the axis swap and the sign change are
      // done once per point instead of once per sample.
      s[c] = WeighSamples(w, l.previous[i + c], l.i0[i + c], l.i1[i + c], l.next[i + c]);
    }
    const double turned[3] = {s[0], s[2], -s[1]};
    for (int c = 0; c < 3; ++c) {
      l.out[i + c] = l.blend ? l.influence * turned[c] + l.keep * l.incoming[i + c] : turned[c];
    }
  }
}

#if ZR_VECTOR_UNITS_AVX2
// Four points at a time, twelve values in three vectors of four doubles.
#define ZR_BOUND_WIDE __attribute__((target("avx2"))) inline

// Points straddle the vectors: v[0] holds all of point 0 and the x of point 1, v[1] the rest of
// point 1 and x, z of point 2 after the turn. A group must therefore be turned as a whole.
struct Wide {
  __m256d v[3];
};

// Scene values 0-3 of four points are cached 0, 2, 1, 3, with their signs;
// 4-7 are 5, 4, 6, 8; 8-11 are 7, 9, 11, 10.
ZR_BOUND_WIDE Wide TurnFloats(const float* cached) {
  // Four floats here and eight below make exactly the twelve of the group, so the last group reads
  // nothing past the sample's end.
  const __m128 low = _mm_loadu_ps(cached);
  const __m256 rest = _mm256_permutevar8x32_ps(_mm256_loadu_ps(cached + 4),
                                               _mm256_setr_epi32(1, 0, 2, 4, 3, 5, 7, 6));
  return {
      {_mm256_mul_pd(_mm256_setr_pd(1, 1, -1, 1),
                     _mm256_cvtps_pd(_mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 1, 2, 0)))),
       _mm256_mul_pd(_mm256_setr_pd(1, -1, 1, 1), _mm256_cvtps_pd(_mm256_castps256_ps128(rest))),
       _mm256_mul_pd(_mm256_setr_pd(-1, 1, 1, -1),
                     _mm256_cvtps_pd(_mm256_extractf128_ps(rest, 1)))}};
}

// The same order and signs as TurnFloats, for values already widened. Two values cross from one
// vector to another: scene value 7 is cached 8, from the start of v[2], and scene value 8 is
// cached 7, from the end of v[1]. The blends with masks 8 and 1 bring them in.
ZR_BOUND_WIDE Wide TurnDoubles(const Wide& s) {
  const __m256d a = _mm256_permute4x64_pd(s.v[0], _MM_SHUFFLE(3, 1, 2, 0));
  const __m256d b = _mm256_blend_pd(_mm256_permute4x64_pd(s.v[1], _MM_SHUFFLE(3, 2, 0, 1)),
                                    _mm256_permute4x64_pd(s.v[2], _MM_SHUFFLE(0, 0, 0, 0)), 8);
  const __m256d c = _mm256_blend_pd(_mm256_permute4x64_pd(s.v[2], _MM_SHUFFLE(2, 3, 1, 0)),
                                    _mm256_permute4x64_pd(s.v[1], _MM_SHUFFLE(3, 3, 3, 3)), 1);
  return {{_mm256_mul_pd(_mm256_setr_pd(1, 1, -1, 1), a),
           _mm256_mul_pd(_mm256_setr_pd(1, -1, 1, 1), b),
           _mm256_mul_pd(_mm256_setr_pd(-1, 1, 1, -1), c)}};
}

template <bool kStream>
ZR_BOUND_WIDE void Store(double* to, const Wide& w) {
  for (int k = 0; k < 3; ++k) {
    if (kStream) {
      // Faults on an address that is not a multiple of 32. A group is 96 bytes and k steps by 32,
      // so an aligned start keeps every store aligned.
      _mm256_stream_pd(to + 4 * k, w.v[k]);
    } else {
      _mm256_storeu_pd(to + 4 * k, w.v[k]);
    }
  }
}

template <bool kBlend, bool kStream>
ZR_BOUND_WIDE long WideTwo(const Loop& settings, double fraction) {
  // The vector stores may alias anything reached through the reference; a local copy spares
  // rereading the pointers after them.
  const Loop l = settings;
  const __m256d influence = _mm256_set1_pd(l.influence), keep = _mm256_set1_pd(l.keep);
  const __m256d mu = _mm256_set1_pd(fraction), rest = _mm256_set1_pd(1.0 - fraction);
  const long groups = l.points / 4;
  for (long g = 0; g < groups; ++g) {
    const long at = 12 * g;
    Wide a = TurnFloats(l.i0 + at);
    Wide b = TurnFloats(l.i1 + at);
    for (int k = 0; k < 3; ++k) {
      if (kBlend) {
        // Both samples blend with the same incoming values, so this product is computed once for
        // the two.
        const __m256d kept = _mm256_mul_pd(keep, _mm256_loadu_pd(l.incoming + at + 4 * k));
        a.v[k] = _mm256_add_pd(_mm256_mul_pd(influence, a.v[k]), kept);
        b.v[k] = _mm256_add_pd(_mm256_mul_pd(influence, b.v[k]), kept);
      }
      a.v[k] = _mm256_add_pd(_mm256_mul_pd(a.v[k], rest), _mm256_mul_pd(b.v[k], mu));
    }
    Store<kStream>(l.out + at, a);
  }
  // Streaming stores are weakly ordered; the fence puts them before any store that follows the
  // evaluation.
  if (kStream) _mm_sfence();
  // The number of points done, for the plain loop to start from: of 10 points, 2 groups cover 8
  // and points 8 and 9 are left.
  return 4 * groups;
}

template <bool kBlend, bool kStream>
ZR_BOUND_WIDE long WideFour(const Loop& settings, const CurveWeights& weights) {
  const Loop l = settings;
  const __m256d influence = _mm256_set1_pd(l.influence), keep = _mm256_set1_pd(l.keep);
  const __m256d w0 = _mm256_set1_pd(weights.w0), w1 = _mm256_set1_pd(weights.w1),
                w2 = _mm256_set1_pd(weights.w2), w3 = _mm256_set1_pd(weights.w3);
  const long groups = l.points / 4;
  for (long g = 0; g < groups; ++g) {
    const long at = 12 * g;
    Wide s;
    for (int k = 0; k < 3; ++k) {
      const long j = at + 4 * k;
      s.v[k] = _mm256_add_pd(
          _mm256_add_pd(_mm256_mul_pd(w0, _mm256_cvtps_pd(_mm_loadu_ps(l.previous + j))),
                        _mm256_mul_pd(w1, _mm256_cvtps_pd(_mm_loadu_ps(l.i0 + j)))),
          _mm256_add_pd(_mm256_mul_pd(w2, _mm256_cvtps_pd(_mm_loadu_ps(l.i1 + j))),
                        _mm256_mul_pd(w3, _mm256_cvtps_pd(_mm_loadu_ps(l.next + j)))));
    }
    Wide t = TurnDoubles(s);
    if (kBlend) {
      for (int k = 0; k < 3; ++k) {
        // The incoming share is added once, unweighted. That equals blending every sample first,
        // up to rounding, as long as the weights sum to 1.
        t.v[k] = _mm256_add_pd(_mm256_mul_pd(influence, t.v[k]),
                               _mm256_mul_pd(keep, _mm256_loadu_pd(l.incoming + at + 4 * k)));
      }
    }
    Store<kStream>(l.out + at, t);
  }
  if (kStream) _mm_sfence();
  return 4 * groups;
}

// The output lies on 64 bytes (BoundMemory), so every group's stores are
// aligned.
__attribute__((target("avx2"))) long RunWide(const Loop& l, int samples, double mu,
                                             const CurveWeights& w) {
  // The run-time flags become template arguments here, so the loops carry no test per group.
  if (samples == 2) {
    if (l.blend) return l.stream ? WideTwo<true, true>(l, mu) : WideTwo<true, false>(l, mu);
    return l.stream ? WideTwo<false, true>(l, mu) : WideTwo<false, false>(l, mu);
  }
  if (l.blend) return l.stream ? WideFour<true, true>(l, w) : WideFour<true, false>(l, w);
  return l.stream ? WideFour<false, true>(l, w) : WideFour<false, false>(l, w);
}
#endif

// samples must be 2 or 4. Without AVX2, done stays 0 and the plain loop takes every point; mu
// serves two samples, w serves four.
void RunLoop(const Loop& l, int samples, double mu, const CurveWeights& w) {
  long done = 0;
#if ZR_VECTOR_UNITS_AVX2
  if (ChosenVectorUnits() == VectorUnits::kAvx2) done = RunWide(l, samples, mu, w);
#endif
  if (samples == 2) PlainTwo(l, done, mu);
  if (samples == 4) PlainFour(l, done, w);
}

// Frame 3.25 with the start at 1 falls between samples 2 and 3, so the four samples are 1, 2, 3
// and 4.
SamplePlace PlaceOf(double frame) {
  SamplePlace place;
  PlaceTime(frame, 1.0, 0.0, kStartFrame, 1.0, kSamples, place);
  return place;
}

}  // namespace

BoundMemory::BoundMemory(std::size_t bytes, Pages pages) {
  if (bytes >= kHugePage && pages == Pages::kHuge) {
    // Rounded up to whole huge pages, plus one spare to align within: 3 MiB becomes 4 MiB in a 6
    // MiB mapping. The destructor needs the address and length as mapped, not the aligned ones.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    mapped_ = mapped;
    mappedLength_ = length + kHugePage;
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    // The outer remainder keeps an address that is already aligned from skipping a whole page.
    bytes_ = static_cast<unsigned char*>(mapped) + (kHugePage - address % kHugePage) % kHugePage;
#ifdef MADV_HUGEPAGE
    // Advice given before the first write, while no page is there yet. The result is ignored,
    // since a refusal leaves the memory usable on ordinary pages.
    madvise(bytes_, length, MADV_HUGEPAGE);
#endif
    return;
  }
  // The extra 64 bytes leave room for the at most 63 skipped below. bytes_ points into heap_,
  // which must not be resized afterwards.
  heap_.assign(bytes + kLine, 0);
  const auto address = reinterpret_cast<std::uintptr_t>(heap_.data());
  bytes_ = heap_.data() + (kLine - address % kLine) % kLine;
}

BoundMemory::~BoundMemory() {
  if (mapped_ != nullptr) munmap(mapped_, mappedLength_);
}

BoundValues::BoundValues(const std::vector<double>& values, Pages pages)
    : count_(values.size()), memory_(values.size() * sizeof(double), pages) {
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!values.empty()) std::memcpy(Data(), values.data(), values.size() * sizeof(double));
}

bool Matches(const double* got, std::size_t count, const Expected& expected) {
  if (count != expected.values.size()) return false;
  for (std::size_t j = 0; j < count; ++j) {
    const double want = expected.values[j];
    // Equal bits pass first, which admits equal infinities, whose difference is NaN. The negated
    // comparison below then rejects any other NaN.
    if (std::memcmp(&got[j], &want, sizeof want) == 0) continue;
    if (!(std::fabs(got[j] - want) <= expected.slack[j])) return false;
  }
  return true;
}

// The samples from a 64-byte line on, not where the file's header would
// put them: the bound's loads never straddle a line for the header's sake.
Bound::Bound(int mode, int numPoints, double influence)
    : mode_(mode),
      numPoints_(numPoints),
      influence_(influence),
      samples_(12 * static_cast<std::size_t>(numPoints) * kSamples) {
  for (int k = 0; k < kSamples; ++k) {
    const std::vector<float> values = SampleValues(k, numPoints);
    // Samples lie back to back, 12 bytes a point: with 1 000 000 points, sample 1 starts at byte
    // 12 000 000. Sample() relies on this layout.
    std::memcpy(samples_.Bytes() + values.size() * sizeof(float) * k, values.data(),
                values.size() * sizeof(float));
  }
}

const float* Bound::Sample(int k) const {
  return reinterpret_cast<const float*>(samples_.Bytes()) +
         3 * static_cast<std::size_t>(numPoints_) * k;
}

void Bound::Run(double frame, const double* incoming, double* out) const {
  const SamplePlace place = PlaceOf(frame);
  const bool blend = influence_ < 1.0;
  const auto bytesOf = [&](int samples) {
    // Bytes per point: 12 for each sample read, 24 for the output and 24 more for incoming when
    // blending. A blended two-sample run of 1 000 000 points counts 72 MB.
    return static_cast<std::size_t>(numPoints_) * (12 * samples + (blend ? 24 : 0) + 24);
  };
  Loop l{Sample(place.previous),
         Sample(place.i0),
         Sample(place.i1),
         Sample(place.next),
         incoming,
         out,
         numPoints_,
         influence_,
         1.0 - influence_,
         blend,
         false};
  const auto run = [&](int samples, double mu, const CurveWeights& w) {
    // Past the caches once the evaluation's bytes no longer fit the last.
    const std::size_t cache = LastCacheBytes();
    // Decided here because the byte count depends on how many samples the curve reads. A cache
    // size of 0 turns streaming off.
    l.stream = cache > 0 && bytesOf(samples) > cache;
    RunLoop(l, samples, mu, w);
  };
  if (place.fraction == 0.0) {
    PlainOne(l);  // on a sample, which the cases never are
    return;
  }
  // The curve's type picks the loop at compile time. A type not named here takes the last branch,
  // so it must have a mu and need just two samples.
  WithCurve(mode_, place.fraction, tension_, bias_, [&](const auto& curve) {
    using Curve = std::decay_t<decltype(curve)>;
    if constexpr (std::is_same_v<Curve, WeightedCurve>) {
      run(4, 0.0, curve.weights);
    } else if constexpr (std::is_same_v<Curve, CosineCurve>) {
      run(2, curve.eased, CurveWeights{});
    } else {
      run(2, curve.mu, CurveWeights{});
    }
  });
}

// Takes a mode of its own, since a case may be timed beside a bound of another curve.
Expected Bound::ExpectedAt(int mode, double frame, const double* incoming) const {
  const SamplePlace place = PlaceOf(frame);
  const std::size_t values = 3 * static_cast<std::size_t>(numPoints_);
  Expected expected{std::vector<double>(values), std::vector<double>(values, 0.0)};
  const bool blend = influence_ < 1.0;
  const double keep = 1.0 - influence_;
  // The samples read, in time order, converted and blended one by one.
  const int read[4] = {place.previous, place.i0, place.i1, place.next};
  for (std::size_t j = 0; j < values; ++j) {
    // Value 7 belongs to the point starting at 6 and has c = 1, so it reads cached value 8, the z.
    const std::size_t point = j - j % 3;
    const int c = static_cast<int>(j % 3);
    double y[4], size = 0.0;
    for (int k = 0; k < 4; ++k) {
      const float* cached = Sample(read[k]) + point;
      const double turned = c == 0   ? static_cast<double>(cached[0])
                            : c == 1 ? static_cast<double>(cached[2])
                                     : -static_cast<double>(cached[1]);
      y[k] = blend ? influence_ * turned + keep * incoming[j] : turned;
      // The magnitudes are added before the two terms can cancel, because rounding errors follow
      // the size of the terms, not of their sum.
      size = blend ? std::fmax(size, std::fabs(influence_ * turned) + std::fabs(keep * incoming[j]))
                   : std::fmax(size, std::fabs(turned));
    }
    if (place.fraction == 0.0) {
      // On a sample, y[1] is i0 itself and the slack stays 0.
      expected.values[j] = y[1];
      continue;
    }
    expected.values[j] =
        FormulaInterpolate(mode, y[0], y[1], y[2], y[3], place.fraction, tension_, bias_);
    expected.slack[j] = CurveRoundingBound(mode, tension_, bias_, size);
  }
  return expected;
}

}  // namespace bench
