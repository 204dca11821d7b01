/*
 * Splits the bytes of a .glb into its JSON and binary chunks, and builds the bytes that go before
 * a binary chunk when one is written. Reading copies nothing: the parts it returns point into the
 * caller's bytes, which must outlive them. Both directions go through the same two little-endian
 * helpers, so the host's byte order plays no part. Sizes are counted in 64 bits throughout and
 * narrowed only once they are known to fit.
 */
#include "GlbContainer.h"

#include "GltfError.h"

namespace pcache::gltf {

namespace {

constexpr std::uint32_t kMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
constexpr std::uint32_t kBinChunk = 0x004E4942;

std::uint32_t Word(const unsigned char* at) {
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
         std::uint32_t(at[3]) << 24;
}

// Writes the low 32 bits, lowest byte first, and drops the rest without a word. GlbBeforeBinary
// therefore tests its total against kGlbLargest before the first call.
void PutWord(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool StartsAsGlb(const unsigned char* data, std::size_t size) {
  return size >= 4 && Word(data) == kMagic;
}

// The magic is not tested here; StartsAsGlb answers that question.
GlbParts SplitGlb(const unsigned char* data, std::size_t size) {
  if (size < kGlbHeaderSize + kGlbChunkHeaderSize) {
    throw Error("a binary glTF file cut short: " + std::to_string(size) +
                " bytes hold no header and JSON chunk");
  }
  const std::uint32_t version = Word(data + 4);
  if (version != 2) {
    throw Error("a binary glTF file of version " + std::to_string(version) +
                ", where pcache reads version 2");
  }
  const std::uint64_t length = Word(data + 8);
  if (length != size) {
    throw Error("its header gives it " + std::to_string(length) + " bytes, and it has " +
                std::to_string(size) + (length > size ? " (cut short?)" : ""));
  }
  GlbParts parts;
  bool first = true;
  // `at` stays on a multiple of 4 from the file's start: it begins at 12 and moves by 8 plus a
  // chunk length that is itself a multiple of 4. In a 32-byte file whose JSON chunk has 12 bytes,
  // the chunk's bytes start at 20 and the next `at` is 32, which ends the loop.
  for (std::uint64_t at = kGlbHeaderSize; at < length;) {
    if (length - at < kGlbChunkHeaderSize) {
      throw Error("a chunk header at byte " + std::to_string(at) + " is cut short");
    }
    const std::uint64_t chunkLength = Word(data + at);
    const std::uint32_t type = Word(data + at + 4);
    const std::uint64_t start = at + kGlbChunkHeaderSize;
    // The test above ensures start <= length, so this subtraction cannot wrap.
    if (chunkLength > length - start) {
      throw Error("the chunk at byte " + std::to_string(at) + " gives itself " +
                  std::to_string(chunkLength) + " bytes, past the end of the file");
    }
    if (chunkLength % 4 != 0) {
      throw Error("the chunk at byte " + std::to_string(at) +
                  " does not end on a 4-byte boundary, as every chunk must");
    }
    if (first) {
      if (type != kJsonChunk || chunkLength == 0) {
        throw Error("its first chunk is no JSON chunk, as a binary glTF file's must be");
      }
      parts.json = std::string_view(reinterpret_cast<const char*>(data + start), chunkLength);
      first = false;
    } else if (type == kBinChunk) {
      if (parts.bin) throw Error("it holds two binary chunks, where a binary glTF file has one");
      // Set for a chunk of 0 bytes too, so a null `bin` means that there is no chunk, not that it
      // is empty.
      parts.bin = data + start;
      parts.binSize = static_cast<std::size_t>(chunkLength);
    } else if (type == kJsonChunk) {
      throw Error("it holds two JSON chunks, where a binary glTF file has one");
    }
    // Chunks of other types are for other readers, and skipped.
    at = start + chunkLength;
  }
  if (first) throw Error("a binary glTF file without a JSON chunk");
  return parts;
}

std::size_t GlbPadding(std::uint64_t size) {
  // The outer % 4 turns the 4 of an already aligned size into 0: size 5 gives 3, size 8 gives 0.
  return static_cast<std::size_t>((4 - size % 4) % 4);
}

std::string GlbBeforeBinary(std::string_view json, std::uint64_t binSize) {
  const std::uint64_t jsonChunk = json.size() + GlbPadding(json.size());
  const std::uint64_t binChunk = binSize + GlbPadding(binSize);
  // JSON of 10 bytes and a buffer of 6 give 12 + 8 + 12 + 8 + 8 = 48. A buffer of 0 bytes gets no
  // chunk at all, not even a header.
  const std::uint64_t total = kGlbHeaderSize + kGlbChunkHeaderSize + jsonChunk +
                              (binSize ? kGlbChunkHeaderSize + binChunk : 0);
  if (total > kGlbLargest) {
    throw Error("a binary glTF file holds at most 4 GiB, and this asset would take " +
                std::to_string(total) +
                " bytes: write a .gltf, whose buffer lies in a .bin file "
                "beside it");
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(kGlbHeaderSize + 2 * kGlbChunkHeaderSize + jsonChunk));
  PutWord(out, kMagic);
  PutWord(out, 2);
  // The total already counts the buffer and its padding, which are not in `out`; the file is valid
  // only once the caller has written exactly those bytes.
  PutWord(out, total);
  PutWord(out, jsonChunk);
  PutWord(out, kJsonChunk);
  out.append(json.data(), json.size());
  out.append(GlbPadding(json.size()), ' ');
  if (binSize) {
    PutWord(out, binChunk);
    PutWord(out, kBinChunk);
  }
  return out;
}

}  // namespace pcache::gltf
