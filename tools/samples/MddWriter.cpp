/*
 * Writes an MDD file front to back: Begin, WriteTimes until each frame has its time, WriteFrame
 * once per frame, then Commit. The counters times_ and written_ enforce that order, and a breach
 * or a failed write goes through Fail, which abandons the output.
 */
#include "MddWriter.h"

#include <cstring>

#include "MddCodec.h"

namespace pcache {

bool MddWriter::Fail(const std::string& text) {
  // The first error is kept, as later ones may only follow from it.
  if (error_.empty()) error_ = text;
  output_.Abandon();
  return false;
}

bool MddWriter::Begin(const std::string& path, int frames, int points) {
  error_.clear();
  points_ = points;
  frames_ = static_cast<std::size_t>(frames);
  times_ = written_ = 0;
  if (!output_.Begin(path.c_str())) return Fail(output_.ErrorText());
  unsigned char header[pcformat::kMddCountsSize];
  pcformat::EncodeMddCounts(frames, points, header);
  if (!output_.Write(header, sizeof header)) return Fail(output_.ErrorText());
  return true;
}

bool MddWriter::WriteTimes(const float* seconds, std::size_t count) {
  if (!output_.IsOpen()) return false;
  // Times may come in parts: for 10 frames, 6 and then 4 pass, but 6 and then 5 are refused.
  if (written_ > 0 || times_ + count > frames_) return Fail("more times than frames");
  times_ += count;
  return WriteWords(seconds, count);
}

bool MddWriter::WriteWords(const float* values, std::size_t count) {
  block_.resize(count * 4);
  pcformat::MddValuesFromNative(values, block_.data(), count);
  if (count > 0 && !output_.Write(block_.data(), block_.size())) return Fail(output_.ErrorText());
  return true;
}

bool MddWriter::WriteFrame(const float* xyz) {
  if (!output_.IsOpen()) return false;
  if (times_ != frames_ || written_ == frames_) return Fail("a frame out of its place");
  ++written_;
  return WriteWords(xyz, static_cast<std::size_t>(points_) * 3);
}

bool MddWriter::Commit() {
  if (!output_.IsOpen()) return false;
  // This covers missing times too, since WriteFrame accepts nothing until times_ equals frames_.
  if (written_ != frames_) {
    return Fail(std::to_string(written_) + " of " + std::to_string(frames_) +
                " frames were written");
  }
  if (!output_.Commit()) return Fail(output_.ErrorText());
  return true;
}

}  // namespace pcache
