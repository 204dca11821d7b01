#pragma once

// The MDD layout, as the applications that exchange it write it: big-endian
// throughout; an int32 sample count and an int32 point count, one float32
// time in seconds per sample, then every sample's positions. No magic and no
// version: a file is MDD when its counts describe its size. Its samples lie
// at their own times, evenly spaced or not, which a reader places on frames
// at the scene's frame rate.

#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "CacheLayout.h"
#include "LayoutCodec.h"
#include "PointCacheHeader.h"
#include "SampleSpacing.h"

namespace pcformat {

constexpr std::int64_t kMddCountsSize = 8;  // sample count, point count

struct MddCounts {
  int numSamples = 0;
  int numPoints = 0;
};

inline MddCounts DecodeMddCounts(const unsigned char* first8) {
  MddCounts counts;
  counts.numSamples = SignedWord(LoadBigEndian32(first8));
  counts.numPoints = SignedWord(LoadBigEndian32(first8 + 4));
  return counts;
}

inline void EncodeMddCounts(int numSamples, int numPoints, unsigned char* out8) {
  StoreBigEndian32(static_cast<std::uint32_t>(numSamples), out8);
  StoreBigEndian32(static_cast<std::uint32_t>(numPoints), out8 + 4);
}

// The counts and the times: where sample 0 begins. numSamples >= 0.
constexpr std::int64_t MddHeaderSize(std::int64_t numSamples) {
  return kMddCountsSize + kValueSize * numSamples;
}

// The size of a whole MDD file with these counts; false when a count is
// negative or the size is beyond any file.
inline bool MddFileSize(int numPoints, int numSamples, std::int64_t& size) {
  std::int64_t body = 0;
  if (numPoints < 0 || numSamples < 0 ||
      !PositionBytes(std::int64_t{numPoints} * numSamples, body)) {
    return false;
  }
  size = MddHeaderSize(numSamples) + body;
  return true;
}

// Where sample `sample` begins in a file with these counts.
constexpr std::int64_t MddSampleOffset(std::int64_t numSamples, std::int64_t numPoints,
                                       std::int64_t sample) {
  return MddHeaderSize(numSamples) + kPositionSize * numPoints * sample;
}

// Time k, in seconds, of the times that follow the counts.
inline float MddTime(const unsigned char* times, std::int64_t k) {
  return FloatOfWord(LoadBigEndian32(times + kValueSize * k));
}

// `count` stored values (times or coordinates) as this machine's floats, in
// place; and this machine's floats as stored values.
inline void MddValuesToNative(unsigned char* bytes, std::size_t count) {
  SwapWords(bytes, count);
}

inline void MddValuesFromNative(const float* values, unsigned char* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) StoreBigEndian32(WordOfFloat(values[i]), out + 4 * i);
}

// Where the `count` stored times place the samples, at framesPerSecond:
// time x rate is a sample's frame (SampleSpacing.h).
inline SampleSpacing MddSpacing(const unsigned char* times, std::int64_t count,
                                double framesPerSecond) {
  return SpacingOf(count, [times, framesPerSecond](std::int64_t k) {
    return static_cast<double>(MddTime(times, k)) * framesPerSecond;
  });
}

// The counts alone: the times are placed on frames by the reader, at the
// scene's rate.
inline PointCacheHeader DecodeMddRecord(const unsigned char* head, const unsigned char*) {
  const MddCounts counts = DecodeMddCounts(head);
  PointCacheHeader h;
  h.numSamples = counts.numSamples;
  h.numPoints = counts.numPoints;
  return h;
}

constexpr const char kMddExtension[] = ".mdd";

// A file is MDD when its counts describe its size exactly.
inline bool ClaimMdd(const LayoutProbe& probe, LayoutClaim& claim) {
  if (probe.size < kMddCountsSize || probe.firstSize < static_cast<std::size_t>(kMddCountsSize)) {
    return false;
  }
  const MddCounts counts = DecodeMddCounts(probe.first);
  std::int64_t size = 0;
  if (!MddFileSize(counts.numPoints, counts.numSamples, size) || size != probe.size) return false;
  claim.numPoints = counts.numPoints;
  claim.numSamples = counts.numSamples;
  claim.headerSize = MddHeaderSize(counts.numSamples);
  return true;
}

// An MDD file cut short has no mark of its own but its name: one named .mdd
// whose counts describe more than it holds, or that ends inside its counts.
inline bool ClaimMddByName(const LayoutProbe& probe, LayoutClaim& claim) {
  if (!HasExtension(probe.name, kMddExtension)) return false;
  if (probe.size < kMddCountsSize || probe.firstSize < static_cast<std::size_t>(kMddCountsSize)) {
    claim.headerCut = true;
    return true;
  }
  const MddCounts counts = DecodeMddCounts(probe.first);
  std::int64_t size = 0;
  if (counts.numSamples < 0 || counts.numPoints < 0 ||
      !MddFileSize(counts.numPoints, counts.numSamples, size) || size <= probe.size) {
    return false;
  }
  claim.numPoints = counts.numPoints;
  claim.numSamples = counts.numSamples;
  claim.headerSize = MddHeaderSize(counts.numSamples);
  claim.headerCut = probe.size < claim.headerSize;
  return true;
}

inline constexpr LayoutCodec kMddCodec = {
    kMdd,
    FileKind::kMdd,
    "MDD",
    "an",
    kMddExtension,
    L".mdd",
    ByteOrder::kBigEndian,
    StartKept::kTimes,
    StepKept::kTimes,
    nullptr,  // no signature
    0,
    false,  // no version
    MddHeaderSize,
    MddFileSize,
    nullptr,  // its header holds the times: MddWriter writes it
    DecodeMddRecord,
    ClaimMdd,
    ClaimMddByName,
};

}  // namespace pcformat
