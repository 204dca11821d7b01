/*
 * Turns MDD bytes into counts, times and native floats, and writes them back in the file's order.
 * For reading, a file and a memory buffer go through the same parse, which must succeed before
 * frames can be fetched, in whatever order. For writing, the calls are bound to one order: begin,
 * the times, the frames one after another, commit. A failed write step abandons the output and
 * keeps the first error text.
 */
#include "MddFile.h"

#include <cstring>

#include "MddCodec.h"

namespace pcache {

namespace {

// Values leave and enter float storage through their bits only, never a
// float register, so that every pattern, NaN payloads included, survives.
void SwapInto(const unsigned char* bigEndian, float* values, std::size_t count) {
  std::memcpy(values, bigEndian, count * 4);
  pcformat::MddValuesToNative(reinterpret_cast<unsigned char*>(values), count);
}

}  // namespace

bool MddReader::Open(const std::string& path, std::string& error) {
  // A null buffer_ sends Read to file_, so a reader used on memory before does not go back to
  // those bytes.
  buffer_ = nullptr;
  if (!file_.OpenForReading(path.c_str())) {
    error = CacheFile::ErrorText(file_.LastError());
    return false;
  }
  const std::int64_t size = file_.RegularFileSize();
  if (size < 0) {
    error = "not a regular file";
    return false;
  }
  return Parse(size, error);
}

bool MddReader::OpenBuffer(const unsigned char* data, std::size_t size, std::string& error) {
  file_.Close();
  buffer_ = data;
  return Parse(static_cast<std::int64_t>(size), error);
}

bool MddReader::Parse(std::int64_t size, std::string& error) {
  size_ = size;
  // The counts stay 0 until the header and the times have been accepted, so after a failed parse
  // ReadFrame turns down every frame number.
  frames_ = points_ = 0;
  times_.clear();
  unsigned char header[pcformat::kMddCountsSize];
  if (size < pcformat::kMddCountsSize) {
    error = "too short for an MDD header: " + std::to_string(size) + " bytes";
    return false;
  }
  if (!Read(0, header, pcformat::kMddCountsSize, error)) return false;
  const pcformat::MddCounts counts = pcformat::DecodeMddCounts(header);
  const std::int32_t frames = counts.numSamples;
  const std::int32_t points = counts.numPoints;
  std::int64_t expected = 0;
  if (!pcformat::MddFileSize(points, frames, expected) || expected != size) {
    error = "an MDD header of " + std::to_string(frames) + " frames of " + std::to_string(points) +
            " points does not describe its " + std::to_string(size) + " bytes";
    return false;
  }
  // By now the counts have matched the real size, so a wild frame count was turned down before it
  // could size this vector.
  std::vector<unsigned char> stored(static_cast<std::size_t>(frames) * pcformat::kValueSize);
  if (!stored.empty() &&
      !Read(pcformat::kMddCountsSize, stored.data(), std::int64_t(stored.size()), error))
    return false;
  times_.resize(static_cast<std::size_t>(frames));
  SwapInto(stored.data(), times_.data(), times_.size());
  frames_ = frames;
  points_ = points;
  return true;
}

bool MddReader::Read(std::int64_t offset, unsigned char* out, std::int64_t count,
                     std::string& error) {
  // Comparing with size_ - offset avoids a sum that could overflow; offset > size_ is tested
  // first, so the difference is not negative. With size_ 100, offset 96 leaves 4 bytes and a count
  // of 8 fails.
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) {
    error = "a read beyond the end of the file";
    return false;
  }
  if (buffer_) {
    std::memcpy(out, buffer_ + offset, static_cast<std::size_t>(count));
    return true;
  }
  if (file_.ReadAt(offset, out, count) != count) {
    error = file_.LastError() != 0 ? CacheFile::ErrorText(file_.LastError())
                                   : "the file was cut short while it was read";
    return false;
  }
  return true;
}

bool MddReader::ReadFrame(int frame, float* xyz, std::string& error) {
  if (frame < 0 || frame >= frames_) {
    error = "frame " + std::to_string(frame) + " is not in the file";
    return false;
  }
  const std::int64_t bytes = pcformat::kPositionSize * points_;
  block_.resize(static_cast<std::size_t>(bytes));
  if (bytes == 0) return true;
  if (!Read(pcformat::MddSampleOffset(frames_, points_, frame), block_.data(), bytes, error)) {
    return false;
  }
  SwapInto(block_.data(), xyz, static_cast<std::size_t>(points_) * 3);
  return true;
}

bool MddWriter::Fail(const std::string& text) {
  // Only the first text is kept, so a later failure cannot hide the cause.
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
  // Times sit ahead of the positions in the file, so they are refused once a frame has been
  // written. They may come in parts: of 10 frames, 6 then 4 pass, but 6 then 5 make 11 and fail.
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
  // Needs the complete list of times first, and stops a frame beyond the count that the header
  // already announces.
  if (times_ != frames_ || written_ == frames_) return Fail("a frame out of its place");
  ++written_;
  return WriteWords(xyz, static_cast<std::size_t>(points_) * 3);
}

bool MddWriter::Commit() {
  if (!output_.IsOpen()) return false;
  // Begin wrote the full count into the header, so a file short of frames would contradict it.
  // With zero frames, Commit may follow Begin at once.
  if (written_ != frames_) {
    return Fail(std::to_string(written_) + " of " + std::to_string(frames_) +
                " frames were written");
  }
  if (!output_.Commit()) return Fail(output_.ErrorText());
  return true;
}

}  // namespace pcache
