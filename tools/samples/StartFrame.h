#pragma once

// --start F of the commands that play or show frames (dump, info --frame,
// plot, preview): the cache plays as if its first sample lay at frame F, as
// `convert --start F` would place it, so that frames are asked for in the
// scene's numbering whatever frame the file starts at.

#include <optional>

#include "Cli.h"
#include "SampleSource.h"

namespace pcache {

OptionSpec StartFrameSpec();

// The frame --start gives, if given; a frame that is no finite number is
// refused (exit 2).
std::optional<double> ParseStartFrame(const Arguments& args);

// The operator's offset that plays the source's first sample at `start`
// (0 without one): a frame F then shows the source at F - offset.
double StartOffset(const SampleSource& source, const std::optional<double>& start);

}  // namespace pcache
