#pragma once

// The PTS layout: a 12-byte little-endian header (version, rate field,
// sample count), every sample's positions, then a trailer of one int32 per
// sample holding the point count. It stores no start frame (every PTS file
// starts at frame 0) and its step only as a whole number of frames.

#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "CacheLayout.h"
#include "LayoutCodec.h"
#include "PointCacheHeader.h"

namespace pcformat {

// What our writer stores as the version; other writers may store another.
constexpr int kPtsVersion = -100;
constexpr std::int64_t kPtsHeaderSize = 12;

constexpr std::int64_t kPtsVersionAt = 0;
constexpr std::int64_t kPtsRateAt = kPtsVersionAt + kValueSize;
constexpr std::int64_t kPtsSamplesAt = kPtsRateAt + kValueSize;
static_assert(kPtsSamplesAt + kValueSize == kPtsHeaderSize, "PTS header fields");

// The rate field keeps the step as an int32 count of frames per sample, so a
// step reads back as written only when it is a whole number of frames, at
// least one, that an int32 holds.
inline bool PtsHoldsStep(double step) {
  return step >= 1.0 && step < 2147483648.0 && static_cast<double>(static_cast<int>(step)) == step;
}

// What the rate field holds for a step given as a float32 (the header's
// kind): the step truncated toward zero, and 0 for a step that no int32
// holds. A rate of 0 or less is a cache that cannot be played.
inline int PtsRateOfStep(float step) {
  if (!(step > -2147483648.0f && step < 2147483648.0f)) return 0;
  return static_cast<int>(step);
}

// A rate of 0 or less describes no usable step: it reads as 0, which
// playback treats as a cache it cannot play. Every step that PtsHoldsStep
// accepts comes back unchanged.
inline float StepFromPtsRate(int rate) {
  return rate > 0 ? static_cast<float>(rate) : 0.0f;
}

inline bool IsPtsVersion(const unsigned char* first4) {
  return SignedWord(LoadLittleEndian32(first4)) == kPtsVersion;
}

inline void EncodePtsHeader(unsigned char* out, const PointCacheHeader& h) {
  const int rate = PtsRateOfStep(h.sampleRate);
  std::memcpy(out + kPtsVersionAt, &h.version, kValueSize);
  std::memcpy(out + kPtsRateAt, &rate, kValueSize);
  std::memcpy(out + kPtsSamplesAt, &h.numSamples, kValueSize);
}

// The rate field of a PTS header as stored.
inline int PtsRateField(const unsigned char* head) {
  return SignedWord(LoadLittleEndian32(head + kPtsRateAt));
}

inline int PtsSampleCount(const unsigned char* head) {
  return SignedWord(LoadLittleEndian32(head + kPtsSamplesAt));
}

// head holds the 12 bytes of a PTS header; lastValue the last 4 bytes of the
// file, where the trailer keeps the point count.
inline PointCacheHeader DecodePtsHeader(const unsigned char* head, const unsigned char* lastValue) {
  PointCacheHeader h;
  h.version = SignedWord(LoadLittleEndian32(head + kPtsVersionAt));
  h.sampleRate = StepFromPtsRate(PtsRateField(head));
  h.numSamples = PtsSampleCount(head);
  h.numPoints = SignedWord(LoadLittleEndian32(lastValue));
  return h;
}

// The size of a whole PTS file with these counts, trailer included; false
// when a count is negative or the size is beyond any file.
inline bool PtsFileSize(int numPoints, int numSamples, std::int64_t& size) {
  std::int64_t body = 0;
  if (numPoints < 0 || numSamples < 0 ||
      !PositionBytes(std::int64_t{numPoints} * numSamples, body)) {
    return false;
  }
  size = kPtsHeaderSize + body + std::int64_t{numSamples} * kValueSize;
  return true;
}

// Whether the last value of a PTS file of `size` bytes, read as `points`,
// is an entry of its trailer: the file then holds every sample of that many
// points and its trailer, whole or cut inside it. Otherwise the trailer, and
// with it the point count, is lost.
inline bool PtsTrailerKeepsCount(int points, int numSamples, std::int64_t size) {
  std::int64_t whole = 0;
  if (points <= 0 || numSamples <= 0 || !PtsFileSize(points, numSamples, whole)) return false;
  const std::int64_t trailer = std::int64_t{numSamples} * kValueSize;
  const std::int64_t held = size - (whole - trailer);
  return held >= kValueSize && held <= trailer && held % kValueSize == 0;
}

// A PTS file whose writer was never closed ends after its samples, with no
// trailer: the point count that makes its size a header and whole samples
// alone. False when no count does.
inline bool PtsPointsWithoutTrailer(std::int64_t size, int numSamples, std::int64_t& points) {
  if (numSamples <= 0 || size <= kPtsHeaderSize) return false;
  const std::int64_t sampleBytes = kPositionSize * numSamples;
  if ((size - kPtsHeaderSize) % sampleBytes != 0) return false;
  points = (size - kPtsHeaderSize) / sampleBytes;
  return true;
}

constexpr std::int64_t PtsHeaderSize(std::int64_t) {
  return kPtsHeaderSize;
}

// A file is PTS when it begins with our writer's version (one shorter than
// a header: the start of it), or when its counts describe its size exactly.
// The writer's version marks a PTS file even when it is cut short or lacks
// its trailer, so that readers can say what is wrong with it.
inline bool ClaimPts(const LayoutProbe& probe, LayoutClaim& claim) {
  const std::size_t n = probe.firstSize;
  if (probe.size < kPtsHeaderSize) {
    unsigned char version[kValueSize];
    const int ours = kPtsVersion;
    std::memcpy(version, &ours, sizeof version);
    if (std::memcmp(probe.first, version, n < sizeof version ? n : sizeof version) != 0) {
      return false;
    }
    claim.headerCut = true;
    return true;
  }
  if (n < static_cast<std::size_t>(kPtsHeaderSize)) return false;
  const int samples = PtsSampleCount(probe.first);
  const int points = SignedWord(LoadLittleEndian32(probe.last));
  std::int64_t expected = 0;
  const bool exact = PtsFileSize(points, samples, expected) && expected == probe.size;
  if (!IsPtsVersion(probe.first) && !exact) return false;
  claim.numPoints = points;
  claim.numSamples = samples;
  claim.headerSize = kPtsHeaderSize;
  if (!exact && samples > 0 && !PtsTrailerKeepsCount(points, samples, probe.size)) {
    claim.pointsLost = true;
    claim.numPoints = probe.lostPtsPoints > 0 ? probe.lostPtsPoints : 0;
  }
  return true;
}

inline constexpr LayoutCodec kPtsCodec = {
    kPts,
    FileKind::kPts,
    "PTS",
    "a",
    ".pts",
    L".pts",
    ByteOrder::kLittleEndian,
    StartKept::kNone,
    StepKept::kWholeFrames,
    nullptr,  // no signature
    kPtsVersion,
    true,  // keeps a version
    PtsHeaderSize,
    PtsFileSize,
    EncodePtsHeader,
    DecodePtsHeader,
    ClaimPts,
    nullptr,  // by its bytes alone
};

}  // namespace pcformat
