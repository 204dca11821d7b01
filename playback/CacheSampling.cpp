#include "CacheSampling.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "SceneAxes.h"

namespace {

constexpr std::size_t kValuesPerPoint = 3;
// Points taken from each sample at a time: the runs of up to four samples
// (this many points in all), the incoming positions and the output stay in
// the processor's cache while they are combined, no sample is ever held
// whole, and a file is read in few calls.
constexpr int kRunPointsOfAllSamples = 65536;
constexpr int kMaxSamples = 4;
// Runs this short serve when memory is too short for the reader's scratch.
constexpr int kSpareRunPointsOfAllSamples = 1024;

// Room for the runs of any curve over numPoints points, so that one scratch
// serves every mode the operator may switch to.
std::size_t ScratchValues(int numPoints) {
  const std::int64_t points = 4 * std::int64_t{numPoints};
  return kValuesPerPoint * static_cast<std::size_t>(
                               points < kRunPointsOfAllSamples ? points : kRunPointsOfAllSamples);
}

// A cached point as it enters the scene: Z-up (x, y, z) becomes (x, z, -y)
// unless the cache is Y-up, and below influence 1 it is blended with the
// incoming point.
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

// Where a run of points lies: which sample each of its K slots holds and the
// point its first value belongs to; whether its cached values are to be
// looked at, and where to note what the look found (the slots that hold a
// value that is not a finite number, bit k for slot k; the first such point).
struct RunOrigin {
  const int* slotSample;
  int firstPoint;
  bool look;
  unsigned* notFiniteSlots;
  SampleWatch* watch;
};

// Points looked at and combined at a time: few enough that the values
// looked at are still at hand when they are combined.
constexpr int kLookedPoints = 256;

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

// `count` points: each point of each of the K samples through ScenePoint,
// then `combine` per coordinate. All of a point's incoming values are read
// before its output is written, so incoming may be out.
template <int K, bool kConvertAxes, bool kBlend, typename Combine>
void CombinePoints(const float* const* cachedIn, int count, const double* incoming,
                   double influence, double* out, Combine combine) {
  // Local copies: the compiler keeps them in registers, where it could not
  // know that writing `out` leaves the caller's values alone.
  const float* cached[K];
  for (int k = 0; k < K; ++k) cached[k] = cachedIn[k];
  const double keep = 1.0 - influence;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(i);
    double v[K][kValuesPerPoint];
    for (int k = 0; k < K; ++k) {
      ScenePoint<kConvertAxes, kBlend>(cached[k] + at, incoming + at, influence, keep, v[k]);
    }
    for (std::size_t c = 0; c < kValuesPerPoint; ++c) out[at + c] = combine(v, c);
  }
}

// The same, point by point, for a block where a cached value is not a finite
// number: a point that any of the K samples holds so keeps its incoming
// position, and the first such point is noted.
template <int K, bool kConvertAxes, bool kBlend, typename Combine>
void CombinePointsOneByOne(const float* const* cached, int first, int count, const double* incoming,
                           double influence, double* out, const Combine& combine,
                           const RunOrigin& origin) {
  for (int i = first; i < first + count; ++i) {
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(i);
    int notFinite = -1;
    for (int k = 0; k < K && notFinite < 0; ++k) {
      if (AnyNotFinite(cached[k] + at, kValuesPerPoint)) notFinite = k;
    }
    if (notFinite < 0) {
      const float* point[K];
      for (int k = 0; k < K; ++k) point[k] = cached[k] + at;
      CombinePoints<K, kConvertAxes, kBlend>(point, 1, incoming + at, influence, out + at, combine);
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
template <int K, bool kConvertAxes, bool kBlend, typename Combine>
void CombineRun(const float* const* cached, int count, const double* incoming, double influence,
                double* out, const Combine& combine, const RunOrigin& origin) {
  if (!origin.look) {
    CombinePoints<K, kConvertAxes, kBlend>(cached, count, incoming, influence, out, combine);
    return;
  }
  for (int first = 0; first < count; first += kLookedPoints) {
    const int block = count - first < kLookedPoints ? count - first : kLookedPoints;
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(first);
    const std::size_t values = kValuesPerPoint * static_cast<std::size_t>(block);
    unsigned notFinite = 0;
    for (int k = 0; k < K; ++k) {
      if (AnyNotFinite(cached[k] + at, values)) notFinite |= 1u << k;
    }
    if (notFinite == 0) {
      const float* blockCached[K];
      for (int k = 0; k < K; ++k) blockCached[k] = cached[k] + at;
      CombinePoints<K, kConvertAxes, kBlend>(blockCached, block, incoming + at, influence, out + at,
                                             combine);
    } else {
      *origin.notFiniteSlots |= notFinite;
      CombinePointsOneByOne<K, kConvertAxes, kBlend>(cached, first, block, incoming, influence, out,
                                                     combine, origin);
    }
  }
}

template <int K, typename Combine>
void DispatchRun(const float* const* cached, int count, bool useYUp, double influence,
                 const double* incoming, double* out, const Combine& combine,
                 const RunOrigin& origin) {
  // At 1 or more the cache replaces the incoming positions; it never
  // extrapolates beyond them.
  const bool blend = influence < 1.0;
  if (useYUp) {
    if (blend) {
      CombineRun<K, false, true>(cached, count, incoming, influence, out, combine, origin);
    } else {
      CombineRun<K, false, false>(cached, count, incoming, influence, out, combine, origin);
    }
  } else {
    if (blend) {
      CombineRun<K, true, true>(cached, count, incoming, influence, out, combine, origin);
    } else {
      CombineRun<K, true, false>(cached, count, incoming, influence, out, combine, origin);
    }
  }
}

// The samples a curve needs lie one after another in the file (they are
// neighbours, or the same sample twice at either end): when all of them fit
// one run, they are taken in one read, where they lie in memory or into the
// reader's scratch, and `cached` points at each. The cursor ends where reading
// them one after another would leave it. False, with nothing read, when they
// are not neighbours or there is no scratch.
template <int K>
bool ReadAdjacentSamples(PointCacheCore& cache, const int (&readOrder)[K],
                         const int (&combineSlot)[K], int numPoints,
                         const float* (&cached)[kMaxSamples]) {
  int first = readOrder[0];
  int last = readOrder[0];
  for (int k = 1; k < K; ++k) {
    if (readOrder[k] < first) first = readOrder[k];
    if (readOrder[k] > last) last = readOrder[k];
  }
  if (last - first >= K) return false;
  const int sampleValues = static_cast<int>(kValuesPerPoint) * numPoints;
  const int values = sampleValues * (last - first + 1);
  cache.AddressPoint(first, numPoints, 0);
  const float* read = cache.ReadInPlace(values);
  if (read == nullptr) {
    if (!cache.PrepareScratch(ScratchValues(numPoints), 1)) return false;
    read = cache.ReadIntoScratch(values);
  }
  for (int k = 0; k < K; ++k) {
    cached[combineSlot[k]] = read + static_cast<std::size_t>(sampleValues) * (readOrder[k] - first);
  }
  cache.AddressPoint(readOrder[K - 1], numPoints, numPoints);
  return true;
}

// Reads the K samples, in the order given, run by run of points, and writes
// combine's value for every coordinate (DispatchRun). The cursor ends where
// reading the samples whole, one after the other, would leave it: after the
// last value of the last sample.
template <int K, typename Combine>
void ReadAndCombine(PointCacheCore& cache, const int (&readOrder)[K], const int (&combineSlot)[K],
                    int numPoints, bool useYUp, double influence, const double* incoming,
                    double* out, const Combine& combine, const RunOrigin& origin) {
  const int runPoints = kRunPointsOfAllSamples / K;
  const float* cached[kMaxSamples] = {};
  if (K > 1 && numPoints <= runPoints &&
      ReadAdjacentSamples<K>(cache, readOrder, combineSlot, numPoints, cached)) {
    DispatchRun<K>(cached, numPoints, useYUp, influence, incoming, out, combine, origin);
    return;
  }
  // Values that are not in memory are read into the reader's scratch, kept
  // from one evaluation to the next; when memory is short, into shorter runs
  // on the stack.
  float spare[kValuesPerPoint * kSpareRunPointsOfAllSamples];
  bool onStack = false;
  int run = numPoints < runPoints ? numPoints : runPoints;

  for (int first = 0; first < numPoints;) {
    const int count = numPoints - first < run ? numPoints - first : run;
    const int values = static_cast<int>(kValuesPerPoint) * count;
    bool prepared = false;
    bool shortened = false;
    for (int k = 0; k < K; ++k) {
      cache.AddressPoint(readOrder[k], numPoints, first);
      const float* read = cache.ReadInPlace(values);
      if (read == nullptr && !onStack) {
        if (!prepared) prepared = cache.PrepareScratch(ScratchValues(numPoints), K);
        if (prepared) read = cache.ReadIntoScratch(values);
        onStack = read == nullptr;
        const int spareRun = kSpareRunPointsOfAllSamples / K;
        if (onStack && run > spareRun) {
          run = spareRun;
          shortened = true;
          break;
        }
      }
      if (read == nullptr) {
        float* copy = spare + kValuesPerPoint * static_cast<std::size_t>(run) * k;
        cache.ReadFloats(copy, values);
        read = copy;
      }
      cached[combineSlot[k]] = read;
    }
    if (shortened) continue;  // the same run again, as long as the stack holds
    const std::size_t at = kValuesPerPoint * static_cast<std::size_t>(first);
    RunOrigin runOrigin = origin;
    runOrigin.firstPoint = first;
    DispatchRun<K>(cached, count, useYUp, influence, incoming + at, out + at, combine, runOrigin);
    first += count;
  }
}

// ReadAndCombine of numPoints points. Their cached values are looked at
// unless the watch knows every sample to hold finite numbers only; a sample
// looked at whole and found so is noted for the next read.
template <int K, typename Combine>
void SampleRuns(PointCacheCore& cache, const int (&readOrder)[K], const int (&combineSlot)[K],
                int numPoints, bool useYUp, double influence, const double* incoming, double* out,
                const Combine& combine, SampleWatch* watch) {
  if (numPoints <= 0) {
    cache.AddressData(readOrder[K - 1], numPoints);
    return;
  }
  int slotSample[K];
  for (int k = 0; k < K; ++k) slotSample[combineSlot[k]] = readOrder[k];
  bool look = watch == nullptr;
  for (int k = 0; k < K; ++k) look = look || !watch->KnownFinite(readOrder[k]);
  unsigned notFiniteSlots = 0;
  ReadAndCombine<K>(cache, readOrder, combineSlot, numPoints, useYUp, influence, incoming, out,
                    combine, RunOrigin{slotSample, 0, look, &notFiniteSlots, watch});
  if (watch == nullptr || !look) return;
  for (int k = 0; k < K; ++k) {
    if ((notFiniteSlots & (1u << k)) == 0) watch->NoteFinite(slotSample[k]);
  }
}

using Values = double[][kValuesPerPoint];

// Where reading the samples between the two times would leave the cursor:
// after sample i1.
void SkipSamples(PointCacheCore& cache, const SamplePlace& place, int numPoints) {
  cache.AddressPoint(place.i1, numPoints, numPoints);
}

}  // namespace

CacheTiming TimingOf(const PointCacheCore& cache) {
  CacheTiming timing;
  timing.layout = cache.GetPCType();
  cache.GetNumPoints(timing.numPoints);
  cache.GetNumSamples(timing.numSamples);
  cache.GetStartTime(timing.startFrame);
  cache.GetSampleRate(timing.sampleRate);
  timing.wholeSamples = cache.GetWholeSamples();
  timing.storedPtsRate = cache.GetStoredPtsRate();
  timing.countsFit = cache.GetOpenReason() != OpenReason::kImpossibleCounts;
  timing.spacing = cache.GetSampleSpacing();
  return timing;
}

bool LocateSample(PointCacheCore& cache, double time, double timeWarp, double offset, int count,
                  SamplePlace& place) {
  const PlaybackVerdict verdict =
      JudgePlayback(TimingOf(cache), count, time, timeWarp, offset, kInterpolateLinear);
  if (!verdict.Plays()) return false;
  place = verdict.place;
  return true;
}

void ReadSample(PointCacheCore& cache, int sample, bool useYUp, double influence, int numPoints,
                const double* incomingXyz, double* outXyz, SampleWatch* watch) {
  const int order[1] = {sample};
  const int slot[1] = {0};
  SampleRuns<1>(
      cache, order, slot, numPoints, useYUp, influence, incomingXyz, outXyz,
      [](const Values v, std::size_t c) { return v[0][c]; }, watch);
}

void SampleBetween(PointCacheCore& cache, const SamplePlace& place, int numPoints,
                   const double* incomingXyz, double* positionsXyz, bool useYUp, double influence,
                   int mode, double tension, double bias, SampleWatch* watch) {
  // Two samples are read as i0, i1; four as previous, next, i0, i1, and
  // combined in time order.
  const bool known = WithCurve(mode, place.fraction, tension, bias, [&](const auto& curve) {
    using Curve = std::decay_t<decltype(curve)>;
    if constexpr (Curve::kSamples == 2) {
      const int order[2] = {place.i0, place.i1};
      const int slots[2] = {0, 1};
      SampleRuns<2>(
          cache, order, slots, numPoints, useYUp, influence, incomingXyz, positionsXyz,
          [curve](const Values v, std::size_t c) {
            return curve(v[0][c], v[0][c], v[1][c], v[1][c]);
          },
          watch);
    } else {
      const int order[4] = {place.previous, place.next, place.i0, place.i1};
      const int slots[4] = {0, 3, 1, 2};
      SampleRuns<4>(
          cache, order, slots, numPoints, useYUp, influence, incomingXyz, positionsXyz,
          [curve](const Values v, std::size_t c) {
            return curve(v[0][c], v[1][c], v[2][c], v[3][c]);
          },
          watch);
    }
  });
  // An unknown curve leaves the positions as they came in.
  if (!known) SkipSamples(cache, place, numPoints);
}
