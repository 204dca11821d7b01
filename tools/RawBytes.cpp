/*
 * Reads raw little-endian integers and a magic straight from a file. The small reads share one
 * helper that opens the file anew for each call, so no position carries over between them. The
 * trailer scan keeps a single stream open and compares its entries block by block.
 */
#include "RawBytes.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "Progress.h"

namespace pcache {

namespace {

constexpr unsigned char kPc2Magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};

std::int32_t Int32FromLittleEndian(const unsigned char* bytes) {
  // Widening to uint32 before the shift keeps the top byte out of a signed int's sign bit. The
  // bytes 2C 01 00 00 give 300.
  const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                              std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  std::int32_t result;
  std::memcpy(&result, &value, 4);
  return result;
}

}  // namespace

bool ReadBytesAt(const std::string& path, std::int64_t offset, void* out, std::size_t count) {
  std::ifstream file(path, std::ios::binary);
  if (!file || offset < 0) return false;
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
  return file.gcount() == static_cast<std::streamsize>(count);
}

bool HasPc2Magic(const std::string& path) {
  unsigned char bytes[12];
  return ReadBytesAt(path, 0, bytes, sizeof bytes) && std::memcmp(bytes, kPc2Magic, 12) == 0;
}

std::optional<std::int32_t> ReadInt32At(const std::string& path, std::int64_t offset) {
  unsigned char bytes[4];
  if (!ReadBytesAt(path, offset, bytes, sizeof bytes)) return std::nullopt;
  return Int32FromLittleEndian(bytes);
}

TrailerScan ScanPtsTrailer(const std::string& path, std::int64_t offset, std::int64_t entries,
                           std::int32_t expected, Progress* progress) {
  TrailerScan scan;
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  constexpr std::int64_t kBlockEntries = 16384;
  std::vector<unsigned char> block(kBlockEntries * 4);
  for (std::int64_t done = 0; done < entries;) {
    const std::int64_t count = std::min(kBlockEntries, entries - done);
    file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(count * 4));
    // A short block ends the scan without comparing the part that did arrive; mismatches from
    // earlier blocks stay counted.
    if (file.gcount() != count * 4) {
      scan.readFailed = true;
      return scan;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int32_t value = Int32FromLittleEndian(&block[static_cast<std::size_t>(i * 4)]);
      if (value != expected) {
        // The old count is 0 only at the first mismatch, so later ones do not replace it. With i
        // at 5 in the second block, the index recorded is 16384 + 5 = 16389.
        if (scan.mismatches++ == 0) {
          scan.firstMismatch = done + i;
          scan.firstMismatchValue = value;
        }
      }
    }
    done += count;
    if (progress) progress->Advance(count * 4);
  }
  return scan;
}

}  // namespace pcache
