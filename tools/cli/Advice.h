#pragma once

// pcache's own advice, put after the reasons the core and playback give: the
// options of its commands that mend what a reason tells, which the layers
// below it do not know.

#include "VerdictText.h"

namespace pcache {

// After the reason a PTS file without its trailer cannot be read.
inline constexpr const char kLostPointCountAdvice[] = " (--pts-points N reads its whole samples)";

// After the verdict's reasons.
inline const VerdictAdvice kVerdictAdvice = {
    "pcache convert with --step resamples it at an even step, between samples in proportion to "
    "its times"};

}  // namespace pcache
