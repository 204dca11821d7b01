#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pcache {

class Progress;

// Direct reads of a cache file's bytes, for the few facts PointCacheCore does
// not show: the PC2 magic, the PTS rate field as stored, and the PTS trailer
// (the core reads only its last entry). Everything else goes through the core.

inline constexpr int kPc2HeaderSize = 32;
inline constexpr int kPtsHeaderSize = 12;

// Reads `count` bytes at `offset`; false when the file cannot give them all.
bool ReadBytesAt(const std::string& path, std::int64_t offset, void* out, std::size_t count);

// True when the file begins with the 12 bytes of the PC2 magic.
bool HasPc2Magic(const std::string& path);

// The int32 at `offset`, little-endian, or none when the file is too short.
std::optional<std::int32_t> ReadInt32At(const std::string& path, std::int64_t offset);

// The entries of a PTS trailer: `entries` int32 values from `offset` on, each
// of which should hold `expected` (the point count).
struct TrailerScan {
  std::int64_t mismatches = 0;
  std::int64_t firstMismatch = -1;  // index of the first entry that differs
  std::int32_t firstMismatchValue = 0;
  bool readFailed = false;
};
TrailerScan ScanPtsTrailer(const std::string& path, std::int64_t offset, std::int64_t entries,
                           std::int32_t expected, Progress* progress);

}  // namespace pcache
