#include "RateOfTimes.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"
#include "SampleSpacing.h"

namespace pcache {

namespace {

// The rates of film, PAL and NTSC video and their doubles; NTSC's as the
// exact 1000/1001 fractions and as the rounded numbers written in their place.
constexpr double kUsualRates[] = {24000.0 / 1001,
                                  23.976,
                                  30000.0 / 1001,
                                  29.97,
                                  60000.0 / 1001,
                                  59.94,
                                  24,
                                  25,
                                  30,
                                  48,
                                  50,
                                  60,
                                  120};

bool Near(double measured, double rate, double slack) {
  return std::fabs(measured - rate) <= slack * rate;
}

}  // namespace

TimesRate RateOfTimes(const std::vector<double>& seconds, double probeRate) {
  TimesRate found;
  const std::size_t n = seconds.size();
  if (n < 2) {
    found.reason = n == 0 ? "it holds no samples" : "it holds one sample";
    return found;
  }
  const pcformat::SampleSpacing spacing = pcformat::SpacingOf(
      static_cast<std::int64_t>(n),
      [&seconds, probeRate](std::int64_t k) { return seconds[std::size_t(k)] * probeRate; });
  if (!spacing.even) {
    found.reason = "its times are not evenly spaced";
    return found;
  }
  const double interval = (seconds.back() - seconds.front()) / double(n - 1);
  const double measured = 1 / interval;
  // The float32 rounding of the times can move the slope by up to this much
  // of itself; a rate within it is the rate.
  const double stepFrames = interval * probeRate;
  const double slack = std::max(2 * spacing.rounding / double(n - 1) / stepFrames, 1e-6);
  // The nearest, should rounding leave two within reach (23.976 and 24000/1001).
  for (const double rate : kUsualRates) {
    const bool nearer =
        found.rate == 0 || std::fabs(measured - rate) < std::fabs(measured - found.rate);
    if (Near(measured, rate, slack) && nearer) found.rate = rate;
  }
  if (found.rate > 0) return found;
  const double whole = std::round(measured);
  if (whole >= 1 && Near(measured, whole, slack)) {
    found.rate = whole;
    return found;
  }
  found.reason =
      "its times lie " + FormatFloat32(interval) + " s apart, no rate that files are made at";
  return found;
}

std::string RateWords(double rate) {
  for (const auto& [whole, words] :
       {std::pair<double, const char*>{24000, "23.976"}, {30000, "29.97"}, {60000, "59.94"}}) {
    if (rate == whole / 1001) return std::string(words) + " (" + FormatNumber(whole) + "/1001)";
  }
  return FormatNumber(rate);
}

}  // namespace pcache
