/*
 * Checks five interpolation curves against values known in advance; each table row binds its
 * arguments in a lambda, so one loop can run functions with different parameter lists.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Interpolation.h"

namespace {

struct CurveCase {
  const char* name;
  std::function<double()> curve;
  double expected;
  // Largest absolute error allowed; 0.0 demands the exact double, while 5e-5 covers an expected
  // value rounded to four decimals.
  double tolerance;
};

TEST(Interpolation, CurvesGiveTheirKnownValues) {
  // With tension 1 the Hermite tangents vanish, leaving 3t^2 - 2t^3 = 0.15625 at t = 0.25; tension
  // 0 gives both tangents 0.5 and adds 0.046875. Evenly spaced Bezier inputs give a straight line,
  // 30t.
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

}  // namespace
