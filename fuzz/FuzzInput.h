#pragma once

// Fixed-place fields of a fuzzer input: raw little-endian values at the
// offsets each target documents, zero where the input is shorter. Raw values
// make NaN, infinities and extremes as easy to reach as ordinary ones, and a
// seed can be written by hand at known offsets.

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T At(std::size_t offset) const {
    T value{};
    unsigned char bytes[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      if (offset + i < size_) bytes[i] = data_[offset + i];
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  std::uint8_t Byte(std::size_t offset) const { return At<std::uint8_t>(offset); }
  bool Bit(std::size_t offset, int bit) const { return ((Byte(offset) >> bit) & 1u) != 0; }

  // The bytes from `offset` on (none when the input ends before).
  const std::uint8_t* Rest(std::size_t offset) const {
    return data_ + (offset < size_ ? offset : size_);
  }
  std::size_t RestSize(std::size_t offset) const { return offset < size_ ? size_ - offset : 0; }

  std::size_t Size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A small, fast generator for values that a short input expands into.
class FuzzRandom {
 public:
  explicit FuzzRandom(std::uint64_t seed) : state_(seed * 2 + 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // Uniform in [-range, range].
  float Within(float range) {
    return range * (static_cast<float>(Next() % 2000001u) / 1000000.0f - 1.0f);
  }

 private:
  std::uint64_t state_;
};
