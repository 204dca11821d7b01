#pragma once

// The PC2 layout: a 32-byte little-endian header (the magic, version, point
// count, start frame, step, sample count), then every sample's positions.
// It stores any float32 start frame and step.

#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "CacheLayout.h"
#include "LayoutCodec.h"
#include "PointCacheHeader.h"

namespace pcformat {

// A PC2 file begins with these 12 bytes.
constexpr unsigned char kPc2Magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
constexpr const char* kPc2Signature = "POINTCACHE2";
constexpr int kPc2Version = 1;
constexpr std::int64_t kPc2HeaderSize = 32;

// The fields after the magic.
constexpr std::int64_t kPc2VersionAt = sizeof kPc2Magic;
constexpr std::int64_t kPc2PointsAt = kPc2VersionAt + kValueSize;
constexpr std::int64_t kPc2StartAt = kPc2PointsAt + kValueSize;
constexpr std::int64_t kPc2RateAt = kPc2StartAt + kValueSize;
constexpr std::int64_t kPc2SamplesAt = kPc2RateAt + kValueSize;
static_assert(kPc2SamplesAt + kValueSize == kPc2HeaderSize, "PC2 header fields");

inline bool IsPc2Magic(const unsigned char* first12) {
  return std::memcmp(first12, kPc2Magic, sizeof kPc2Magic) == 0;
}

inline void EncodePc2Header(unsigned char* out, const PointCacheHeader& h) {
  std::memcpy(out, kPc2Magic, sizeof kPc2Magic);
  std::memcpy(out + kPc2VersionAt, &h.version, kValueSize);
  std::memcpy(out + kPc2PointsAt, &h.numPoints, kValueSize);
  std::memcpy(out + kPc2StartAt, &h.startFrame, kValueSize);
  std::memcpy(out + kPc2RateAt, &h.sampleRate, kValueSize);
  std::memcpy(out + kPc2SamplesAt, &h.numSamples, kValueSize);
}

// head holds at least the 32 bytes of a PC2 header.
inline PointCacheHeader DecodePc2Header(const unsigned char* head) {
  PointCacheHeader h;
  h.version = SignedWord(LoadLittleEndian32(head + kPc2VersionAt));
  h.numPoints = SignedWord(LoadLittleEndian32(head + kPc2PointsAt));
  h.startFrame = FloatOfWord(LoadLittleEndian32(head + kPc2StartAt));
  h.sampleRate = FloatOfWord(LoadLittleEndian32(head + kPc2RateAt));
  h.numSamples = SignedWord(LoadLittleEndian32(head + kPc2SamplesAt));
  return h;
}

// The size of a whole PC2 file with these counts; false when a count is
// negative or the size is beyond any file.
inline bool Pc2FileSize(int numPoints, int numSamples, std::int64_t& size) {
  std::int64_t body = 0;
  if (numPoints < 0 || numSamples < 0 ||
      !PositionBytes(std::int64_t{numPoints} * numSamples, body)) {
    return false;
  }
  size = kPc2HeaderSize + body;
  return true;
}

constexpr std::int64_t Pc2HeaderSize(std::int64_t) {
  return kPc2HeaderSize;
}

inline PointCacheHeader DecodePc2Record(const unsigned char* head, const unsigned char*) {
  return DecodePc2Header(head);
}

// A file is PC2 when it begins with the magic; one shorter than the magic,
// when it begins with the start of it.
inline bool ClaimPc2(const LayoutProbe& probe, LayoutClaim& claim) {
  const std::size_t n = probe.firstSize;
  if (std::memcmp(probe.first, kPc2Magic, n < sizeof kPc2Magic ? n : sizeof kPc2Magic) != 0) {
    return false;
  }
  if (probe.size < kPc2HeaderSize || n < static_cast<std::size_t>(kPc2HeaderSize)) {
    claim.headerCut = true;
    return true;
  }
  const PointCacheHeader h = DecodePc2Header(probe.first);
  claim.numPoints = h.numPoints;
  claim.numSamples = h.numSamples;
  claim.headerSize = kPc2HeaderSize;
  return true;
}

inline constexpr LayoutCodec kPc2Codec = {
    kPc2,
    FileKind::kPc2,
    "PC2",
    "a",
    ".pc2",
    L".pc2",
    ByteOrder::kLittleEndian,
    StartKept::kFloat32,
    StepKept::kFloat32,
    kPc2Signature,
    kPc2Version,
    true,  // keeps a version
    Pc2HeaderSize,
    Pc2FileSize,
    EncodePc2Header,
    DecodePc2Record,
    ClaimPc2,
    nullptr,  // its magic tells it, cut short or not
};

}  // namespace pcformat
