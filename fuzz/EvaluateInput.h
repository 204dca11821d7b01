#pragma once

// The settings block at the start of an evaluation fuzzer input: raw
// little-endian values, so that NaN, infinities and extreme numbers are as
// easy to reach as ordinary ones.
//
//   offset  size  value
//        0     8  time (double)
//        8     8  offset (double)
//       16     8  time warp (double)
//       24     8  influence (double)
//       32     8  Hermite tension (double)
//       40     8  Hermite bias (double)
//       48     4  interpolation mode (int32, any value)
//       52     2  point count (uint16, taken modulo kMaxFuzzPoints + 1); the
//                 top bit set: the cache's own point count when it is small
//       54     1  load option (uint8, taken modulo 3)
//       55     1  use Y up (uint8, odd: true)
//   then the cache file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kEvaluateSettingsSize = 56;
constexpr int kMaxFuzzPoints = 4096;

struct EvaluateSettings {
  double time = 0.0;
  double offset = 0.0;
  double timeWarp = 1.0;
  double influence = 1.0;
  double tension = 0.0;
  double bias = 0.0;
  int mode = 0;
  int pointCount = 0;
  bool pointsFromCache = false;
  int loadOption = 0;
  bool useYUp = false;
};

inline bool ParseEvaluateInput(const std::uint8_t* data, std::size_t size, EvaluateSettings& s) {
  if (size < kEvaluateSettingsSize) return false;
  std::memcpy(&s.time, data + 0, 8);
  std::memcpy(&s.offset, data + 8, 8);
  std::memcpy(&s.timeWarp, data + 16, 8);
  std::memcpy(&s.influence, data + 24, 8);
  std::memcpy(&s.tension, data + 32, 8);
  std::memcpy(&s.bias, data + 40, 8);
  std::int32_t mode;
  std::memcpy(&mode, data + 48, 4);
  s.mode = mode;
  std::uint16_t count;
  std::memcpy(&count, data + 52, 2);
  s.pointsFromCache = (count & 0x8000u) != 0;
  s.pointCount = (count & 0x7FFFu) % (kMaxFuzzPoints + 1);
  s.loadOption = data[54] % 3;
  s.useYUp = (data[55] & 1u) != 0;
  return true;
}
