#pragma once

// The binary container of a glTF asset (.glb): a 12-byte header ("glTF",
// version 2, the total length, little-endian), then chunks, each a length, a
// type and that many bytes: the JSON first, then at most one binary buffer.
// Every chunk starts and ends on a 4-byte boundary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcache::gltf {

inline constexpr std::size_t kGlbHeaderSize = 12;
inline constexpr std::size_t kGlbChunkHeaderSize = 8;
inline constexpr std::uint64_t kGlbLargest = 0xFFFFFFFFu;  // the header's 32-bit length

// Whether bytes begin with the container's magic.
bool StartsAsGlb(const unsigned char* data, std::size_t size);

struct GlbParts {
  std::string_view json;
  const unsigned char* bin = nullptr;  // the binary chunk, when there is one
  std::size_t binSize = 0;
};

// The chunks of a container, every length checked against the bytes there
// are (a chunk that reaches past them, a total length other than the
// file's, a first chunk that is no JSON); throws Error.
GlbParts SplitGlb(const unsigned char* data, std::size_t size);

// What a container holds before its binary chunk's bytes: the header, the
// JSON chunk (padded with spaces) and the binary chunk's own header, for a
// buffer of `binSize` bytes that the caller writes after it, padded with
// zeros to GlbPadding(binSize). Throws Error beyond 4 GiB.
std::string GlbBeforeBinary(std::string_view json, std::uint64_t binSize);
std::size_t GlbPadding(std::uint64_t size);

}  // namespace pcache::gltf
