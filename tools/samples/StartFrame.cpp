/*
 * Parses the start option and turns it into a frame offset from the source's own start.
 */
#include "StartFrame.h"

#include <cmath>

namespace pcache {

OptionSpec StartFrameSpec() {
  return {"--start", "", "F", "play the first sample at frame F (default: the file's own start)"};
}

std::optional<double> ParseStartFrame(const Arguments& args) {
  const auto text = args.Value("--start");
  if (!text) return std::nullopt;
  const double start = ParseNumber(*text, "--start");
  if (!std::isfinite(start)) FailUsage("--start must be a finite number, not \"" + *text + "\"");
  return start;
}

double StartOffset(const SampleSource& source, const std::optional<double>& start) {
  if (!start) return 0.0;
  // A source starting at 10 and asked to start at 1 gives -9, so frame 1 shows its frame 10.
  return *start - source.Timing().startFrame;
}

}  // namespace pcache
