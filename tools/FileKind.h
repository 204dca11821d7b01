#pragma once

// What a file is by its bytes: a PC2 or PTS cache, read as the core reads
// them, an MDD file, a USD layer, or none of these, with words for what it is instead.
// Works on the first bytes, the last four and the size, so that a file of
// any length is told by a few hundred bytes, and a fuzzer can drive it on a
// buffer.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pcache {

enum class FileKind {
  kPc2,  // the PC2 magic, or the start of it in a file too short for any header
  kPts,  // the PTS writer's version -100, or counts that describe the file's size
  kMdd,  // big-endian counts that describe the file's size
  kUsd,  // a USD layer: the crate file's magic, or the text layer's first line
  kNotACache,
};

// Enough to tell text from binary data.
constexpr std::size_t kFileHeadSize = 512;

// What recognition looks at.
struct FileHead {
  std::string first;  // the first kFileHeadSize bytes, or the whole file when shorter
  std::int64_t size = 0;
  unsigned char last[4] = {};  // the last four bytes, when the file has them
};

struct Recognition {
  FileKind kind = FileKind::kNotACache;
  // For an MDD file: its counts.
  std::int32_t mddFrames = 0;
  std::int32_t mddPoints = 0;
  // For anything that is no point cache (MDD and USD included): why, and
  // what it looks like, in words that follow "not a point cache: ".
  std::string why;
};

Recognition Recognise(const FileHead& file);
// The same for a file held whole in memory.
Recognition RecogniseBuffer(const unsigned char* data, std::size_t size);

// Reads what recognition needs from a regular file. False, with `error` set
// to the system's words, when the file cannot be opened or read; a file that
// is no regular file (a folder, a device, a FIFO) gives `regular` false and
// nothing read.
bool ReadFileHead(const std::string& path, FileHead& head, bool& regular, std::string& error);

}  // namespace pcache
