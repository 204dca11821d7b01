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

namespace bench {

namespace {

// Sample 0 lies this far into a PC2 file, and so into its loaded copy.
constexpr std::size_t kHeaderBytes = 32;
// As the core loads a file: from 8 MiB on, mapped on huge pages.
constexpr std::size_t kMappedSize = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLine = 64;

// One evaluation's loops, on the bench's settings: Z-up caches blended with
// the incoming positions (influence below 1).
struct Loop {
  const float* previous;
  const float* i0;
  const float* i1;
  const float* next;
  const double* incoming;
  double* out;
  long values;
  double influence, keep;
};

// Cached (x, y, z) enters the scene as (x, z, -y), blended with the input.
inline void Blend(const Loop& l, const float* cached, long i, double* point) {
  point[0] = l.influence * static_cast<double>(cached[i]) + l.keep * l.incoming[i];
  point[1] = l.influence * static_cast<double>(cached[i + 2]) + l.keep * l.incoming[i + 1];
  point[2] = l.influence * -static_cast<double>(cached[i + 1]) + l.keep * l.incoming[i + 2];
}

// Each loop works on a copy of its settings: writes to the output could
// otherwise be values of the caller's struct, read again at every point.
inline void OneSample(const Loop& settings) {
  const Loop l = settings;
  for (long i = 0; i < l.values; i += 3) Blend(l, l.i0, i, l.out + i);
}

inline void TwoSamples(const Loop& settings, double mu) {
  const Loop l = settings;
  for (long i = 0; i < l.values; i += 3) {
    double a[3], b[3];
    Blend(l, l.i0, i, a);
    Blend(l, l.i1, i, b);
    for (int c = 0; c < 3; ++c) l.out[i + c] = LinearInterpolate(a[c], b[c], mu);
  }
}

// Weighed as the values lie, a block at a time into sums that stay in the
// processor's first cache, then turned and blended: loops without gaps for
// the vector units.
inline void FourSamples(const Loop& settings, const CurveWeights& weights) {
  const Loop l = settings;
  const CurveWeights w = weights;
  constexpr long kBlockValues = 3 * 256;
  double sums[kBlockValues];
  for (long first = 0; first < l.values; first += kBlockValues) {
    const long count = l.values - first < kBlockValues ? l.values - first : kBlockValues;
    const float* p = l.previous + first;
    const float* a = l.i0 + first;
    const float* b = l.i1 + first;
    const float* n = l.next + first;
    for (long j = 0; j < count; ++j) {
      sums[j] = (w.w0 * static_cast<double>(p[j]) + w.w1 * static_cast<double>(a[j])) +
                (w.w2 * static_cast<double>(b[j]) + w.w3 * static_cast<double>(n[j]));
    }
    const double* in = l.incoming + first;
    double* out = l.out + first;
    for (long i = 0; i < count; i += 3) {
      out[i] = l.influence * sums[i] + l.keep * in[i];
      out[i + 1] = l.influence * sums[i + 2] + l.keep * in[i + 1];
      out[i + 2] = l.influence * -sums[i + 1] + l.keep * in[i + 2];
    }
  }
}

// The loops for the baseline units and, where the processor has them, for
// AVX2: the plug-in picks its units so, and the bound must not lag behind.
__attribute__((flatten)) void RunBaseline(const Loop& l, int samples, double mu,
                                          const CurveWeights& w) {
  if (samples == 1) OneSample(l);
  if (samples == 2) TwoSamples(l, mu);
  if (samples == 4) FourSamples(l, w);
}

#if ZR_VECTOR_UNITS_AVX2
__attribute__((target("avx2"), flatten)) void RunAvx2(const Loop& l, int samples, double mu,
                                                      const CurveWeights& w) {
  if (samples == 1) OneSample(l);
  if (samples == 2) TwoSamples(l, mu);
  if (samples == 4) FourSamples(l, w);
}
#endif

void RunLoop(const Loop& l, int samples, double mu, const CurveWeights& w) {
#if ZR_VECTOR_UNITS_AVX2
  if (ChosenVectorUnits() == VectorUnits::kAvx2) return RunAvx2(l, samples, mu, w);
#endif
  RunBaseline(l, samples, mu, w);
}

SamplePlace PlaceOf(double frame) {
  SamplePlace place;
  PlaceTime(frame, 1.0, 0.0, kStartFrame, 1.0, kSamples, place);
  return place;
}

}  // namespace

Pages PagesOf(int load) {
  return load == pcformat::kLoadMemory ? Pages::kLikeLoadedFile : Pages::kHeap;
}

BoundMemory::BoundMemory(std::size_t bytes, Pages pages) {
  if (pages == Pages::kLikeLoadedFile && bytes >= kMappedSize) {
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    mapped_ = mapped;
    mappedLength_ = length + kHugePage;
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    bytes_ = static_cast<unsigned char*>(mapped) + (kHugePage - address % kHugePage) % kHugePage;
#ifdef MADV_HUGEPAGE
    madvise(bytes_, length, MADV_HUGEPAGE);
#endif
    return;
  }
  heap_.assign(bytes + kLine, 0);
  const auto address = reinterpret_cast<std::uintptr_t>(heap_.data());
  bytes_ = heap_.data() + (kLine - address % kLine) % kLine;
}

BoundMemory::~BoundMemory() {
  if (mapped_ != nullptr) munmap(mapped_, mappedLength_);
}

bool Matches(const double* got, std::size_t count, const Expected& expected) {
  if (count != expected.values.size()) return false;
  for (std::size_t j = 0; j < count; ++j) {
    const double want = expected.values[j];
    if (std::memcmp(&got[j], &want, sizeof want) == 0) continue;
    if (!(std::fabs(got[j] - want) <= expected.slack[j])) return false;
  }
  return true;
}

Bound::Bound(int mode, int numPoints, Pages pages)
    : mode_(mode),
      numPoints_(numPoints),
      body_(kHeaderBytes + 12 * static_cast<std::size_t>(numPoints) * kSamples, pages) {
  for (int k = 0; k < kSamples; ++k) {
    const std::vector<float> values = SampleValues(k, numPoints);
    std::memcpy(body_.Bytes() + kHeaderBytes + values.size() * sizeof(float) * k, values.data(),
                values.size() * sizeof(float));
  }
}

const float* Bound::Sample(int k) const {
  return reinterpret_cast<const float*>(body_.Bytes() + kHeaderBytes) +
         3 * static_cast<std::size_t>(numPoints_) * k;
}

void Bound::Run(double frame, const double* incoming, double* out) const {
  const SamplePlace place = PlaceOf(frame);
  Loop l{Sample(place.previous), Sample(place.i0), Sample(place.i1),
         Sample(place.next),     incoming,         out,
         3L * numPoints_,        influence_,       1.0 - influence_};
  if (place.fraction == 0.0) {
    RunLoop(l, 1, 0.0, CurveWeights{});
    return;
  }
  WithCurve(mode_, place.fraction, tension_, bias_, [&](const auto& curve) {
    using Curve = std::decay_t<decltype(curve)>;
    if constexpr (std::is_same_v<Curve, WeightedCurve>) {
      RunLoop(l, 4, 0.0, curve.weights);
    } else if constexpr (std::is_same_v<Curve, CosineCurve>) {
      RunLoop(l, 2, curve.eased, CurveWeights{});
    } else {
      RunLoop(l, 2, curve.mu, CurveWeights{});
    }
  });
}

Expected Bound::ExpectedAt(int mode, double frame, const double* incoming) const {
  const SamplePlace place = PlaceOf(frame);
  const std::size_t values = 3 * static_cast<std::size_t>(numPoints_);
  Expected expected{std::vector<double>(values), std::vector<double>(values, 0.0)};
  const double keep = 1.0 - influence_;
  // The samples read, in time order, converted and blended one by one.
  const int read[4] = {place.previous, place.i0, place.i1, place.next};
  for (std::size_t j = 0; j < values; ++j) {
    const std::size_t point = j - j % 3;
    const int c = static_cast<int>(j % 3);
    double y[4], size = 0.0;
    for (int k = 0; k < 4; ++k) {
      const float* cached = Sample(read[k]) + point;
      const double turned = c == 0   ? static_cast<double>(cached[0])
                            : c == 1 ? static_cast<double>(cached[2])
                                     : -static_cast<double>(cached[1]);
      y[k] = influence_ * turned + keep * incoming[j];
      size = std::fmax(size, std::fabs(influence_ * turned) + std::fabs(keep * incoming[j]));
    }
    if (place.fraction == 0.0) {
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
