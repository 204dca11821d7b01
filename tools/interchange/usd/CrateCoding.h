#pragma once

// The two codings of a crate file's compressed parts, both ways:
//
// - Compressed bytes: a chunk count byte, 0 for a single chunk, then an LZ4
//   block (literal runs and back-references of at least 4 bytes at most
//   65535 bytes back). Inputs under 2 GB are one chunk, and the writer
//   writes nothing larger.
// - Compressed integers: the differences of consecutive values, the most
//   common of them named once, then two bits per value saying whether it is
//   that common one or takes 1, 2 or 4 bytes, then those bytes; the whole
//   then compressed as bytes.
//
// Decoding takes bytes from a file and checks every count and offset
// against the buffers it has, so that no input reads or writes outside them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pcache::usd::crate {

// Decompresses into `out`, which holds `capacity` bytes. Returns the number
// of bytes produced, or -1 with `error` set when the input is not whole
// compressed bytes that fit.
std::int64_t Decompress(const unsigned char* in, std::size_t size, unsigned char* out,
                        std::size_t capacity, std::string& error);

// The number of bytes that compressed bytes decompress to, found without
// decompressing them, or -1 with `error` set: so that no buffer is ever made
// for a size that the bytes do not produce.
std::int64_t DecompressedSize(const unsigned char* in, std::size_t size, std::string& error);

// Appends `size` bytes as compressed bytes (one chunk of literals: valid for
// every reader, and what little the crate's structural sections hold gains
// nothing from more).
void AppendCompressed(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);

// Decodes `count` integers from coded bytes (after decompression). False,
// with `error` set, when the bytes do not hold them.
bool DecodeIntegers(const unsigned char* coded, std::size_t size, std::uint64_t count,
                    std::int32_t* out, std::string& error);

// Codes and compresses `count` integers, appending them.
void AppendCompressedIntegers(const std::int32_t* values, std::size_t count,
                              std::vector<unsigned char>& out);

}  // namespace pcache::usd::crate
