// The playback rules on their own: the five curves against values worked out
// by hand, and where a time falls among the samples.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Sampling.h"

namespace {

// Checks the arithmetic of playback on small numbers, with no cache file behind it. The curve
// tests first hold each curve function to worked values, then check that Interpolate picks the
// right one for each mode and hands it the right arguments. The last test covers PlaceTime, which
// turns a time into four sample numbers and a fraction. Each test runs a table or list of cases,
// and a curve case keeps its call as a function, so that it runs in the loop that prints the
// case's name on failure.
struct CurveCase {
  const char* name;
  std::function<double()> curve;
  double expected;
  double tolerance;
};

TEST(Curves, GiveTheirKnownValues) {
  const CurveCase cases[] = {
      {"linear 0..4 at 0.25", [] { return LinearInterpolate(0, 4, 0.25); }, 1.0, 0.0},
      {"cosine 0..4 at 0.25", [] { return CosineInterpolate(0, 4, 0.25); }, 0.5858, 5e-5},
      {"cosine 0..4 at 0.5", [] { return CosineInterpolate(0, 4, 0.5); }, 2.0, 1e-15},
      {"cubic 0,1,2,3 at 0.5", [] { return CubicInterpolate(0, 1, 2, 3, 0.5); }, 1.5, 0.0},
      {"hermite 0,1,2,3 at 0.5", [] { return HermiteInterpolate(0, 1, 2, 3, 0.5, 0, 0); }, 1.5,
       0.0},
      {"hermite 0,0,1,1 at 0.25 tension 1",
       [] { return HermiteInterpolate(0, 0, 1, 1, 0.25, 1, 0); }, 0.15625, 0.0},
      {"hermite 0,0,1,1 at 0.25 tension 0",
       [] { return HermiteInterpolate(0, 0, 1, 1, 0.25, 0, 0); }, 0.203125, 0.0},
      {"hermite 0,1,3,6 at 0.5 bias 0.5",
       [] { return HermiteInterpolate(0, 1, 3, 6, 0.5, 0, 0.5); }, 1.875, 0.0},
      // At 0.5 the two tangents weigh alike and a bias of either sign gives
      // 1.875; a quarter of the way they do not.
      {"hermite 0,1,3,6 at 0.25 bias 0.5",
       [] { return HermiteInterpolate(0, 1, 3, 6, 0.25, 0, 0.5); }, 1.3828125, 0.0},
      {"hermite 0,1,3,6 at 0.25 bias -0.5",
       [] { return HermiteInterpolate(0, 1, 3, 6, 0.25, 0, -0.5); }, 1.4296875, 0.0},
      {"bezier 0,10,20,30 at 0", [] { return BezierInterpolate(0, 10, 20, 30, 0.0); }, 0.0, 0.0},
      {"bezier 0,10,20,30 at 0.001", [] { return BezierInterpolate(0, 10, 20, 30, 0.001); }, 0.03,
       1e-12},
      // Weights sum to 1: equal inputs come back unchanged.
      {"cubic flat", [] { return CubicInterpolate(7, 7, 7, 7, 0.3); }, 7.0, 1e-14},
      {"hermite flat", [] { return HermiteInterpolate(7, 7, 7, 7, 0.3, 0.4, -0.2); }, 7.0, 1e-14},
      {"bezier flat", [] { return BezierInterpolate(7, 7, 7, 7, 0.3); }, 7.0, 1e-14},
  };
  for (const CurveCase& c : cases) {
    EXPECT_NEAR(c.curve(), c.expected, c.tolerance) << c.name;
  }
}

// Each mode reaches its own curve, with the neighbours in their places.
TEST(Curves, EachModeInterpolatesWithItsOwnCurve) {
  // The gaps 1, 2 and 3 are unequal, mu is off the middle, and tension and bias differ, so that
  // swapped neighbours or swapped settings change the result. Linear and cosine use the middle
  // pair alone, 1 and 3.
  const double y[4] = {0, 1, 3, 6};
  const double mu = 0.25, tension = 0.2, bias = 0.5;
  EXPECT_EQ(Interpolate(kInterpolateLinear, y[0], y[1], y[2], y[3], mu, tension, bias),
            LinearInterpolate(1, 3, mu));
  EXPECT_EQ(Interpolate(kInterpolateCosine, y[0], y[1], y[2], y[3], mu, tension, bias),
            CosineInterpolate(1, 3, mu));
  EXPECT_EQ(Interpolate(kInterpolateCubic, y[0], y[1], y[2], y[3], mu, tension, bias),
            CubicInterpolate(0, 1, 3, 6, mu));
  EXPECT_EQ(Interpolate(kInterpolateHermite, y[0], y[1], y[2], y[3], mu, tension, bias),
            HermiteInterpolate(0, 1, 3, 6, mu, tension, bias));
  EXPECT_EQ(Interpolate(kInterpolateBezier, y[0], y[1], y[2], y[3], mu, tension, bias),
            BezierInterpolate(0, 1, 3, 6, mu));
  // -1 and 5 lie just outside the known modes 0 to 4. An unknown mode yields NaN from Interpolate,
  // while WithCurve reports it by returning false.
  for (int mode : {-1, 5, 100}) {
    EXPECT_TRUE(std::isnan(Interpolate(mode, y[0], y[1], y[2], y[3], mu, tension, bias))) << mode;
    EXPECT_FALSE(WithCurve(mode, mu, tension, bias, [](const auto&) {})) << mode;
  }
}

// The position among the samples is ((time - offset) * warp - start) / rate. In "middle", (7.5 -
// 2) / 2 is 2.75: between samples 2 and 3, with fraction 0.75 and outer neighbours 1 and 4. On a
// sample, i1 equals i0 and the fraction is 0. Positions beyond either end are held at the first or
// last sample, and neighbours that would fall outside repeat the end one.
TEST(PlaceTime, FindsTheSamplesAroundATime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double time, warp, offset, start, rate;
    int samples;
    bool placed;
    int previous, i0, i1, next;
    double fraction;
  } const cases[] = {
      {"on the start", 2, 1, 0, 2, 2, 6, true, 0, 0, 0, 1, 0},
      {"before the start", -7, 1, 0, 2, 2, 6, true, 0, 0, 0, 1, 0},
      {"first interval", 3, 1, 0, 2, 2, 6, true, 0, 0, 1, 2, 0.5},
      {"middle", 7.5, 1, 0, 2, 2, 6, true, 1, 2, 3, 4, 0.75},
      {"last interval", 11, 1, 0, 2, 2, 6, true, 3, 4, 5, 5, 0.5},
      {"after the end", 40, 1, 0, 2, 2, 6, true, 4, 5, 5, 5, 0},
      {"offset, then warp about frame 0", 15, 2, 10, 2, 2, 6, true, 3, 4, 4, 5, 0},
      {"a step of half a frame", 1.25, 1, 0, 1, 0.5, 4, true, 0, 0, 1, 2, 0.5},
      {"one sample", 9, 1, 0, 0, 1, 1, true, 0, 0, 0, 0, 0},
      // A step of 0.1 is stored as 0.100000001: frame 2 comes out at
      // 9.99999985 samples, a float32 rounding off sample 10.
      {"a whole sample a float32 rounding off", 2, 1, 0, 1, 0.1f, 11, true, 9, 10, 10, 10, 0},
      {"a tenth of a step past a sample stays between", 1.01, 1, 0, 1, 0.1f, 11, true, 0, 0, 1, 2,
       (1.01 - 1.0) * (1.0 / static_cast<double>(0.1f))},
      {"no samples", 0, 1, 0, 0, 1, 0, false, 0, 0, 0, 0, 0},
      {"step 0", 0, 1, 0, 0, 0, 3, false, 0, 0, 0, 0, 0},
      {"negative step", 0, 1, 0, 0, -1, 3, false, 0, 0, 0, 0, 0},
      {"infinite step", 0, 1, 0, 0, inf, 3, false, 0, 0, 0, 0, 0},
      {"time not a number", nan, 1, 0, 0, 1, 3, false, 0, 0, 0, 0, 0},
      {"infinite start", 0, 1, 0, inf, 1, 3, false, 0, 0, 0, 0, 0},
      {"minus infinite start", 0, 1, 0, -inf, 1, 3, false, 0, 0, 0, 0, 0},
      {"start not a number", 0, 1, 0, nan, 1, 3, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SamplePlace place;
    // No case expects -9, so a PlaceTime that returned true without setting i0 would fail here.
    place.i0 = -9;
    ASSERT_EQ(PlaceTime(c.time, c.warp, c.offset, c.start, c.rate, c.samples, place), c.placed)
        << c.name;
    // For a time that cannot be placed only the return value counts; the zeros in those rows are
    // fillers and are not compared.
    if (!c.placed) continue;
    EXPECT_EQ(place.previous, c.previous) << c.name;
    EXPECT_EQ(place.i0, c.i0) << c.name;
    EXPECT_EQ(place.i1, c.i1) << c.name;
    EXPECT_EQ(place.next, c.next) << c.name;
    // Compared exactly, which is why the 1.01 case writes its expected fraction as a product with
    // the reciprocal of the step: a division could differ in the last bit.
    EXPECT_EQ(place.fraction, c.fraction) << c.name;
  }
}

}  // namespace
