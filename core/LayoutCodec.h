#pragma once

// What a codec is: one layout's facts and its bytes, a row of the one table
// of layouts (LayoutTable.h). Every list of layouts, extensions and names
// in the project is read from that table, so that a layout is added by its
// codec file and its row.

#include <cstddef>
#include <cstdint>

#include "CacheLayout.h"
#include "PointCacheHeader.h"

namespace pcformat {

enum class ByteOrder { kLittleEndian, kBigEndian };

// What a layout keeps of where its samples lie.
enum class StartKept {
  kFloat32,  // a start frame, as a float32
  kNone,     // none: every file starts at frame 0
  kTimes,    // each sample's own time in seconds
};
enum class StepKept {
  kFloat32,      // any step, as a float32
  kWholeFrames,  // a whole number of frames, 1 or more
  kTimes,        // each sample's own time in seconds
};

// What recognition shows a codec of a file: its first bytes (at most
// kRecognitionHeadSize), its size, its last 4 bytes when known (else zeros)
// and its name.
struct LayoutProbe {
  const unsigned char* first = nullptr;
  std::size_t firstSize = 0;
  std::int64_t size = 0;
  const unsigned char* last = nullptr;  // always 4 bytes
  const char* name = nullptr;
  int lostPtsPoints = 0;
};

// What a codec that takes a file for its own read of it.
struct LayoutClaim {
  bool headerCut = false;  // the file ends inside its header
  // The point count is lost with the part of the file that kept it; it is
  // `numPoints` when the caller gave one, else 0.
  bool pointsLost = false;
  int numSamples = 0;
  int numPoints = 0;
  std::int64_t headerSize = 0;  // 0: the codec's header size for numSamples
};

struct LayoutCodec {
  int code;               // LayoutType
  FileKind kind;          // what recognition calls a file of it
  const char* name;       // as messages name it: "PC2"
  const char* article;    // before the name: "a", "an"
  const char* extension;  // as files of it are named, in lower case: ".pc2"
  const wchar_t* wideExtension;
  ByteOrder order;
  StartKept start;
  StepKept step;
  // What a header record written to this layout stores as its signature and
  // version (none for a layout whose header WriteCache does not write), and
  // whether its files keep a version at all.
  const char* signature;
  int version;
  bool keepsVersion;

  // Where sample 0 begins in a file of numSamples samples (numSamples >= 0).
  std::int64_t (*headerSize)(std::int64_t numSamples);
  // The size of a whole file with these counts; false when a count is
  // negative or the size is beyond any file.
  bool (*fileSize)(int numPoints, int numSamples, std::int64_t& size);
  // The header of a record, headerSize(record.numSamples) bytes; null when
  // the header holds more than a record does (MDD's times), so that
  // WriteCache writes none.
  void (*encodeHeader)(unsigned char* out, const PointCacheHeader& record);
  // The header record of a file whose header `head` holds whole; `last` is
  // the file's last 4 bytes. Times that a layout keeps are placed apart.
  PointCacheHeader (*decodeHeader)(const unsigned char* head, const unsigned char* last);
  // Takes the file as this layout's by its bytes; false when they are not
  // this layout's.
  bool (*claimByBytes)(const LayoutProbe& probe, LayoutClaim& claim);
  // Takes a file that no codec's bytes claim and that is no text by its
  // name alone (null: never); false when it does not.
  bool (*claimByName)(const LayoutProbe& probe, LayoutClaim& claim);

  bool KeepsTimes() const { return step == StepKept::kTimes; }
};

// What every part of the code says of a layout code that no codec has, the
// one message: "unknown layout code 7".
constexpr std::size_t kUnknownLayoutTextSize = 40;
struct UnknownLayout {
  char text[kUnknownLayoutTextSize] = {};
};
UnknownLayout UnknownLayoutText(int code);

// Whether `name` ends in `extension` (".pc2"), in any case.
bool HasExtension(const char* name, const char* extension);

}  // namespace pcformat
