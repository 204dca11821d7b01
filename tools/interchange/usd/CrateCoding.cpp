/*
 * Decodes and encodes the compressed bytes and integers of a crate file. Decompress takes off the
 * chunk count and hands the LZ4 block to DecompressBlock; DecompressedSize goes the same way
 * without an output buffer, so counting and writing obey the same checks. DecodeIntegers wants
 * bytes that are already decompressed, whereas AppendCompressedIntegers codes and then compresses
 * through AppendCompressed. The encoder emits literals only, while the decoder follows
 * back-references as well.
 */
#include "CrateCoding.h"

#include <cstring>
#include <map>

namespace pcache::usd::crate {

namespace {

// An LZ4 length: the 4 bits of the token, and when they are all set, bytes
// that add 0 to 255 each until one below 255. False when the input ends or
// the length passes `limit` (nothing that long can fit).
bool ReadLength(std::size_t base, const unsigned char*& in, const unsigned char* end,
                std::size_t limit, std::size_t& length) {
  length = base;
  // Only 15, all four bits set, announces more bytes: 15 followed by 255 and 10 makes 280.
  if (base != 15) return true;
  for (;;) {
    if (in == end) return false;
    const unsigned char more = *in++;
    length += more;
    if (length > limit) return false;
    if (more != 255) return true;
  }
}

// Decompresses an LZ4 block into `out`, or with no `out` only counts what it
// would produce.
std::int64_t DecompressBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                             std::size_t capacity, std::string& error) {
  const unsigned char* end = in + size;
  std::size_t produced = 0;
  while (in < end) {
    const unsigned char token = *in++;
    std::size_t literals = 0;
    // `produced` never passes `capacity`, so the subtraction cannot wrap. The literals must fit
    // both what is left of the input and what is left of the output.
    if (!ReadLength(token >> 4, in, end, capacity - produced, literals) ||
        literals > std::size_t(end - in) || literals > capacity - produced) {
      error = "a run of literal bytes goes past the end of its compressed bytes";
      return -1;
    }
    if (out) std::memcpy(out + produced, in, literals);
    in += literals;
    produced += literals;
    if (in == end) return static_cast<std::int64_t>(produced);  // the last run has no match
    if (end - in < 2) {
      error = "compressed bytes end inside a back-reference";
      return -1;
    }
    const std::size_t distance = std::size_t(in[0]) | std::size_t(in[1]) << 8;
    in += 2;
    // Distance 0 would copy a byte from itself, and one beyond `produced` would read in front of
    // the buffer.
    if (distance == 0 || distance > produced) {
      error = "a back-reference reaches before the start of the decompressed bytes";
      return -1;
    }
    std::size_t length = 0;
    // ReadLength keeps the length small enough that adding 4, the shortest match, cannot wrap; the
    // second test then holds it to the room that is left.
    if (!ReadLength(token & 15, in, end, capacity, length) || length + 4 > capacity - produced) {
      error = "a back-reference goes past the decompressed size";
      return -1;
    }
    length += 4;
    // Byte by byte: a match may overlap the bytes it produces.
    if (out) {
      const unsigned char* from = out + produced - distance;
      // With distance 1 and length 5 the last byte is repeated five times, each step reading what
      // the step before wrote. A memcpy would not do that.
      for (std::size_t i = 0; i < length; ++i) out[produced + i] = from[i];
    }
    produced += length;
  }
  // Reached when the input stops right after a match, or holds no token at all.
  error = "compressed bytes end before their last run";
  return -1;
}

void AppendLittleEndian(std::uint32_t value, std::size_t bytes, std::vector<unsigned char>& out) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> 8 * i));
}

std::uint32_t LoadLittleEndian(const unsigned char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint32_t(bytes[i]) << 8 * i;
  return value;
}

// Differences and sums wrap around, as the writers' 32-bit arithmetic does.
std::int32_t Wrapped(std::uint32_t value) {
  std::int32_t result;
  std::memcpy(&result, &value, 4);
  return result;
}

std::int32_t Difference(std::int32_t a, std::int32_t b) {
  return Wrapped(std::uint32_t(a) - std::uint32_t(b));
}

std::int32_t Sum(std::int32_t a, std::int32_t b) {
  return Wrapped(std::uint32_t(a) + std::uint32_t(b));
}

// The value of `bits` bits of a two's-complement number.
std::int32_t SignExtend(std::uint32_t value, int bits) {
  const std::uint32_t sign = 1u << (bits - 1);
  // Flipping the sign bit and subtracting it spreads it upwards: for 8 bits, 0xFE becomes 0x7E,
  // less 0x80 gives 0xFFFFFFFE, which is -2.
  return Wrapped((value ^ sign) - sign);
}

}  // namespace

std::int64_t DecompressedSize(const unsigned char* in, std::size_t size, std::string& error) {
  // Nothing is written: the limit only keeps the count from overflowing.
  return Decompress(in, size, nullptr, std::size_t(1) << (sizeof(std::size_t) * 8 - 2), error);
}

std::int64_t Decompress(const unsigned char* in, std::size_t size, unsigned char* out,
                        std::size_t capacity, std::string& error) {
  if (size == 0) {
    error = "compressed bytes are empty";
    return -1;
  }
  if (in[0] != 0) {
    error = "compressed in " + std::to_string(in[0]) +
            " chunks, as only a part over 2 GB is; pcache reads parts of one chunk";
    return -1;
  }
  return DecompressBlock(in + 1, size - 1, out, capacity, error);
}

void AppendCompressed(const unsigned char* data, std::size_t size,
                      std::vector<unsigned char>& out) {
  out.push_back(0);  // one chunk
  if (size < 15) {
    out.push_back(static_cast<unsigned char>(size << 4));
  } else {
    // A size of 300 leaves 285, written as 255 and 30. The final byte is below 255 and is written
    // even when it is 0, since it is what ends the length.
    out.push_back(0xF0);
    std::size_t rest = size - 15;
    for (; rest >= 255; rest -= 255) out.push_back(255);
    out.push_back(static_cast<unsigned char>(rest));
  }
  out.insert(out.end(), data, data + size);
}

bool DecodeIntegers(const unsigned char* coded, std::size_t size, std::uint64_t count,
                    std::int32_t* out, std::string& error) {
  // Two bits a value, rounded up to whole bytes: 5 values take (10 + 7) / 8 = 2.
  const std::uint64_t codeBytes = (count * 2 + 7) / 8;
  if (size < 4 || codeBytes > size - 4) {
    error = "coded integers end before their codes";
    return false;
  }
  const std::int32_t common = SignExtend(LoadLittleEndian(coded, 4), 32);
  const unsigned char* codes = coded + 4;
  const unsigned char* values = codes + codeBytes;
  const unsigned char* end = coded + size;
  std::int32_t previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Four codes share a byte, lowest bits first: value 5 has its code in bits 2 and 3 of byte 1.
    const int code = (codes[i / 4] >> (2 * (i % 4))) & 3;
    std::int32_t difference = common;
    if (code != 0) {
      const std::size_t width = code == 1 ? 1 : code == 2 ? 2 : 4;
      if (std::size_t(end - values) < width) {
        error = "coded integers end before their values";
        return false;
      }
      difference = SignExtend(LoadLittleEndian(values, width), int(8 * width));
      values += width;
    }
    // Each value is the one before it plus its difference, the first counting from 0.
    previous = Sum(previous, difference);
    out[i] = previous;
  }
  return true;
}

// Values 10, 11, 12, 20 have differences 10, 1, 1, 8. The common one is 1, the codes are 1, 0, 0,
// 1, packed as 0x41, and the bytes 10 and 8 follow.
void AppendCompressedIntegers(const std::int32_t* values, std::size_t count,
                              std::vector<unsigned char>& out) {
  std::vector<std::int32_t> differences(count);
  std::map<std::int32_t, std::size_t> seen;
  std::int32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    differences[i] = Difference(values[i], previous);
    previous = values[i];
    ++seen[differences[i]];
  }
  std::int32_t common = 0;
  std::size_t most = 0;
  for (const auto& [difference, times] : seen) {
    // The map runs in ascending order and only a higher count replaces the choice, so the smallest
    // difference wins a tie and the output is the same every time.
    if (times > most) {
      common = difference;
      most = times;
    }
  }
  std::vector<unsigned char> coded;
  coded.reserve(4 + (count * 2 + 7) / 8 + 4 * count);
  AppendLittleEndian(std::uint32_t(common), 4, coded);
  const std::size_t codesAt = coded.size();
  // The codes get their zeroed room before any value is appended, so that they can be set bit by
  // bit while the values grow behind them.
  coded.resize(codesAt + (count * 2 + 7) / 8, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t d = differences[i];
    int code = 3;
    std::size_t width = 4;
    if (d == common) {
      code = 0;
      width = 0;
    } else if (d >= -128 && d <= 127) {
      code = 1;
      width = 1;
    } else if (d >= -32768 && d <= 32767) {
      code = 2;
      width = 2;
    }
    coded[codesAt + i / 4] |= static_cast<unsigned char>(code << (2 * (i % 4)));
    AppendLittleEndian(std::uint32_t(d), width, coded);
  }
  AppendCompressed(coded.data(), coded.size(), out);
}

}  // namespace pcache::usd::crate
