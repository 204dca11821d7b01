#pragma once

// The facts of USD's binary layer, the crate file, as far as pcache reads and
// writes it. A file begins with a bootstrap (magic, version, where its table
// of contents lies); the values of its fields lie after it; the structural
// sections (tokens, strings, fields, field sets, paths, and a record of each
// path's field set and kind) and the table of contents come last. Every number is little-endian.
//
// A value is referred to by a 64-bit rep: bit 63 marks an array, 62 a value
// held in the rep itself, 61 a compressed array, bits 48 to 55 its type, and
// the 48 bits below either the value or the offset in the file where it lies.

#include <cstdint>

namespace pcache::usd::crate {

constexpr char kMagic[8] = {'P', 'X', 'R', '-', 'U', 'S', 'D', 'C'};
constexpr std::int64_t kBootstrapSize = 88;  // magic, version (8 bytes), TOC offset, 8 reserved
constexpr std::int64_t kTocOffsetAt = 16;

// What applications write, and what pcache writes. Earlier versions keep the
// structural sections uncompressed (before 0.4) and array sizes in 32 bits
// (before 0.7).
constexpr int kWrittenMajor = 0;
constexpr int kWrittenMinor = 8;
constexpr int kOldestReadMinor = 4;
constexpr int kArraySize64Minor = 7;

constexpr int kSectionNameSize = 16;
constexpr std::int64_t kSectionEntrySize = kSectionNameSize + 8 + 8;
constexpr const char* kTokensSection = "TOKENS";
constexpr const char* kStringsSection = "STRINGS";
constexpr const char* kFieldsSection = "FIELDS";
constexpr const char* kFieldSetsSection = "FIELDSETS";
constexpr const char* kPathsSection = "PATHS";
// The section of the records, spelled out: its name is one word of the format.
constexpr char kRecordsSection[] = {'S', 'P', 'E', 'C', 'S', 0};

// A field set is a run of field indices ended by this one.
constexpr std::uint32_t kFieldSetEnd = 0xFFFFFFFFu;

// Arrays this short are stored uncompressed by the writers that compress.
constexpr std::uint64_t kMinCompressedArraySize = 16;

constexpr std::uint64_t kRepArrayBit = 1ull << 63;
constexpr std::uint64_t kRepInlinedBit = 1ull << 62;
constexpr std::uint64_t kRepCompressedBit = 1ull << 61;
constexpr std::uint64_t kRepPayloadMask = (1ull << 48) - 1;

struct Rep {
  std::uint64_t bits = 0;

  bool IsArray() const { return (bits & kRepArrayBit) != 0; }
  bool IsInlined() const { return (bits & kRepInlinedBit) != 0; }
  bool IsCompressed() const { return (bits & kRepCompressedBit) != 0; }
  int Type() const { return static_cast<int>((bits >> 48) & 0xFF); }
  std::uint64_t Payload() const { return bits & kRepPayloadMask; }
};

constexpr Rep MakeRep(int type, std::uint64_t payload, bool array = false, bool inlined = false,
                      bool compressed = false) {
  return Rep{(array ? kRepArrayBit : 0) | (inlined ? kRepInlinedBit : 0) |
             (compressed ? kRepCompressedBit : 0) | (std::uint64_t(type & 0xFF) << 48) |
             (payload & kRepPayloadMask)};
}

// Value types, by their numbers in the file.
enum Type : int {
  kInt = 3,
  kFloat = 8,
  kDouble = 9,
  kString = 10,
  kToken = 11,
  kVec2f = 20,
  kVec3d = 23,
  kVec3f = 24,
  kVec3h = 25,
  kTokenVector = 41,
  kSpecifier = 42,
  kVariability = 44,
  kTimeSamples = 46,
  kDoubleVector = 48,
  kStringVector = 50,
  kValueBlock = 51,
};

// The kinds of the records, by their numbers in the file.
enum RecordType : int {
  kAttributeRecord = 1,
  kPrimRecord = 6,
  kPseudoRootRecord = 7,
  kVariantRecord = 10,
  kVariantSetRecord = 11,
};

constexpr std::uint64_t kSpecifierDef = 0;
constexpr std::uint64_t kVariabilityUniform = 1;

}  // namespace pcache::usd::crate
