#pragma once

// What a file is, from its first bytes, its size, its last four bytes and its
// name: a PC2, PTS or MDD cache (whole, cut short, or cut inside its header),
// an OBJ file, text, or nothing known; with the reason in words. A pure
// function of bytes, so that readers, tools, fuzzers and tests all tell
// files apart alike; ReadFileHead reads what it needs from a file.
//
// Caches are told by their codecs (LayoutTable.h), in the table's order,
// first by their bytes, then, for a file that is no text, by its name:
// - PC2: the 12 bytes of its magic (a file shorter than 12 bytes: the start
//   of them).
// - PTS: our writer's version -100 (in a shorter file the start of it), or
//   counts that describe the file's size exactly. Other PTS files cut short
//   cannot be told from other bytes. The point count lives only in the
//   trailer: when the last value is no count that fits the file's size
//   (whole, or cut inside its trailer), the count is lost.
// - MDD: counts that describe the file's size exactly; or, in a file whose
//   name ends in .mdd, counts that describe more than it holds (cut short).
// - OBJ: text with a vertex or face line, or text named .obj.
// - text: a head without zero bytes and with few other control characters.
// An empty file counts as a cache cut inside its header: PTS or MDD when its
// name says so, else PC2.

#include <cstddef>
#include <cstdint>

#include "CacheLayout.h"

namespace pcformat {

// The most of the head that recognition looks at.
constexpr std::size_t kRecognitionHeadSize = 512;

struct FileBytes {
  const unsigned char* first = nullptr;  // the file's first bytes
  std::size_t firstSize = 0;             // kRecognitionHeadSize, or all of a shorter file
  std::int64_t size = 0;                 // the whole file's size
  // The last 4 bytes, when the file is longer than `first` and
  // NeedsLastBytes says so; null otherwise.
  const unsigned char* last = nullptr;
  const char* name = nullptr;  // the path or name, null when none is known
  // The point count to read a PTS file by when its trailer, the one place
  // that keeps the count, is lost (cut short, or never written); 0: none.
  int lostPtsPoints = 0;
};

// Whether Recognise needs the file's last 4 bytes, which a PC2 file does not.
bool NeedsLastBytes(const unsigned char* first, std::size_t firstSize);

struct Recognition {
  static constexpr std::size_t kTextSize = 200;

  FileKind kind = FileKind::kUnknown;
  // For a cache: its layout code, and whether the file ends inside its
  // header (then nothing below is known).
  int layout = -1;
  bool headerCut = false;
  // A PTS file whose trailer is lost: its point count is not known (0), or
  // is FileBytes::lostPtsPoints.
  bool ptsPointsLost = false;
  // The header's counts, where sample 0 begins, the size the counts imply
  // (-1 when a count is negative or the size is beyond any file) and how
  // many samples lie whole in the file.
  int numSamples = 0;
  int numPoints = 0;
  std::int64_t headerSize = 0;
  std::int64_t expectedSize = -1;
  std::int64_t wholeSamples = 0;
  // What the file is, to follow its name: "is a PC2 file of 3 samples of 2
  // points", "is an MDD file cut short at sample 7 of 10", "is an OBJ file",
  // "is text", "is no point cache: it ...".
  char text[kTextSize] = {};
  // Where in `text` the words after "is no point cache: " begin (kUnknown).
  std::size_t detailAt = 0;

  bool IsCache() const { return layout >= 0; }
  // For kUnknown, what it is instead ("it is a Blender scene (.blend)").
  const char* Detail() const { return text + detailAt; }
  // A cache whose counts describe more than the file holds, or none at all.
  bool CutShort(std::int64_t size) const {
    return headerCut || expectedSize < 0 || size < expectedSize;
  }
};

Recognition Recognise(const FileBytes& file);
// The same for a file held whole in memory.
Recognition RecogniseBuffer(const unsigned char* data, std::size_t size, const char* name);

// What recognition looks at, read from a file.
struct FileHead {
  unsigned char first[kRecognitionHeadSize] = {};
  std::size_t firstSize = 0;
  std::int64_t size = 0;
  unsigned char last[4] = {};
  bool regular = false;  // false: a folder, device or FIFO, and nothing was read

  // The bytes read, for Recognise.
  FileBytes Bytes(const char* name) const;
};

// Reads the head and last bytes of `path`. False, with `error` an errno
// value (0: the file was cut short while it was read), when it cannot be
// opened or read; a file that is no regular file
// gives true, `regular` false and nothing read.
bool ReadFileHead(const char* path, FileHead& head, int& error);

}  // namespace pcformat
