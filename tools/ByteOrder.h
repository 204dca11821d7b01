#pragma once

// 32-bit words in a stated byte order, whatever the machine's: PC2 and PTS
// files are little-endian, MDD files big-endian.

#include <cstdint>

namespace pcache {

inline std::uint32_t LoadLittleEndian32(const unsigned char* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

inline std::uint32_t LoadBigEndian32(const unsigned char* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
         std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

inline void StoreBigEndian32(std::uint32_t value, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(value >> 24);
  bytes[1] = static_cast<unsigned char>(value >> 16);
  bytes[2] = static_cast<unsigned char>(value >> 8);
  bytes[3] = static_cast<unsigned char>(value);
}

// The two's-complement value of a word (int32 fields).
inline std::int32_t SignedWord(std::uint32_t word) {
  return word < 0x80000000u ? std::int32_t(word) : -std::int32_t(~word) - 1;
}

}  // namespace pcache
