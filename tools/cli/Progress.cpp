/*
 * Rewrites one stderr line in place, starting it with a carriage return, whenever the work counted
 * by Advance reaches the next whole percent. Done blanks that line and switches reporting off, so
 * a later Advance draws nothing; the destructor calls it too, which clears the line when an
 * exception unwinds the work.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define PCACHE_ISATTY(fd) _isatty(fd)
#define PCACHE_FILENO(stream) _fileno(stream)
#else
#include <unistd.h>
#define PCACHE_ISATTY(fd) isatty(fd)
#define PCACHE_FILENO(stream) fileno(stream)
#endif

namespace pcache {

namespace {
// Below this much work the line would only flicker.
constexpr std::int64_t kWorthShowing = 64 << 20;
}  // namespace

Progress::Progress(std::string label, std::int64_t totalBytes)
    : label_(std::move(label)),
      total_(std::max<std::int64_t>(totalBytes, 1)),
      active_(totalBytes >= kWorthShowing && PCACHE_ISATTY(PCACHE_FILENO(stderr))) {}

void Progress::Done() {
  active_ = false;
  if (drawn_) {
    drawn_ = false;
    // The drawn text takes 13 columns beside the label, so label + 16 spaces cover it.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 16, "");
    std::fflush(stderr);
  }
}

void Progress::Redraw() {
  const int percent = static_cast<int>(std::min<std::int64_t>(done_ * 100 / total_, 100));
  std::fprintf(stderr, "\rpcache: %s %3d%%", label_.c_str(), percent);
  std::fflush(stderr);
  drawn_ = true;
  // Redraw once per percent.
  nextRedraw_ = (static_cast<std::int64_t>(percent) + 1) * total_ / 100;
}

}  // namespace pcache
