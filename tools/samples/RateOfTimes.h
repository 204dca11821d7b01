#pragma once

// The frame rate that times in seconds (an MDD file's, a glTF asset's
// keyframes) were written at: where they are evenly spaced by the core's rule
// and one step of them is one frame at a rate that files are made at (23.976,
// 24, 25, 29.97, 30, 48, 50, 59.94, 60, 120, or a whole number).

#include <string>
#include <vector>

namespace pcache {

struct TimesRate {
  double rate = 0;     // 0 when the times give none
  std::string reason;  // then why, in words: "it holds one sample"
};

// `probeRate` is the rate the core's rule judges the spacing at (pcache's
// default), as it places the times when no rate is known.
TimesRate RateOfTimes(const std::vector<double>& seconds, double probeRate);

// A rate in words: NTSC's fractions as 29.97 (30000/1001), others as numbers.
std::string RateWords(double rate);

}  // namespace pcache
