#pragma once

#include <cstdint>
#include <string>

namespace pcache {

// A one-line progress report on stderr for long work, shown only when stderr
// is a terminal, so pipes, logs and tests never see it. Cleared when done.
class Progress {
 public:
  Progress(std::string label, std::int64_t totalBytes);
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Clears the line; call it before printing results to the same terminal.
  void Done();

  void Advance(std::int64_t bytes) {
    if (!active_) return;
    done_ += bytes;
    if (done_ >= nextRedraw_) Redraw();
  }

 private:
  void Redraw();

  std::string label_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  std::int64_t nextRedraw_ = 0;
  bool active_;
  bool drawn_ = false;
};

}  // namespace pcache
