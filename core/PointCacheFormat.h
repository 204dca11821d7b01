#pragma once

// The facts of every layout that the project reads or writes: the codes and
// value sizes all share (CacheLayout.h), each layout's codec, and the sizes
// that differ by layout. Nobody outside core/ writes one of these numbers
// again; they ask here.

#include <cstdint>

#include "CacheLayout.h"
#include "MddCodec.h"
#include "Pc2Codec.h"
#include "PtsCodec.h"

namespace pcformat {

// Where sample 0 begins in a file of this layout with numSamples samples
// (only MDD's header grows with them).
constexpr std::int64_t HeaderSize(int layout, std::int64_t numSamples) {
  return layout == kPc2   ? kPc2HeaderSize
         : layout == kMdd ? MddHeaderSize(numSamples < 0 ? 0 : numSamples)
                          : kPtsHeaderSize;
}

// The size of a whole file with these counts: header, body and, in the PTS
// layout, the trailer. False when a count is negative or the size lies beyond
// what any file can hold.
inline bool ExpectedFileSize(int layout, int numPoints, int numSamples, std::int64_t& size) {
  switch (layout) {
    case kPc2:
      return Pc2FileSize(numPoints, numSamples, size);
    case kMdd:
      return MddFileSize(numPoints, numSamples, size);
    default:
      return PtsFileSize(numPoints, numSamples, size);
  }
}

}  // namespace pcformat
