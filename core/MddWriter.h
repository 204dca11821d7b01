#pragma once

// Writing MDD files, by their codec (MddCodec.h), through FileReplacement,
// as every writer of the project does: the counts, every sample's time, then
// every sample's positions, complete or not at all. They are read, as every
// cache, by PointCacheCore.

#include <cstddef>
#include <memory>

#include "FileReplacement.h"

namespace pcformat {

class MddWriter {
 public:
  // Starts the file with its counts. False, with ErrorText() set, when it
  // cannot be written.
  bool Begin(const char* path, int frames, int points);
  // The times in seconds of the next `count` frames: every frame's before
  // the first positions.
  bool WriteTimes(const float* seconds, std::size_t count);
  // The positions of the next frame, 3 * points values.
  bool WriteFrame(const float* xyz);
  // Completes the file once every frame was written; false on any failure,
  // the target then left as it was.
  bool Commit();
  // The first cause of a failure.
  const char* ErrorText() const { return error_; }
  // True when the target was written in place (it has other names) and a
  // failure cut it: ErrorText() says what it lost.
  bool LostEarlierContent() const { return output_.LostEarlierContent(); }

 private:
  bool WriteWords(const float* values, std::size_t count);
  bool Fail(const char* text);

  FileReplacement output_;
  int points_ = 0;
  std::size_t frames_ = 0;
  std::size_t times_ = 0;
  std::size_t written_ = 0;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t blockSize_ = 0;
  // FileReplacement's texts name a folder and a file at most.
  char error_[2 * FileReplacement::kMaxPath + 400] = {};
};

}  // namespace pcformat
