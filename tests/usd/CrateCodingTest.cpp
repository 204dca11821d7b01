// The crate file's two codings: compressed bytes (an LZ4 block in a chunk)
// and compressed integers, both ways, and every way a hostile input could
// make a decoder read or write outside its buffers.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CrateCoding.h"

namespace {

using Bytes = std::vector<unsigned char>;
using pcache::usd::crate::AppendCompressed;
using pcache::usd::crate::AppendCompressedIntegers;
using pcache::usd::crate::DecodeIntegers;
using pcache::usd::crate::Decompress;
using pcache::usd::crate::DecompressedSize;

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Decompresses into a buffer of `capacity`; the output, or "error: ...".
std::string Decompressed(const Bytes& in, std::size_t capacity) {
  // The output buffer is exactly `capacity` bytes long and its size is the only limit passed on,
  // so a case can leave too little room on purpose.
  Bytes out(capacity);
  std::string error;
  // A negative result is a refusal with its reason in `error`; zero is a success, the empty
  // output.
  const std::int64_t produced = Decompress(in.data(), in.size(), out.data(), out.size(), error);
  if (produced < 0) return "error: " + error;
  std::string sizing;
  // Sizing walks the same input without an output buffer and has to agree with the real run.
  // Refused inputs return above, so sizing is compared only for inputs that decompress.
  EXPECT_EQ(DecompressedSize(in.data(), in.size(), sizing), produced) << sizing;
  out.resize(static_cast<std::size_t>(produced));
  return Text(out);
}

// Each input is a chunk byte, 0 for one bare block, then LZ4 sequences: a token, its literals, and
// a two-byte offset, low byte first. The token's high four bits count literals, its low four the
// match length less 4. In "overlap", 0x22 gives 2 literals and a match of 2 + 4 = 6 bytes.
TEST(CrateCoding, DecompressesLiteralsAndBackReferences) {
  struct Case {
    const char* name;
    Bytes in;
    std::size_t capacity;
    std::string out;
  };
  const std::string fifteen = "abcdefghijklmno";
  // A count of 15 in the token goes on in the next byte: 15 + 1 = 16 literals, the fifteen letters
  // and "p".
  Bytes longLiteral = {0, 0xF0, 1};
  for (const char c : fifteen + "p") longLiteral.push_back(static_cast<unsigned char>(c));
  // "run" makes 1 literal and a match of 15 + 3 + 4 = 22 bytes, 23 in all. The closing 0x00 is a
  // last sequence without literals; "ends_in_a_match" is "exact_fit" without it, and is refused.
  const Case cases[] = {
      {"literals", {0, 0x30, 'a', 'b', 'c'}, 16, "abc"},
      {"nothing", {0, 0x00}, 16, ""},
      // "ab", then 6 bytes from 2 back: the match overlaps what it makes.
      {"overlap",
       {0, 0x22, 'a', 'b', 2, 0, 0x10, 'z'},
       16,
       "abababab"
       "z"},
      {"run", {0, 0x1F, 'x', 1, 0, 3, 0x00}, 64, std::string(1 + 4 + 15 + 3, 'x')},
      {"long_literal", longLiteral, 32, fifteen + "p"},
      {"exact_fit", {0, 0x10, 'q', 1, 0, 0x00}, 5, "qqqqq"},
      {"ends_in_a_match",
       {0, 0x10, 'q', 1, 0},
       16,
       "error: compressed bytes end before their last"},
      {"offset_zero", {0, 0x10, 'a', 0, 0}, 16, "error: a back-reference reaches before"},
      {"offset_before_start", {0, 0x10, 'a', 2, 0}, 16, "error: a back-reference reaches before"},
      {"cut_in_offset", {0, 0x10, 'a', 1}, 16, "error: compressed bytes end inside"},
      {"literal_past_input", {0, 0x50, 'a', 'b'}, 16, "error: a run of literal bytes goes past"},
      {"literal_past_output", {0, 0x30, 'a', 'b', 'c'}, 2, "error: a run of literal bytes"},
      {"match_past_output", {0, 0x1F, 'x', 1, 0, 200}, 64, "error: a back-reference goes past"},
      {"length_never_ends", {0, 0xF0, 255, 255}, 4096, "error: a run of literal bytes"},
      {"chunks", {2, 0x10, 'a'}, 16, "error: compressed in 2 chunks"},
      {"empty", {}, 16, "error: compressed bytes are empty"},
  };
  for (const Case& c : cases) {
    const std::string out = Decompressed(c.in, c.capacity);
    if (c.out.rfind("error: ", 0) == 0) {
      // Only the opening of the message is compared, so its remaining details can change freely.
      EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.name << ": " << out;
    } else {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

TEST(CrateCoding, CompressedBytesComeBackWhole) {
  // Around the lengths where a literal run's length takes more bytes.
  for (const std::size_t size : {0, 1, 14, 15, 16, 269, 270, 271, 525, 70000}) {
    Bytes data(size);
    // The bytes repeat every 832 (832 * 7 + 64 is 23 * 256), so only the 70000 byte case holds
    // whole repeats, and it is longer than a 16-bit offset can span.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 13);
    Bytes compressed;
    AppendCompressed(data.data(), data.size(), compressed);
    // The capacity is the exact size, so the decoder may not ask for spare room.
    EXPECT_EQ(Decompressed(compressed, size), Text(data)) << size;
  }
}

TEST(CrateCoding, IntegersComeBackWhole) {
  // The coding works on differences between neighbours. The fifth list mixes widths, from 100 to
  // -4000000; the sixth steps between INT_MIN and INT_MAX, which comes out right only if 32-bit
  // sums wrap.
  const std::vector<std::vector<std::int32_t>> cases = {
      {},
      {7},
      {5, 5, 5, 5, 5},
      {0, 1, 2, 3, 4, 5, 6, 7, 8},
      {0, 100, -100, 30000, -30000, 2000000, -2000000, 0},
      {INT_MIN, INT_MAX, INT_MIN, -1, 0, INT_MAX},
      {-1, -1, -1, -1, -1, 3},
  };
  for (const auto& values : cases) {
    Bytes compressed;
    AppendCompressedIntegers(values.data(), values.size(), compressed);
    // Room for the worst case: 4 bytes of common difference, then at most 4 bytes and a 2-bit code
    // for each value.
    const std::string coded = Decompressed(compressed, 4 + values.size() * 5 + 4);
    std::vector<std::int32_t> decoded(values.size());
    std::string error;
    ASSERT_TRUE(DecodeIntegers(reinterpret_cast<const unsigned char*>(coded.data()), coded.size(),
                               values.size(), decoded.data(), error))
        << error;
    EXPECT_EQ(decoded, values);
  }
}

TEST(CrateCoding, IntegersRefuseCodedBytesThatEndEarly) {
  // Common difference 1; codes for three values: common, 8-bit, 32-bit.
  const Bytes coded = {1, 0, 0, 0, 0x34, 5, 9, 0, 0, 0};
  // One element more than is decoded: the 0 left in the last place shows that nothing is written
  // past the third value. The codes in 0x34 are read from the low bits up, 0, 1 and 3, so the
  // values are 1, 1 + 5 = 6 and 6 + 9 = 15.
  std::vector<std::int32_t> out(4);
  std::string error;
  ASSERT_TRUE(DecodeIntegers(coded.data(), coded.size(), 3, out.data(), error)) << error;
  EXPECT_EQ(out, (std::vector<std::int32_t>{1, 6, 15, 0}));
  // The cuts fall inside the common difference, before the codes and inside the values; each must
  // fail and say why.
  for (std::size_t size = 0; size < coded.size(); ++size) {
    EXPECT_FALSE(DecodeIntegers(coded.data(), size, 3, out.data(), error)) << size;
    EXPECT_FALSE(error.empty());
  }
  // A hundred values need 4 + 25 bytes before their first difference, and only 10 are there. `out`
  // holds four, so the refusal has to come before a fifth value is written.
  EXPECT_FALSE(DecodeIntegers(coded.data(), coded.size(), 100, out.data(), error));
}

}  // namespace
