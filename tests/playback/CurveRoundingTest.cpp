// The four-sample curves as playback plays them, from weights worked out
// once per evaluation and on the processor's widest vector units, against
// their documented formulas: within the rounding bound that
// CurveRoundingBound states, on values worked out exactly by hand and on
// many values of every size; and every vector unit to the bit alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheSampling.h"
#include "PlaybackModel.h"
#include "PointCacheCore.h"
#include "Sampling.h"
#include "Scratch.h"
#include "VectorUnits.h"

namespace {

using zrtest::Sample;

constexpr int kFourSampleModes[] = {kInterpolateCubic, kInterpolateHermite, kInterpolateBezier};

// The exact value of each formula at the double inputs (worked out in
// rational arithmetic), rounded once to the nearest double.
TEST(CurveRounding, PlayedAndFormulaLieWithinTheBoundOfValuesWorkedOutExactly) {
  struct Case {
    int mode;
    double y0, y1, y2, y3, mu, tension, bias;
    double exact;
  } const cases[] = {
      {kInterpolateCubic, 0, 1, 2, 3, 0.5, 0, 0, 1.5},
      {kInterpolateCubic, 0.1, 0.2, 0.7, -0.3, 0.1, 0, 0, 0.2671},
      {kInterpolateCubic, 1e8 + 0.5, -1e8, 1e8, -1e8 + 0.25, 0.3, 0, 0, -56800000.089250006},
      {kInterpolateCubic, -2.5, 7.25, 3.125, 0.001, 1e-9, 0, 0, 7.250000005625},
      {kInterpolateCubic, -2.5, 7.25, 3.125, 0.001, 1 - 0x1p-30, 0, 0, 3.1250000067511574},
      {kInterpolateHermite, 0, 0, 1, 1, 0.25, 1, 0, 0.15625},
      {kInterpolateHermite, 0, 0, 1, 1, 0.25, 0, 0, 0.203125},
      {kInterpolateHermite, 0, 1, 3, 6, 0.25, 0, 0.5, 1.3828125},
      {kInterpolateHermite, 0.1, 0.2, 0.7, -0.3, 0.1, 0.3, -0.4, 0.239011},
      {kInterpolateHermite, 1e8 + 0.5, -1e8, 1e8, -1e8 + 0.25, 0.3, -3, 2.5, -476800000.46725},
      {kInterpolateHermite, 12.5, -0.75, 0.001, 4096, 0.7, 100, -100, 3005389.8136405},
      {kInterpolateBezier, 0, 10, 20, 30, 0.001, 0, 0, 0.03},
      {kInterpolateBezier, 0.1, 0.2, 0.7, -0.3, 0.1, 0, 0, 0.1401},
      {kInterpolateBezier, 1e8 + 0.5, -1e8, 1e8, -1e8 + 0.25, 0.3, 0, 0, 6400000.178250001},
  };
  for (const Case& c : cases) {
    const double magnitude = std::fmax(std::fmax(std::fabs(c.y0), std::fabs(c.y1)),
                                       std::fmax(std::fabs(c.y2), std::fabs(c.y3)));
    const double bound = CurveRoundingBound(c.mode, c.tension, c.bias, magnitude);
    const double played = Interpolate(c.mode, c.y0, c.y1, c.y2, c.y3, c.mu, c.tension, c.bias);
    const double formula =
        FormulaInterpolate(c.mode, c.y0, c.y1, c.y2, c.y3, c.mu, c.tension, c.bias);
    const std::string what = std::string(CurveLabel(c.mode)) + " at " + std::to_string(c.mu);
    ASSERT_GT(bound, 0.0) << what;
    EXPECT_LE(std::fabs(played - c.exact), bound) << what;
    EXPECT_LE(std::fabs(formula - c.exact), bound) << what;
    EXPECT_LE(std::fabs(played - formula), bound) << what;
  }
}

TEST(CurveRounding, WeightsSumToOneAndEqualValuesComeBackUnchanged) {
  for (double mu : {1e-9, 0.1, 0.25, 0.5, 0.7, 1 - 0x1p-30}) {
    for (const CurveWeights& w : {CubicWeights(mu), HermiteWeights(mu, 0.3, -0.4),
                                  HermiteWeights(mu, -3, 2.5), BezierWeights(mu)}) {
      EXPECT_NEAR(w.w0 + w.w1 + w.w2 + w.w3, 1.0, 1e-15) << mu;
    }
    for (int mode : kFourSampleModes) {
      EXPECT_NEAR(Interpolate(mode, 7, 7, 7, 7, mu, 0.3, -0.4), 7.0, 1e-14) << mode << " " << mu;
    }
  }
}

// Only the four-sample curves round otherwise than documented, and no
// bound is claimed where the values near the largest double.
TEST(CurveRounding, TheBoundIsZeroWhereExactAndInfiniteNearOverflow) {
  for (int mode : {0, 1, -1, 5}) {  // linear, cosine, and no curve
    EXPECT_EQ(CurveRoundingBound(mode, 0.3, -0.4, 1e6), 0.0) << mode;
  }
  EXPECT_EQ(CurveRoundingBound(kInterpolateCubic, 0, 0, 1.0), 16 * 4 * 0x1p-52);
  EXPECT_EQ(CurveRoundingBound(kInterpolateHermite, 0, 0, 1.0), 16 * 3 * 0x1p-52);
  EXPECT_EQ(CurveRoundingBound(kInterpolateBezier, 0, 0, 2.0), 16 * 2 * 0x1p-52);
  EXPECT_EQ(CurveRoundingBound(kInterpolateBezier, 0, 0, 1e307), HUGE_VAL);
  EXPECT_EQ(CurveRoundingBound(kInterpolateHermite, std::nan(""), 0, 1.0), HUGE_VAL);
}

// Cached values of every size and sign, neighbours that cancel, incoming
// positions of their own sizes: the kind of values that stretch rounding.
std::vector<Sample> StretchingSamples(int points) {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  std::vector<Sample> samples(4, Sample(3 * static_cast<std::size_t>(points)));
  for (std::size_t j = 0; j < samples[0].size(); ++j) {
    const double size = std::pow(10.0, 12 * next() - 4);
    const bool cancel = next() < 0.3;
    for (int k = 0; k < 4; ++k) {
      const double value = (next() - 0.5) * size;
      samples[k][j] = static_cast<float>(cancel ? (k % 2 ? -1 : 1) * size + value * 1e-6 : value);
    }
  }
  return samples;
}

Sample StretchingIncoming(int points) {
  Sample incoming(3 * static_cast<std::size_t>(points));
  for (std::size_t j = 0; j < incoming.size(); ++j) {
    incoming[j] = std::pow(-7.0, static_cast<double>(j % 9)) + 0.1 * static_cast<double>(j);
  }
  return incoming;
}

// Plays the cache between samples 1 and 2 on the units given.
Sample PlayOn(VectorUnits units, PointCacheCore& cache, double time, int points,
              const Sample& incoming, const zrtest::PlaySettings& s) {
  EXPECT_TRUE(ChooseVectorUnits(units));
  SamplePlace place;
  Sample out = incoming;
  if (LocateSample(cache, time, 1.0, 0.0, points, place)) {
    if (place.fraction == 0.0) {
      ReadSample(cache, place.i0, s.useYUp, s.influence, points, incoming.data(), out.data());
    } else {
      SampleBetween(cache, place, points, incoming.data(), out.data(), s.useYUp, s.influence,
                    s.mode, s.tension, s.bias);
    }
  }
  ChooseVectorUnits(HasAvx2Units() ? VectorUnits::kAvx2 : VectorUnits::kBaseline);
  return out;
}

std::vector<VectorUnits> UnitsOfThisProcessor() {
  std::vector<VectorUnits> units = {VectorUnits::kBaseline};
  if (HasAvx2Units()) units.push_back(VectorUnits::kAvx2);
  return units;
}

// Every mode at fractions from next to nothing to next to 1, with and
// without the blend and the axes' turn, tensions and biases far from 0:
// within the bound of the formulas between samples in cubic, hermite and
// bezier, the same bits elsewhere; and the same bits on every vector unit.
TEST(CurveRounding, PlayedFramesMatchTheFormulasOnEveryVectorUnit) {
  constexpr int kPoints = 600;  // two whole blocks of the kernel and part of one
  const std::vector<Sample> samples = StretchingSamples(kPoints);
  const Sample incoming = StretchingIncoming(kPoints);
  zrtest::Scratch scratch;
  const std::string path =
      scratch.Write("stretch.pc2", zrtest::Pc2File(kPoints, 0.0f, 1.0f, samples));
  PointCacheCore cache;
  ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
  const zrtest::ModelCache model{0.0, 1.0, samples};
  const std::vector<VectorUnits> units = UnitsOfThisProcessor();
  RecordProperty("vector_units", units.size() > 1 ? "baseline and avx2" : "baseline only");

  struct Shape {
    double tension, bias;
  };
  const std::vector<Shape> plain = {{0, 0}};
  const std::vector<Shape> hermite = {{0, 0}, {0.3, -0.4}, {1, 0}, {-3, 2.5}, {100, -100}};
  for (int mode = 0; mode <= kInterpolateBezier; ++mode) {
    for (double time : {1.0, 1 + 1e-9, 1.1, 1.5, 1.75, 2 - 0x1p-30}) {
      for (double influence : {1.0, 0.5, -0.5, 1e-3}) {
        for (bool useYUp : {false, true}) {
          for (const Shape& shape : mode == kInterpolateHermite ? hermite : plain) {
            zrtest::PlaySettings s;
            s.time = time;
            s.mode = mode;
            s.tension = shape.tension;
            s.bias = shape.bias;
            s.useYUp = useYUp;
            s.influence = influence;
            const zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, incoming);
            const std::string what =
                std::string(CurveLabel(mode)) + ", time " + std::to_string(time) + ", influence " +
                std::to_string(influence) + ", Y-up " + std::to_string(useYUp) + ", tension " +
                std::to_string(shape.tension);
            const Sample first = PlayOn(units[0], cache, time, kPoints, incoming, s);
            std::size_t at = 0;
            EXPECT_TRUE(zrtest::MatchesModel(first, expected, &at)) << what << ", value " << at;
            for (std::size_t u = 1; u < units.size(); ++u) {
              EXPECT_EQ(PlayOn(units[u], cache, time, kPoints, incoming, s), first)
                  << what << " on " << VectorUnitsName(units[u]);
            }
          }
        }
      }
    }
  }
}

// Evaluations large enough to write their output past the caches (made
// small here by lowering the size from which they do): every mode, on a
// sample and between, with and without the blend and the turn, point counts
// that leave groups of four and their rest, outputs on and off a 32-byte
// boundary and in place over the incoming positions: the same bits as the
// output written through the caches, and the model's.
TEST(CurveRounding, OutputsWrittenPastTheCachesHoldTheSameBits) {
  const std::size_t processorChoice =
      LastCacheBytes() > 0 ? LastCacheBytes() : static_cast<std::size_t>(SIZE_MAX);
  RecordProperty("vector_units", HasAvx2Units() ? "avx2 streams" : "baseline only: none streams");
  zrtest::Scratch scratch;
  for (int points : {1, 3, 5, 8, 603}) {
    const std::vector<Sample> samples = StretchingSamples(points);
    const Sample incoming = StretchingIncoming(points);
    const std::string path = scratch.Write("stream" + std::to_string(points) + ".pc2",
                                           zrtest::Pc2File(points, 0.0f, 1.0f, samples));
    PointCacheCore cache;
    ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
    const zrtest::ModelCache model{0.0, 1.0, samples};
    const std::size_t values = incoming.size();
    for (int mode = 0; mode <= kInterpolateBezier; ++mode) {
      for (double time : {1.0, 1.6}) {
        for (double influence : {1.0, 0.5}) {
          for (bool useYUp : {false, true}) {
            zrtest::PlaySettings s;
            s.time = time;
            s.mode = mode;
            s.tension = 0.3;
            s.bias = -0.4;
            s.useYUp = useYUp;
            s.influence = influence;
            const zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, incoming);
            ChooseStreamingStoreBytes(SIZE_MAX);
            const Sample cached = PlayOn(VectorUnits::kBaseline, cache, time, points, incoming, s);
            // Offsets 0 to 3 doubles from a 32-byte boundary; 4: in place.
            for (int offset = 0; offset <= 4; ++offset) {
              const std::string what =
                  std::string(CurveLabel(mode)) + ", " + std::to_string(points) + " points, time " +
                  std::to_string(time) + ", influence " + std::to_string(influence) + ", Y-up " +
                  std::to_string(useYUp) + ", offset " + std::to_string(offset);
              std::vector<double> room(values + 8);
              double* base = room.data();
              while (reinterpret_cast<std::uintptr_t>(base) % 32 != 0) ++base;
              const bool inPlace = offset == 4;
              double* out = inPlace ? base : base + offset;
              std::copy(incoming.begin(), incoming.end(), out);
              ChooseStreamingStoreBytes(0);
              SamplePlace place;
              ASSERT_TRUE(LocateSample(cache, time, 1.0, 0.0, points, place));
              const double* in = inPlace ? out : incoming.data();
              if (place.fraction == 0.0) {
                ReadSample(cache, place.i0, useYUp, influence, points, in, out);
              } else {
                SampleBetween(cache, place, points, in, out, useYUp, influence, mode, s.tension,
                              s.bias);
              }
              ChooseStreamingStoreBytes(SIZE_MAX);
              const Sample streamed(out, out + values);
              EXPECT_EQ(streamed, cached) << what;
              std::size_t at = 0;
              EXPECT_TRUE(zrtest::MatchesModel(streamed, expected, &at))
                  << what << ", value " << at;
            }
          }
        }
      }
    }
  }
  ChooseStreamingStoreBytes(processorChoice);
}

// Samples of zeros: turned to the scene's axes, the formula of the turned
// values and the weights of the stored ones may give zeros of opposite sign,
// the same position. Between samples the curves' bound stays above zero, so
// either zero is the model's; on a sample and in linear and cosine the bits
// are the formula's, so at influence 1 a cached -0 stays -0 (and its turn,
// +0). Five points: a group of four for the wide units and one after it.
TEST(CurveRounding, ZerosOfEitherSignAreTheSamePosition) {
  constexpr int kPoints = 5;
  struct Case {
    double stored, incoming, influence;
  } const cases[] = {
      {0.0, 0.0, 1.0},   {-0.0, 0.0, 1.0},   {0.0, -0.0, 0.5},
      {-0.0, -0.0, 0.5}, {-0.0, 0.0, -0.25}, {0.0, -0.0, 1e-300},
  };
  for (int mode : kFourSampleModes) EXPECT_GT(CurveRoundingBound(mode, 0, 0, 0.0), 0.0) << mode;
  zrtest::Scratch scratch;
  const std::vector<VectorUnits> units = UnitsOfThisProcessor();
  for (const Case& c : cases) {
    const std::vector<Sample> samples(4, Sample(3 * kPoints, c.stored));
    const Sample incoming(3 * kPoints, c.incoming);
    const std::string path = scratch.Write("zeros.pc2", zrtest::Pc2File(kPoints, 0, 1, samples));
    PointCacheCore cache;
    ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
    const zrtest::ModelCache model{0.0, 1.0, samples};
    for (int mode = 0; mode <= kInterpolateBezier; ++mode) {
      for (double time : {1.0, 1.3}) {
        for (bool useYUp : {false, true}) {
          zrtest::PlaySettings s;
          s.time = time;
          s.mode = mode;
          s.useYUp = useYUp;
          s.influence = c.influence;
          const zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, incoming);
          for (VectorUnits u : units) {
            const Sample played = PlayOn(u, cache, time, kPoints, incoming, s);
            std::size_t at = 0;
            EXPECT_TRUE(zrtest::MatchesModel(played, expected, &at))
                << CurveLabel(mode) << ", time " << time << ", stored " << c.stored << ", incoming "
                << c.incoming << ", influence " << c.influence << ", Y-up " << useYUp << " on "
                << VectorUnitsName(u) << ": value " << at << " is " << played[at] << ", not "
                << expected.values[at];
            const bool exact = time == 1.0 || mode <= kInterpolateCosine;
            if (exact && c.influence == 1.0) {
              // The cached zero itself, turned: z of the scene is -y of the cache.
              EXPECT_EQ(std::signbit(played[2]), useYUp == std::signbit(c.stored)) << mode;
            }
          }
        }
      }
    }
  }
}

// Settings far outside the declared ranges: a bias of -2.4e306 and an
// influence next to nothing. The played way weighs the cached values
// before the blend, its terms overflow to infinities whose sum is no
// number, and no influence scales that back; the values after the blend
// are small, so only the size of the weighed terms tells that the bound
// claims nothing there. Where the terms stay finite, the bound holds,
// subnormal results included.
TEST(CurveRounding, NoBoundIsClaimedWhereTheWeighedTermsOverflow) {
  constexpr int kPoints = 5;
  struct Case {
    double tension, bias, influence;
    float cached;
    bool claimed;
  } const cases[] = {
      {0, -2.39e306, 1.265e-321, 3e38f, false},
      {0, 2.39e306, 0.5, 1e3f, false},
      {-1e300, 0, 1e-300, 1e10f, false},
      {0, -2.39e306, 1.265e-321, 1e-30f, true},
      {0, -1e300, 1e-320, 1e-8f, true},
      {-1, 1, 1.0, 3e38f, true},  // the declared ranges' largest scale
      {-1, -1, 1e-320, 3e38f, true},
  };
  zrtest::Scratch scratch;
  const std::vector<VectorUnits> units = UnitsOfThisProcessor();
  for (const Case& c : cases) {
    // Values that change from sample to sample, so that the tangents do.
    std::vector<Sample> samples;
    for (float f : {1.0f, -0.5f, 0.75f, -1.0f}) samples.emplace_back(3 * kPoints, f * c.cached);
    const Sample incoming(3 * kPoints, 0.5);
    const std::string path = scratch.Write("wide.pc2", zrtest::Pc2File(kPoints, 0, 1, samples));
    PointCacheCore cache;
    ASSERT_EQ(cache.OpenCache(path.c_str(), pcformat::kLoadMemory), 1);
    const zrtest::ModelCache model{0.0, 1.0, samples};
    zrtest::PlaySettings s;
    s.time = 1.8125;
    s.mode = kInterpolateHermite;
    s.tension = c.tension;
    s.bias = c.bias;
    s.influence = c.influence;
    const zrtest::ModelFrame expected = zrtest::ModelPlayFrame(model, s, incoming);
    char what[96];
    std::snprintf(what, sizeof what, "tension %g, bias %g, influence %g, cached %g", c.tension,
                  c.bias, c.influence, static_cast<double>(c.cached));
    EXPECT_EQ(expected.slack[0] < HUGE_VAL, c.claimed) << what;
    for (VectorUnits u : units) {
      const Sample played = PlayOn(u, cache, s.time, kPoints, incoming, s);
      std::size_t at = 0;
      EXPECT_TRUE(zrtest::MatchesModel(played, expected, &at))
          << what << " on " << VectorUnitsName(u) << ": value " << at << " is " << played[at]
          << ", not " << expected.values[at] << " within " << expected.slack[at];
    }
  }
}

}  // namespace
