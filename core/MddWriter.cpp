/*
 * Streams an MDD file in its stored order, turning floats into big-endian words on the way to a
 * FileReplacement. Begin writes the counts, WriteTimes must then supply one time per frame before
 * WriteFrame accepts positions, and Commit refuses until the frame count is reached. Failures met
 * while writing go through Fail, which abandons the output.
 */
#include "MddWriter.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "MddCodec.h"

namespace pcformat {

bool MddWriter::Fail(const char* text) {
  // The text may be output_'s own, so it is copied before Abandon; a later failure keeps the first
  // cause.
  if (error_[0] == '\0') std::snprintf(error_, sizeof error_, "%s", text);
  output_.Abandon();
  return false;
}

bool MddWriter::Begin(const char* path, int frames, int points) {
  error_[0] = '\0';
  points_ = points;
  frames_ = static_cast<std::size_t>(frames);
  times_ = written_ = 0;
  if (!output_.Begin(path)) return Fail(output_.ErrorText());
  unsigned char header[kMddCountsSize];
  EncodeMddCounts(frames, points, header);
  if (!output_.Write(header, sizeof header)) return Fail(output_.ErrorText());
  return true;
}

bool MddWriter::WriteTimes(const float* seconds, std::size_t count) {
  if (!output_.IsOpen()) return false;
  // With 10 frames and 8 times written, a count of 3 makes 11 and fails.
  if (written_ > 0 || times_ + count > frames_) return Fail("more times than frames");
  times_ += count;
  return WriteWords(seconds, count);
}

bool MddWriter::WriteWords(const float* values, std::size_t count) {
  if (count == 0) return true;
  if (count > std::numeric_limits<std::size_t>::max() / kValueSize) return Fail("out of memory");
  const std::size_t bytes = count * kValueSize;
  if (bytes > blockSize_) {
    block_.reset(new (std::nothrow) unsigned char[bytes]);
    // Zero after a failed allocation, so a later call cannot take the null block for a usable one.
    blockSize_ = block_ ? bytes : 0;
    if (!block_) return Fail("out of memory");
  }
  MddValuesFromNative(values, block_.get(), count);
  if (!output_.Write(block_.get(), bytes)) return Fail(output_.ErrorText());
  return true;
}

bool MddWriter::WriteFrame(const float* xyz) {
  if (!output_.IsOpen()) return false;
  if (times_ != frames_ || written_ == frames_) return Fail("a frame out of its place");
  // Counts the frame even when points_ is 0 and WriteWords writes nothing, so Commit's check still
  // holds.
  ++written_;
  return WriteWords(xyz, static_cast<std::size_t>(points_) * 3);
}

bool MddWriter::Commit() {
  if (!output_.IsOpen()) return false;
  if (written_ != frames_) {
    char text[80];
    std::snprintf(text, sizeof text, "%zu of %zu frames were written", written_, frames_);
    return Fail(text);
  }
  if (!output_.Commit()) return Fail(output_.ErrorText());
  return true;
}

}  // namespace pcformat
