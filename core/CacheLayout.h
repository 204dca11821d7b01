#pragma once

// What every layout shares: the layout and load-option codes, the width of
// values, and the frame rate at which MDD times become frames until a reader
// is told the scene's. Each layout's own facts are in its codec
// (Pc2Codec.h, PtsCodec.h, MddCodec.h), a row of the one table of layouts
// (LayoutCodec.h, LayoutTable.cpp); PointCacheFormat.h gathers them.

#include <cstdint>
#include <limits>

// PC2 and PTS files are little-endian with IEEE single floats, as is every
// target we build for: their values are copied as they are. MDD files are
// big-endian and byte-swapped on the way (ByteOrder.h).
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

// What a file is, as recognition tells it (FileRecognition.h): a cache of
// one of the layouts, or another kind of file.
enum class FileKind { kPc2, kPts, kMdd, kObj, kText, kUnknown };

// How OpenCache holds a file between calls: the operator's "LoadOption".
enum LoadOption : int {
  kLoadStream = 0,  // the file stays open from one call to the next
  kLoadFrame = 1,   // the caller closes it after every evaluation
  kLoadMemory = 2,  // read whole once, then closed
};

constexpr std::int64_t kValueSize = 4;                  // an int32 or a float32
constexpr std::int64_t kPositionSize = 3 * kValueSize;  // x, y, z

// MDD files keep each sample's time in seconds; a reader places them on
// frames at the scene's rate, this one until it is told another.
constexpr double kDefaultFramesPerSecond = 25.0;

// Bytes of `positions` positions, false when they are beyond any file: both
// counts of a header are below 2^31, so their product fits, times 12 may not.
inline bool PositionBytes(std::int64_t positions, std::int64_t& bytes) {
  if (positions < 0 || positions > std::numeric_limits<std::int64_t>::max() / 16) return false;
  bytes = positions * kPositionSize;
  return true;
}

}  // namespace pcformat
