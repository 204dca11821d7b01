#pragma once

// Writing MDD files, by the core's codec (MddCodec.h), through the core's
// FileReplacement, as every writer of the project does. They are read, as
// every cache, by PointCacheCore.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileReplacement.h"

namespace pcache {

class MddWriter {
 public:
  // Starts the file with its counts. False, with Error() set, when it cannot
  // be written.
  bool Begin(const std::string& path, int frames, int points);
  // The times in seconds of the next `count` frames: every frame's before
  // the first positions.
  bool WriteTimes(const float* seconds, std::size_t count);
  // The positions of the next frame, 3 * points values.
  bool WriteFrame(const float* xyz);
  // Completes the file once every frame was written; false on any failure,
  // the target then left as it was.
  bool Commit();
  const std::string& Error() const { return error_; }
  // True when the target was written in place (it has other names) and a
  // failure cut it: Error() says what it lost.
  bool LostEarlierContent() const { return output_.LostEarlierContent(); }

 private:
  bool WriteWords(const float* values, std::size_t count);
  bool Fail(const std::string& text);

  FileReplacement output_;
  int points_ = 0;
  std::size_t frames_ = 0;
  std::size_t times_ = 0;
  std::size_t written_ = 0;
  std::vector<unsigned char> block_;
  std::string error_;
};

}  // namespace pcache
