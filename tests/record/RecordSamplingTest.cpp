#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RecordSampling.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct SampleCountCase {
  double start, end, step;
  int expected;
};

// Counts as a run sees them: the range is widened first.
int CountAfterWidening(double start, double end, double step) {
  return CountRecordSamples(start, WidenedEndFrame(start, end), step);
}

TEST(RecordSampling, SampleCountTable) {
  const SampleCountCase cases[] = {
      {1, 10, 1, 10},
      {1, 10, 2, 6},  // the last sample, 11, lies past the end
      {1, 3, 0.5, 5},
      {1, 2.5, 1, 3},
      {1.5, 3, 0.5, 4},  // fractional start and step, no rounding
      {5, 5, 1, 2},      // end raised to 6
      {8, 2, 1, 2},      // end before start: raised to 9 (the command refuses it first)
      {1, 10, 0, 0},     // the default step records nothing
      {1, 10, kNaN, 0},
      {1, 10, -1, 0},   // quotient rounds up to -9
      {0, 1, -2, 1},    // quotient -0.5 rounds up to 0
      {0, 1, kInf, 1},  // quotient 0 is finite
      {0, 1e10, 1, 0},  // does not fit in 32 bits
      {0, 2147483646, 1, 2147483647},
      {0, 2147483647, 1, 0},  // one more than int32 holds
  };
  for (const SampleCountCase& c : cases)
    EXPECT_EQ(CountAfterWidening(c.start, c.end, c.step), c.expected)
        << "start " << c.start << " end " << c.end << " step " << c.step;
}

TEST(RecordSampling, WideningKeepsLongRangesAndNaN) {
  EXPECT_EQ(WidenedEndFrame(1, 10), 10);
  EXPECT_EQ(WidenedEndFrame(1, 1.5), 2);
  EXPECT_TRUE(std::isnan(WidenedEndFrame(1, kNaN)));
}

}  // namespace
