#pragma once

// 32-bit words in a stated byte order, whatever the machine's: PC2 and PTS
// files are little-endian, MDD files big-endian. Values pass through their
// bits only, never a float register, so that every pattern survives (NaN
// payloads included).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pcformat {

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

inline float FloatOfWord(std::uint32_t word) {
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

inline std::uint32_t WordOfFloat(float value) {
  std::uint32_t word;
  std::memcpy(&word, &value, 4);
  return word;
}

// Swaps the bytes of `count` 4-byte words at `bytes`, in place: big-endian
// values become this (little-endian) machine's, and back. Compilers make
// the loop a run of byte-swap instructions.
inline void SwapWords(unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, bytes += 4) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    word = (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    std::memcpy(bytes, &word, 4);
  }
}

}  // namespace pcformat
