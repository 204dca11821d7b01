#include "RecordSampling.h"

#include <cmath>
#include <cstdint>

double WidenedEndFrame(double startFrame, double endFrame) {
  // Written as "less than" so that a NaN difference compares false and
  // leaves the end unchanged.
  if (endFrame - startFrame < 1.0) return startFrame + 1.0;
  return endFrame;
}

int CountRecordSamples(double startFrame, double endFrame, double step) {
  const double quotient = (endFrame - startFrame) / step;
  if (!std::isfinite(quotient)) return 0;
  const double count = std::ceil(quotient) + 1.0;
  // The count is truncated to int32; anything that does not fit records
  // nothing rather than an arbitrary wrapped number.
  if (!(count >= 1.0) || count >= 2147483648.0) return 0;
  return static_cast<int>(count);
}
