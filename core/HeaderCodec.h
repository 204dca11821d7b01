#pragma once

// The bytes of the two headers: how PointCacheHeader is written and read.
// Private to core/; everyone else reads headers through PointCacheCore.

#include <cstdint>
#include <cstring>

#include "PointCacheFormat.h"
#include "PointCacheHeader.h"

namespace pcformat {

inline void Put(unsigned char* at, const void* value) {
  std::memcpy(at, value, kValueSize);
}

template <typename T>
T Get(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The PTS layout stores the sample step as a whole number of frames per
// sample (PtsRateOfStep). Every step that PtsHoldsStep accepts comes back
// unchanged.
inline int PtsRateFromStep(float step) {
  return PtsRateOfStep(step);
}

// A rate of 0 or less describes no usable step: it reads as 0, which
// playback treats as a cache it cannot play.
inline float StepFromPtsRate(int rate) {
  return rate > 0 ? static_cast<float>(rate) : 0.0f;
}

inline bool IsPc2Magic(const unsigned char* first12) {
  return std::memcmp(first12, kPc2Magic, sizeof kPc2Magic) == 0;
}

// The fields after the magic of a PC2 header, and of a PTS header.
constexpr std::int64_t kPc2VersionAt = sizeof kPc2Magic;
constexpr std::int64_t kPc2PointsAt = kPc2VersionAt + kValueSize;
constexpr std::int64_t kPc2StartAt = kPc2PointsAt + kValueSize;
constexpr std::int64_t kPc2RateAt = kPc2StartAt + kValueSize;
constexpr std::int64_t kPc2SamplesAt = kPc2RateAt + kValueSize;
static_assert(kPc2SamplesAt + kValueSize == kPc2HeaderSize, "PC2 header fields");
constexpr std::int64_t kPtsVersionAt = 0;
constexpr std::int64_t kPtsRateAt = kPtsVersionAt + kValueSize;
constexpr std::int64_t kPtsSamplesAt = kPtsRateAt + kValueSize;
static_assert(kPtsSamplesAt + kValueSize == kPtsHeaderSize, "PTS header fields");

inline void EncodePc2Header(unsigned char* out, const PointCacheHeader& h) {
  std::memcpy(out, kPc2Magic, sizeof kPc2Magic);
  Put(out + kPc2VersionAt, &h.version);
  Put(out + kPc2PointsAt, &h.numPoints);
  Put(out + kPc2StartAt, &h.startFrame);
  Put(out + kPc2RateAt, &h.sampleRate);
  Put(out + kPc2SamplesAt, &h.numSamples);
}

inline void EncodePtsHeader(unsigned char* out, const PointCacheHeader& h) {
  const int rate = PtsRateFromStep(h.sampleRate);
  Put(out + kPtsVersionAt, &h.version);
  Put(out + kPtsRateAt, &rate);
  Put(out + kPtsSamplesAt, &h.numSamples);
}

// head holds at least the 32 bytes of a PC2 header.
inline PointCacheHeader DecodePc2Header(const unsigned char* head) {
  PointCacheHeader h;
  h.version = Get<int>(head + kPc2VersionAt);
  h.numPoints = Get<int>(head + kPc2PointsAt);
  h.startFrame = Get<float>(head + kPc2StartAt);
  h.sampleRate = Get<float>(head + kPc2RateAt);
  h.numSamples = Get<int>(head + kPc2SamplesAt);
  return h;
}

// The rate field of a PTS header as stored.
inline int PtsRateField(const unsigned char* head) {
  return Get<int>(head + kPtsRateAt);
}

// head holds the 12 bytes of a PTS header; lastValue the last 4 bytes of the
// file, where the trailer keeps the point count.
inline PointCacheHeader DecodePtsHeader(const unsigned char* head, const unsigned char* lastValue) {
  PointCacheHeader h;
  h.version = Get<int>(head + kPtsVersionAt);
  h.sampleRate = StepFromPtsRate(PtsRateField(head));
  h.numSamples = Get<int>(head + kPtsSamplesAt);
  h.numPoints = Get<int>(lastValue);
  return h;
}

// Bytes of samples the header describes, cut to the bytes the file holds
// after its header; no product here can overflow.
inline std::int64_t ReadableBodySize(const PointCacheHeader& h, std::int64_t bytesAfterHeader) {
  if (h.numPoints <= 0 || h.numSamples <= 0 || bytesAfterHeader <= 0) return 0;
  const std::int64_t sampleSize = kPositionSize * h.numPoints;
  if (h.numSamples > bytesAfterHeader / sampleSize) return bytesAfterHeader;
  return sampleSize * h.numSamples;
}

}  // namespace pcformat
