#pragma once

// The facts of the two cache layouts that every reader and writer shares: the
// layout and load-option codes, the sizes of headers and values, the PC2
// magic, and which sample steps the PTS layout keeps. Nobody outside core/
// writes one of these numbers again; they ask here.

#include <cmath>
#include <cstdint>
#include <limits>

// Cache files are little-endian with IEEE single floats, and every target we
// build for is too: values are copied as they are, never byte-swapped.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cache files are little-endian");
#elif !defined(_WIN32)
#error "cannot tell the byte order of this target"
#endif
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "IEEE float32");
static_assert(sizeof(int) == 4, "int32 values are copied through int");

namespace pcformat {

// The layout type: the record command's "pcType" and GetPCType.
enum LayoutType : int {
  kPts = 0,
  kPc2 = 1,
  kMdd = 2,  // read only: recordings are PC2 or PTS
};

// How OpenCache holds a file between calls: the operator's "LoadOption".
enum LoadOption : int {
  kLoadStream = 0,  // the file stays open from one call to the next
  kLoadFrame = 1,   // the caller closes it after every evaluation
  kLoadMemory = 2,  // read whole once, then closed
};

// A PC2 file begins with these 12 bytes; every other file is read as PTS.
constexpr unsigned char kPc2Magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
constexpr const char* kPc2Signature = "POINTCACHE2";
constexpr int kPc2Version = 1;
constexpr int kPtsVersion = -100;

constexpr std::int64_t kPc2HeaderSize = 32;
constexpr std::int64_t kPtsHeaderSize = 12;
constexpr std::int64_t kValueSize = 4;                  // an int32 or a float32
constexpr std::int64_t kPositionSize = 3 * kValueSize;  // x, y, z

constexpr std::int64_t HeaderSize(int layout) {
  return layout == kPc2 ? kPc2HeaderSize : kPtsHeaderSize;
}

constexpr const char* LayoutName(int layout) {
  return layout == kPc2 ? "PC2" : layout == kMdd ? "MDD" : "PTS";
}

// MDD files keep each sample's time in seconds; a reader places them on
// frames at the scene's rate, this one until it is told another.
constexpr double kDefaultFramesPerSecond = 25.0;

// The PTS layout keeps the step as an int32 count of frames per sample, so a
// step reads back as written only when it is a whole number of frames, at
// least one, that an int32 holds.
inline bool PtsHoldsStep(double step) {
  return step >= 1.0 && step < 2147483648.0 && std::floor(step) == step;
}

// What the PTS rate field holds for a step given as a float32 (the header's
// kind): the step truncated toward zero, and 0 for a step that no int32
// holds. A rate of 0 or less is a cache that cannot be played.
inline int PtsRateOfStep(float step) {
  if (!(step > -2147483648.0f && step < 2147483648.0f)) return 0;
  return static_cast<int>(step);
}

// The size of a whole file with these counts: header, body and, in the PTS
// layout, the trailer. False when a count is negative or the size lies beyond
// what any file can hold.
inline bool ExpectedFileSize(int layout, int numPoints, int numSamples, std::int64_t& size) {
  if (numPoints < 0 || numSamples < 0) return false;
  // Both counts are below 2^31, so their product fits; times 12 may not.
  const std::int64_t positions = std::int64_t{numPoints} * numSamples;
  if (positions > std::numeric_limits<std::int64_t>::max() / 16) return false;
  size = HeaderSize(layout) + positions * kPositionSize;
  if (layout != kPc2) size += std::int64_t{numSamples} * kValueSize;
  return true;
}

}  // namespace pcformat
