#pragma once

// The bytes of the two cache layouts: constants and the encoding of headers.
// Private to core/.

#include <cstdint>
#include <cstring>
#include <limits>

#include "PointCacheHeader.h"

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

enum LayoutType { kPts = 0, kPc2 = 1 };

constexpr unsigned char kPc2Magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
constexpr const char* kPc2Signature = "POINTCACHE2";
constexpr int kPc2Version = 1;
constexpr int kPtsVersion = -100;
constexpr std::int64_t kPc2HeaderSize = 32;
constexpr std::int64_t kPtsHeaderSize = 12;
constexpr std::int64_t kPositionSize = 12;  // x, y, z as float32
constexpr std::int64_t kValueSize = 4;

inline void Put(unsigned char* at, const void* value) {
  std::memcpy(at, value, 4);
}

template <typename T>
T Get(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The PTS layout stores the sample step as a whole number of frames per
// sample, truncated toward zero; a step that no int32 holds is stored as 0.
inline int PtsRateFromStep(float step) {
  if (!(step > -2147483648.0f && step < 2147483648.0f)) return 0;
  return static_cast<int>(step);
}

// A rate of 0 or less describes no usable step: it reads as 0, which
// playback treats as a cache it cannot play.
inline float StepFromPtsRate(int rate) {
  return rate > 0 ? static_cast<float>(rate) : 0.0f;
}

inline bool IsPc2Magic(const unsigned char* first12) {
  return std::memcmp(first12, kPc2Magic, sizeof kPc2Magic) == 0;
}

inline void EncodePc2Header(unsigned char* out, const PointCacheHeader& h) {
  std::memcpy(out, kPc2Magic, sizeof kPc2Magic);
  Put(out + 12, &h.version);
  Put(out + 16, &h.numPoints);
  Put(out + 20, &h.startFrame);
  Put(out + 24, &h.sampleRate);
  Put(out + 28, &h.numSamples);
}

inline void EncodePtsHeader(unsigned char* out, const PointCacheHeader& h) {
  const int rate = PtsRateFromStep(h.sampleRate);
  Put(out + 0, &h.version);
  Put(out + 4, &rate);
  Put(out + 8, &h.numSamples);
}

// head holds at least the 32 bytes of a PC2 header.
inline PointCacheHeader DecodePc2Header(const unsigned char* head) {
  PointCacheHeader h;
  h.version = Get<int>(head + 12);
  h.numPoints = Get<int>(head + 16);
  h.startFrame = Get<float>(head + 20);
  h.sampleRate = Get<float>(head + 24);
  h.numSamples = Get<int>(head + 28);
  return h;
}

// head holds the 12 bytes of a PTS header; lastValue the last 4 bytes of the
// file, where the trailer keeps the point count.
inline PointCacheHeader DecodePtsHeader(const unsigned char* head, const unsigned char* lastValue) {
  PointCacheHeader h;
  h.version = Get<int>(head + 0);
  h.sampleRate = StepFromPtsRate(Get<int>(head + 4));
  h.numSamples = Get<int>(head + 8);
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
