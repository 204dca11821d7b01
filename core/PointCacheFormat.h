#pragma once

// The facts of every layout that the project reads or writes: the codes and
// value sizes all share (CacheLayout.h), each layout's codec, and the one
// table of them (LayoutTable.h). Nobody outside core/ writes one of these
// numbers again; they ask here.

#include <cstdint>

#include "CacheLayout.h"
#include "LayoutTable.h"

namespace pcformat {

// Where sample 0 begins in a file of this layout with numSamples samples
// (only MDD's header grows with them); -1 for a code that no layout has.
inline std::int64_t HeaderSize(int layout, std::int64_t numSamples) {
  const LayoutCodec* codec = FindCodec(layout);
  return codec != nullptr ? codec->headerSize(numSamples < 0 ? 0 : numSamples) : -1;
}

// The size of a whole file with these counts: header, body and, in the PTS
// layout, the trailer. False when a count is negative, the size lies beyond
// what any file can hold, or no layout has the code.
inline bool ExpectedFileSize(int layout, int numPoints, int numSamples, std::int64_t& size) {
  const LayoutCodec* codec = FindCodec(layout);
  return codec != nullptr && codec->fileSize(numPoints, numSamples, size);
}

}  // namespace pcformat
