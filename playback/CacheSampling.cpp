#include "CacheSampling.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "CombineRuns.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "VectorUnits.h"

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

// Whether an evaluation of numPoints points from K samples writes its output
// past the caches: by the bytes it moves, the samples' floats, the incoming
// doubles below influence 1 and the output's.
bool StreamsOutput(int numPoints, int samples, double influence) {
  const std::size_t perPoint =
      kValuesPerPoint * (sizeof(float) * static_cast<std::size_t>(samples) +
                         sizeof(double) * (influence < 1.0 ? 2 : 1));
  return perPoint * static_cast<std::size_t>(numPoints) > StreamingStoreBytes();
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

// Reads the K samples, in the order given, run by run of points, and has
// `play` write every coordinate of each run (CombineRuns.h). The cursor ends where
// reading the samples whole, one after the other, would leave it: after the
// last value of the last sample.
template <int K, typename Play>
void ReadAndCombine(PointCacheCore& cache, const int (&readOrder)[K], const int (&combineSlot)[K],
                    int numPoints, bool useYUp, double influence, const double* incoming,
                    double* out, const Play& play, const RunOrigin& origin) {
  const int runPoints = kRunPointsOfAllSamples / K;
  const float* cached[kMaxSamples] = {};
  if (K > 1 && numPoints <= runPoints &&
      ReadAdjacentSamples<K>(cache, readOrder, combineSlot, numPoints, cached)) {
    play(RunValues{cached, numPoints, incoming, out, useYUp, influence,
                   StreamsOutput(numPoints, K, influence)},
         origin);
    return;
  }
  // Values that are not in memory are read into the reader's scratch, kept
  // from one evaluation to the next; when memory is short, into shorter runs
  // on the stack.
  float spare[kValuesPerPoint * kSpareRunPointsOfAllSamples];
  const bool stream = StreamsOutput(numPoints, K, influence);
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
    play(RunValues{cached, count, incoming + at, out + at, useYUp, influence, stream}, runOrigin);
    first += count;
  }
}

// ReadAndCombine of numPoints points. Their cached values are looked at
// unless the watch knows every sample to hold finite numbers only; a sample
// looked at whole and found so is noted for the next read.
template <int K, typename Play>
void SampleRuns(PointCacheCore& cache, const int (&readOrder)[K], const int (&combineSlot)[K],
                int numPoints, bool useYUp, double influence, const double* incoming, double* out,
                const Play& play, SampleWatch* watch) {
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
                    play, RunOrigin{slotSample, 0, look, &notFiniteSlots, watch});
  if (watch == nullptr || !look) return;
  for (int k = 0; k < K; ++k) {
    if ((notFiniteSlots & (1u << k)) == 0) watch->NoteFinite(slotSample[k]);
  }
}

// Where reading the samples between the two times would leave the cursor:
// after sample i1.
void SkipSamples(PointCacheCore& cache, const SamplePlace& place, int numPoints) {
  cache.AddressPoint(place.i1, numPoints, numPoints);
}

// The fraction the two-sample curves blend at: linear's own, cosine's eased.
double TwoSampleFraction(const LinearCurve& curve) {
  return curve.mu;
}
double TwoSampleFraction(const CosineCurve& curve) {
  return curve.eased;
}

}  // namespace

CacheTiming TimingOf(const PointCacheCore& cache) {
  CacheTiming timing;
  timing.layout = cache.GetPCType();
  cache.GetNumPoints(timing.numPoints);
  cache.GetNumSamples(timing.numSamples);
  cache.GetStartTime(timing.startFrame);
  cache.GetSampleRate(timing.step);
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
      [](const RunValues& run, const RunOrigin& origin) { CombineOneSample(run, origin); }, watch);
}

void SampleBetween(PointCacheCore& cache, const SamplePlace& place, int numPoints,
                   const double* incomingXyz, double* positionsXyz, bool useYUp, double influence,
                   int mode, double tension, double bias, SampleWatch* watch) {
  // Two samples are read as i0, i1; four as previous, next, i0, i1, and
  // combined in time order. The curve's weights, or its eased fraction, are
  // worked out once here for every value.
  const bool known = WithCurve(mode, place.fraction, tension, bias, [&](const auto& curve) {
    using Curve = std::decay_t<decltype(curve)>;
    if constexpr (std::is_same_v<Curve, WeightedCurve>) {
      const int order[4] = {place.previous, place.next, place.i0, place.i1};
      const int slots[4] = {0, 3, 1, 2};
      const CurveWeights weights = curve.weights;
      SampleRuns<4>(
          cache, order, slots, numPoints, useYUp, influence, incomingXyz, positionsXyz,
          [weights](const RunValues& run, const RunOrigin& origin) {
            CombineFourSamples(run, weights, origin);
          },
          watch);
    } else {
      const int order[2] = {place.i0, place.i1};
      const int slots[2] = {0, 1};
      const double mu = TwoSampleFraction(curve);
      SampleRuns<2>(
          cache, order, slots, numPoints, useYUp, influence, incomingXyz, positionsXyz,
          [mu](const RunValues& run, const RunOrigin& origin) {
            CombineTwoSamples(run, mu, origin);
          },
          watch);
    }
  });
  // An unknown curve leaves the positions as they came in.
  if (!known) SkipSamples(cache, place, numPoints);
}

bool ReadsIncoming(const SamplePlace& place, int mode, double influence, const SampleWatch* watch) {
  if (!(influence >= 1.0)) return true;
  int read[4] = {place.i0};
  int count = 1;
  if (place.fraction != 0.0) {
    bool known = WithCurve(mode, place.fraction, 0.0, 0.0, [&](const auto& curve) {
      using Curve = std::decay_t<decltype(curve)>;
      count = Curve::kSamples;
    });
    if (!known) return false;  // nothing is read, nothing written
    if (count == 2) {
      read[1] = place.i1;
    } else {
      read[1] = place.previous;
      read[2] = place.i1;
      read[3] = place.next;
    }
  }
  if (watch == nullptr) return true;
  for (int k = 0; k < count; ++k) {
    if (!watch->KnownFinite(read[k])) return true;
  }
  return false;
}
