#pragma once

// Reading and writing MDD files, by the core's codec (MddCodec.h). The reader works on a file or
// on bytes in memory, so that a fuzzer can drive it; the writer goes through
// the core's FileReplacement, as every writer of the project does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CacheFile.h"
#include "FileReplacement.h"

namespace pcache {

class MddReader {
 public:
  // Reads the counts and the times. False, with `error` set, when the file
  // cannot be read or its counts do not describe its size.
  bool Open(const std::string& path, std::string& error);
  // The same over `size` bytes that the caller keeps while the reader is used.
  bool OpenBuffer(const unsigned char* data, std::size_t size, std::string& error);

  int Frames() const { return frames_; }
  int Points() const { return points_; }
  // One time in seconds per frame, as stored.
  const std::vector<float>& Times() const { return times_; }
  // The positions of frame `frame` (0 to Frames() - 1): 3 * Points() values,
  // x, y, z of each point, turned into this machine's byte order bit for bit.
  bool ReadFrame(int frame, float* xyz, std::string& error);

 private:
  bool Parse(std::int64_t size, std::string& error);
  bool Read(std::int64_t offset, unsigned char* out, std::int64_t count, std::string& error);

  CacheFile file_;
  const unsigned char* buffer_ = nullptr;
  std::int64_t size_ = 0;
  int frames_ = 0;
  int points_ = 0;
  std::vector<float> times_;
  std::vector<unsigned char> block_;
};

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
