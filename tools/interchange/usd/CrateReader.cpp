/*
 * Opens a binary USD layer, finds the prims that carry points and notes where each of their
 * samples lies; point values and face lists stay in the file until they are asked for. Parse goes
 * through the sections in order of dependence: tokens first, then the tables that refer to them by
 * index, then Interpret, which turns records into prims. Indices kept in those tables are checked
 * as they are stored, so later steps use them directly. Bad content raises Malformed, caught at
 * three widths: for the whole layer in OpenCrateLayer, for one prim's samples in Interpret, for
 * one prim's faces in ReadFaces.
 */
#include "CrateReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "CrateCoding.h"
#include "CrateFormat.h"
#include "LayerReading.h"

namespace pcache::usd {

namespace {

using crate::Rep;

// The most text that a file's tokens may inflate to: this many bytes for
// each byte of the file, and this many more.
constexpr std::uint64_t kTokenTextPerFileByte = 16;
// With both limits, a file of 1 MiB may name up to 32 MiB of token text: 16 MiB for its bytes and
// 16 MiB of allowance, which leaves room for small files that compress well.
constexpr std::uint64_t kTokenTextAllowance = 16 << 20;

// Builds the number by shifts, so the result is the same whatever the byte order of the machine.
// The multiplication binds before the shift: byte i lands at bit 8 * i.
std::uint64_t Load64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t(bytes[i]) << 8 * i;
  return value;
}

// Each byte is widened to unsigned before it is shifted; as a plain int, a top byte of 128 or more
// would be shifted into the sign bit.
std::uint32_t Load32(const unsigned char* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

// Copies the bits instead of casting a pointer, which the language's aliasing rules would not
// allow.
double DoubleOf(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Returns the float widened to double, which loses nothing, so Number can give every numeric type
// back as one.
double FloatOf(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool LittleEndianMachine() {
  const std::uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The flag tells a section listed in the table of contents from the blank entry that looking up an
// absent name in sections_ creates.
struct Section {
  std::int64_t start = 0;
  std::int64_t size = 0;
  bool found = false;
};

// A path, as the crate stores it: its last element under its parent's path.
struct PathNode {
  // Parents are indices into paths_, not positions in the stored tree; the two orders may differ.
  std::int32_t parent = -1;  // -1 for the root
  std::uint32_t token = 0;
  bool property = false;
  bool inVariant = false;  // below a variant selection: taken only when it is chosen
  bool assigned = false;
};

// The field set is the position in fieldSets_ where its run begins, not the ordinal of the set:
// when the first set has two fields and an end mark, the second set is number 3.
struct Record {
  std::uint32_t path = 0;
  std::uint32_t fieldSet = 0;
  std::uint32_t type = 0;
};

// The fields of one field set that the reader looks at.
struct RunFacts {
  // Reps are kept undecoded, so a field costs nothing to read until it is wanted. An empty
  // optional means that the set has no such field.
  std::optional<Rep> typeName;
  std::optional<Rep> timeSamples;
  std::optional<Rep> defaultValue;
  std::vector<const char*> composition;  // the kinds, as CompositionNotes names them
};

// Prim fields that take something from other files (by their names in the
// file, which for inherits is not the text's keyword), and how a note names
// them.
constexpr const char* kCompositionFields[][2] = {
    {"references", "references on"},    {"payload", "payloads on"},
    {"inheritPaths", "inherits on"},    {"specializes", "specializes on"},
    {"variantSetNames", "variants on"}, {"variantSelection", "variants on"},
    {"clips", "value clips on"},        {"clipSets", "value clips on"},
};

// The four lists prims_, primPaths_, sampleData_ and faceRecords_ run in parallel: the same index
// names the same prim in each. Interpret adds to all of them once per points attribute, and
// ReadFaces and ReadSample rely on it.
class CrateLayer : public Layer {
 public:
  explicit CrateLayer(std::unique_ptr<ByteSource> bytes)
      : Layer(Encoding::kCrate, std::move(bytes)) {}

  // The order matters. Strings, fields and paths check their token indices against the tokens
  // already read, field sets check theirs against the fields, and records theirs against the paths
  // and field sets. Interpret needs all of them.
  void Parse() {
    ReadBootstrap();
    ReadToc();
    ReadTokens();
    ReadStrings();
    ReadFields();
    ReadFieldSets();
    ReadPaths();
    ReadRecords();
    Interpret();
  }

  // Decodes the two face arrays anew on each call and keeps neither. A fault in them is reported
  // for this prim alone; the layer stays usable.
  bool ReadFaces(std::size_t prim, PrimFaces& faces, std::string& error) override {
    try {
      faces.counts = IntArray(faceRecords_[prim].first, "faceVertexCounts");
      faces.indices = IntArray(faceRecords_[prim].second, "faceVertexIndices");
    } catch (const Malformed& malformed) {
      error = "the faces of " + prims_[prim].path + " are malformed: " + malformed.message;
      return false;
    }
    return true;
  }

  // Fills xyz with three floats per point, so the caller must provide room for the prim's points
  // times three. The sample index follows the sorted time codes, as sampleData_ does. A prim
  // marked unreadable may have no entries here at all.
  bool ReadSample(std::size_t prim, std::size_t sample, float* xyz, std::string& error) override {
    const std::int64_t at = sampleData_[prim][sample];
    const std::size_t count = static_cast<std::size_t>(prims_[prim].points) * 3;
    // The extent of the values was checked when the layer was parsed, so a read that fails now
    // points to a change in the file. An empty sample is not read: its offset is only a
    // placeholder of 0.
    if (count > 0 && !bytes_->Read(at, xyz, count * 4)) {
      error = "the file changed while it was read";
      return false;
    }
    // The file's floats were read straight into the caller's buffer; on a machine of the other
    // byte order each is put right in place, four bytes at a time.
    if (!LittleEndianMachine()) {
      auto* bytes = reinterpret_cast<unsigned char*>(xyz);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = Load32(bytes + 4 * i);
        std::memcpy(xyz + i, &bits, 4);
      }
    }
    return true;
  }

 private:
  // --- Bytes -------------------------------------------------------------

  std::vector<unsigned char> Bytes(std::int64_t offset, std::uint64_t count, const char* what) {
    // The range is checked before the vector is made, so a false count cannot cause an allocation
    // larger than the file.
    if (!bytes_->Holds(offset, count))
      Refuse(std::string(what) + " lies beyond the end of the file");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    if (!bytes_->Read(offset, bytes.data(), bytes.size())) Refuse("the file could not be read");
    return bytes;
  }

  std::uint64_t U64(std::int64_t offset, const char* what) {
    return Load64(Bytes(offset, 8, what).data());
  }

  std::uint32_t U32(std::int64_t offset, const char* what) {
    return Load32(Bytes(offset, 4, what).data());
  }

  // An offset plus a count that stays inside the file, or a refusal.
  std::int64_t Advance(std::int64_t offset, std::uint64_t count, const char* what) {
    // Checking first keeps the sum within the file's size, so neither the cast nor the addition
    // can overflow.
    if (!bytes_->Holds(offset, count))
      Refuse(std::string(what) + " lies beyond the end of the file");
    return offset + static_cast<std::int64_t>(count);
  }

  // A count of entries of at least one byte each in the file, as every real
  // file's counts are: nothing larger is ever allocated.
  std::uint64_t Count(std::uint64_t count, const char* what) {
    // The limit also keeps later products such as count * 8 far from overflowing 64 bits.
    if (count > std::uint64_t(bytes_->Size())) {
      Refuse(std::string(what) + " " + std::to_string(count) + " is more than the file could hold");
    }
    return count;
  }

  // --- Structure -------------------------------------------------------------

  void ReadBootstrap() {
    // Reading all 88 bytes at once refuses a shorter file here, so the fixed positions below need
    // no checks of their own.
    const auto head = Bytes(0, crate::kBootstrapSize, "the bootstrap");
    const int major = head[8];
    // Kept for later, because SampleValues needs the minor version to know how wide an array's
    // size is.
    minor_ = head[9];
    const std::string version =
        std::to_string(major) + "." + std::to_string(minor_) + "." + std::to_string(head[10]);
    if (major != 0) Refuse("crate version " + version + " is newer than pcache reads (0.x)");
    if (minor_ < crate::kOldestReadMinor) {
      Refuse("crate version " + version +
             " predates compressed sections (0.4.0); save the layer again with a current "
             "application");
    }
    // An offset above the signed range is held down to INT64_MAX instead of turning negative in
    // the cast; the first read at it is then checked like any other.
    toc_ = static_cast<std::int64_t>(std::min<std::uint64_t>(
        Load64(head.data() + crate::kTocOffsetAt), std::uint64_t(INT64_MAX)));
  }

  void ReadToc() {
    const std::uint64_t count = U64(toc_, "the table of contents");
    // The read of the count has shown that its 8 bytes lie in the file, so the subtraction cannot
    // go below zero. Dividing the room left, instead of multiplying the count, avoids overflow:
    // with 100 bytes left after the count, at most 3 entries of 32 bytes are accepted.
    if (count > std::uint64_t(bytes_->Size() - toc_ - 8) / crate::kSectionEntrySize) {
      Refuse("the table of contents lists more sections than it holds");
    }
    const auto table = Bytes(toc_ + 8, count * crate::kSectionEntrySize, "the table of contents");
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* entry = table.data() + i * crate::kSectionEntrySize;
      const char* name = reinterpret_cast<const char*>(entry);
      // A name that fills all 16 bytes has no ending zero, so its length has to be bounded by the
      // field.
      const std::string key(name, strnlen(name, crate::kSectionNameSize));
      Section section;
      section.start = static_cast<std::int64_t>(
          std::min<std::uint64_t>(Load64(entry + crate::kSectionNameSize), INT64_MAX));
      section.size = static_cast<std::int64_t>(
          std::min<std::uint64_t>(Load64(entry + crate::kSectionNameSize + 8), INT64_MAX));
      section.found = true;
      // Checked once for every section, so the readers below can add start and size without
      // overflow and take the sum as a limit inside the file.
      if (!bytes_->Holds(section.start, std::uint64_t(section.size))) {
        Refuse("the " + key + " section lies beyond the end of the file");
      }
      // If a name is listed twice, the later entry replaces the earlier.
      sections_[key] = section;
    }
  }

  const Section& Required(const char* name) {
    // The lookup adds a blank Section for an unknown name, whose found flag is false; that is what
    // the next line tests.
    const Section& section = sections_[name];
    if (!section.found) Refuse(std::string("the file has no ") + name + " section");
    return section;
  }

  // Compressed bytes at `at`, decompressed: `size` bytes when it is given,
  // at most `most` when that is. Their size is found before any buffer is
  // made for them.
  std::vector<unsigned char> Decompressed(std::int64_t& at, std::int64_t end,
                                          std::uint64_t compressed, const char* what,
                                          std::optional<std::uint64_t> size = std::nullopt,
                                          std::optional<std::uint64_t> most = std::nullopt) {
    // The section's end is the limit here, not the file's, so a false size cannot draw in bytes of
    // the next section. The first test guards the subtraction, which would otherwise wrap when
    // made unsigned.
    if (at > end || compressed > std::uint64_t(end - at)) {
      Refuse(std::string(what) + " run past the end of their section");
    }
    const auto in = Bytes(at, compressed, what);
    // The caller's position moves past the compressed bytes, so runs stored one after another can
    // be read by successive calls with the same variable.
    at += static_cast<std::int64_t>(compressed);
    std::string error;
    const std::int64_t produced = crate::DecompressedSize(in.data(), in.size(), error);
    if (produced < 0) Refuse(std::string(what) + ": " + error);
    if (size && std::uint64_t(produced) != *size) {
      Refuse(std::string(what) + " decompress to " + std::to_string(produced) + " bytes, not " +
             std::to_string(*size));
    }
    if (most && std::uint64_t(produced) > *most) {
      Refuse(std::string(what) + " decompress to " + std::to_string(produced) +
             " bytes, more than the " + std::to_string(*most) + " that their integers take");
    }
    // Matters where size_t has 32 bits: a larger size would be cut short by the cast below and the
    // buffer made too small.
    if (std::uint64_t(produced) > SIZE_MAX) Refuse(std::string(what) + " are too large");
    std::vector<unsigned char> out(static_cast<std::size_t>(produced));
    // The data must yield exactly the size found beforehand; a shorter result would leave the tail
    // of the buffer as zeros that look like values.
    if (crate::Decompress(in.data(), in.size(), out.data(), out.size(), error) != produced) {
      Refuse(std::string(what) + ": " + error);
    }
    return out;
  }

  // `count` compressed integers at `at`, their compressed size before them.
  std::vector<std::int32_t> CompressedInts(std::int64_t& at, std::int64_t end, std::uint64_t count,
                                           const char* what) {
    if (end - at < 8) Refuse(std::string(what) + " run past the end of their section");
    const std::uint64_t compressed = U64(at, what);
    at += 8;
    // The most that `count` integers code to: the common difference, two bits
    // of codes each, and four bytes each.
    const std::uint64_t most = 4 + (count + 3) / 4 + 4 * count;
    // Bounds the coded size from above here and from below in the next test. For 5 integers the
    // upper bound is 4 + 2 + 20 = 26 bytes, and the lower is 6, since the 2 bytes after the first
    // 4 hold codes for up to 8 integers and 1 byte only for 4.
    const auto coded = Decompressed(at, end, compressed, what, std::nullopt, most);
    // Two bits of codes each: nothing is made for integers the bytes cannot hold.
    if (coded.size() < 4 || count > 4 * std::uint64_t(coded.size() - 4)) {
      Refuse(std::string(what) + " hold fewer than the " + std::to_string(count) + " counted");
    }
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    std::string error;
    if (!crate::DecodeIntegers(coded.data(), coded.size(), count, values.data(), error)) {
      Refuse(std::string(what) + ": " + error);
    }
    return values;
  }

  void ReadTokens() {
    const Section& section = Required(crate::kTokensSection);
    std::int64_t at = section.start;
    const std::int64_t end = section.start + section.size;
    // The section opens with three 64-bit numbers: the token count, the size of the text and its
    // compressed size.
    if (section.size < 24) Refuse("the TOKENS section is too short for its counts");
    const std::uint64_t count = Count(U64(at, "the token count"), "a token count of");
    const std::uint64_t size = U64(at + 8, "the tokens' size");
    const std::uint64_t compressed = U64(at + 16, "the tokens' compressed size");
    at += 24;
    // Each token takes at least its ending zero: nothing is made for more
    // tokens than the text holds.
    if (count > size)
      Refuse("the tokens hold fewer than the " + std::to_string(count) + " counted");
    // A layer's names are a small part of it, and compress by a few times:
    // text that inflates far past the whole file is no layer's.
    const std::uint64_t most =
        kTokenTextPerFileByte * std::uint64_t(bytes_->Size()) + kTokenTextAllowance;
    // Tested before decompression, since the size is the file's own claim and Decompressed would
    // make a buffer of that size if the data agreed with it.
    if (size > most) {
      Refuse("the tokens decompress to " + std::to_string(size) + " bytes, more than the " +
             std::to_string(most) + " that a file of " + std::to_string(bytes_->Size()) +
             " bytes names");
    }
    {
      // The block ends the life of the decompressed buffer as soon as it is copied, so two copies
      // of the text are not held through the rest of the parse.
      const auto text = Decompressed(at, end, compressed, "the tokens", size);
      tokenText_.assign(text.begin(), text.end());
    }
    tokenStarts_.reserve(static_cast<std::size_t>(count) + 1);
    std::size_t start = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      // Searches for each zero in turn. For the text "a", zero, "bc", zero and a count of 2, the
      // starts become 0, 2 and, after the loop, 5. Text left over after the counted tokens is
      // ignored.
      const std::size_t stop = tokenText_.find('\0', start);
      if (stop == std::string::npos)
        Refuse("the tokens hold fewer than the " + std::to_string(count) + " counted");
      tokenStarts_.push_back(start);
      start = stop + 1;
    }
    // The extra start lets TokenText find the length of the last token like any other: with starts
    // 0, 2, 5, token 1 begins at 2 and is 5 - 2 - 1 = 2 bytes long.
    tokenStarts_.push_back(start);
  }

  // Leaves out the closing entry of tokenStarts_, and gives 0 before the tokens are read, when
  // there is no such entry to subtract.
  std::size_t TokenCount() const { return tokenStarts_.empty() ? 0 : tokenStarts_.size() - 1; }

  // Token `index` (checked), without its ending zero.
  std::string_view TokenText(std::uint32_t index) const {
    return std::string_view(tokenText_)
        .substr(tokenStarts_[index], tokenStarts_[index + 1] - tokenStarts_[index] - 1);
  }

  void ReadStrings() {
    const Section& section = sections_[crate::kStringsSection];
    // A file without this section is accepted and has no strings; a sublayer that then names one
    // is refused in ReadLayerFields.
    if (!section.found) return;
    if (section.size < 8) Refuse("the STRINGS section is too short for its count");
    const std::uint64_t count = U64(section.start, "the string count");
    if (count > std::uint64_t(section.size - 8) / 4)
      Refuse("the STRINGS section holds fewer strings than it counts");
    const auto table = Bytes(section.start + 8, count * 4, "the strings");
    for (std::uint64_t i = 0; i < count; ++i) {
      // Each string is a token index, checked here, so strings_ can be passed to TokenText
      // directly.
      strings_.push_back(TokenIndex(Load32(table.data() + 4 * i), "a string"));
    }
  }

  // Takes 64 bits so that a payload is compared whole, before it is narrowed. A negative integer
  // from a section arrives as a very large unsigned one and is refused by the same test.
  std::uint32_t TokenIndex(std::uint64_t index, const char* what) {
    if (index >= TokenCount())
      Refuse(std::string(what) + " names token " + std::to_string(index) + " of " +
             std::to_string(TokenCount()));
    return static_cast<std::uint32_t>(index);
  }

  void ReadFields() {
    const Section& section = Required(crate::kFieldsSection);
    std::int64_t at = section.start;
    const std::int64_t end = section.start + section.size;
    if (section.size < 8) Refuse("the FIELDS section is too short for its count");
    const std::uint64_t count = Count(U64(at, "the field count"), "a field count of");
    at += 8;
    // The names come first and the reps after them, and CompressedInts moves the position from one
    // to the other, so these reads cannot change places.
    const auto names = CompressedInts(at, end, count, "the fields' names");
    if (end - at < 8) Refuse("the fields' values run past the end of their section");
    const std::uint64_t compressed = U64(at, "the fields' values");
    at += 8;
    // Unlike the integers, the reps must decompress to exactly 8 bytes each, which is what makes
    // the unchecked indexing in the loop valid.
    const auto reps = Decompressed(at, end, compressed, "the fields' values", count * 8);
    for (std::uint64_t i = 0; i < count; ++i) {
      fieldTokens_.push_back(TokenIndex(std::uint32_t(names[i]), "a field"));
      fieldReps_.push_back(Rep{Load64(reps.data() + 8 * i)});
    }
  }

  void ReadFieldSets() {
    const Section& section = Required(crate::kFieldSetsSection);
    std::int64_t at = section.start;
    const std::int64_t end = section.start + section.size;
    if (section.size < 8) Refuse("the FIELDSETS section is too short for its count");
    const std::uint64_t count = Count(U64(at, "the field set count"), "a field set count of");
    at += 8;
    const auto sets = CompressedInts(at, end, count, "the field sets");
    // The conversion to unsigned turns a decoded -1 into 0xFFFFFFFF, the end mark.
    fieldSets_.assign(sets.begin(), sets.end());
    for (const std::uint32_t field : fieldSets_) {
      if (field != crate::kFieldSetEnd && field >= fieldReps_.size()) {
        Refuse("a field set names field " + std::to_string(field) + " of " +
               std::to_string(fieldReps_.size()));
      }
    }
    // Together with the check of each index above, this lets Facts and ReadLayerFields walk a run
    // until its end mark with no bounds test: from any position an end mark follows.
    if (!fieldSets_.empty() && fieldSets_.back() != crate::kFieldSetEnd) {
      Refuse("the last field set has no end");
    }
  }

  void ReadPaths() {
    const Section& section = Required(crate::kPathsSection);
    std::int64_t at = section.start;
    const std::int64_t end = section.start + section.size;
    if (section.size < 16) Refuse("the PATHS section is too short for its counts");
    const std::uint64_t count = Count(U64(at, "the path count"), "a path count of");
    const std::uint64_t encoded = U64(at + 8, "the path count");
    if (encoded > count) Refuse("the PATHS section encodes more paths than it counts");
    // Only the paths of the tree are ever named: a count beyond them would
    // make room for paths the section does not hold.
    if (count > encoded) {
      Refuse("the PATHS section counts " + std::to_string(count) + " paths and holds " +
             std::to_string(encoded));
    }
    at += 16;
    const auto indices = CompressedInts(at, end, encoded, "the paths' indices");
    const auto elements = CompressedInts(at, end, encoded, "the paths' names");
    // The three lists hold one number per tree entry and are stored in this order; entry i of each
    // describes the same path.
    const auto jumps = CompressedInts(at, end, encoded, "the paths' tree");
    paths_.assign(static_cast<std::size_t>(count), PathNode());
    pathTable_.Resize(paths_.size());
    BuildPaths(indices, elements, jumps);
  }

  // The paths are a tree written depth first: each entry names its path's
  // index and last element, and says whether a child follows it (next), a
  // sibling (next, or `jump` entries on when both do), or neither.
  void BuildPaths(const std::vector<std::int32_t>& indices,
                  const std::vector<std::int32_t>& elements,
                  const std::vector<std::int32_t>& jumps) {
    const std::size_t n = indices.size();
    if (n == 0) return;
    // Marks entries already walked. Jumps come from the file and could lead back or into another
    // branch; refusing a second visit also ensures that the walk ends.
    std::vector<char> visited(n, 0);
    struct Pending {
      std::size_t entry;
      std::int32_t parent;
    };
    // Siblings still to be walked wait on this list instead of in recursive calls, so a deep tree
    // cannot exhaust the call stack. The first entry starts with no parent, as the root.
    std::vector<Pending> pending{{0, -1}};
    while (!pending.empty()) {
      std::size_t entry = pending.back().entry;
      std::int32_t parent = pending.back().parent;
      pending.pop_back();
      for (;;) {
        // The end of the tree is tested here for all ways of moving on, a step to the next entry
        // and a jump alike.
        if (entry >= n || visited[entry]) Refuse("the paths' tree leads outside itself");
        visited[entry] = 1;
        const std::uint32_t index = std::uint32_t(indices[entry]);
        if (index >= paths_.size() || paths_[index].assigned) {
          Refuse("the paths' tree names path " + std::to_string(index) + " twice or outside its " +
                 std::to_string(paths_.size()));
        }
        PathNode& node = paths_[index];
        node.assigned = true;
        node.parent = parent;
        // The root's own element is not read: it has no name, and its node keeps the default
        // token.
        if (parent < 0) {
          pathTable_.SetRoot(index);
        } else {
          // The sign carries the kind of the path: 7 is a child prim named by token 7, -7 a
          // property named by the same token. INT32_MIN is refused first because it has no
          // positive counterpart.
          const std::int32_t element = elements[entry];
          if (element == INT32_MIN) Refuse("a path names no token");
          node.property = element < 0;
          node.token = TokenIndex(std::uint32_t(element < 0 ? -element : element), "a path");
          const PathNode& up = paths_[std::size_t(parent)];
          // A token that begins with a brace is a variant selection. The mark passes down to
          // everything below it, which Interpret uses to leave out attributes that hold only for a
          // chosen variant.
          const bool variant = TokenText(node.token).compare(0, 1, "{") == 0;
          node.inVariant = up.inVariant || variant;
          if (pathTable_.Depth(parent) >= 2 * kMaxNesting) {
            Refuse("the path " + pathTable_.Quoted(parent) + " nests deeper than any scene's");
          }
          // The name is given as its place in the token text, and the separator by kind: a dot
          // before a property, none before a variant selection, a slash otherwise. Parents are set
          // before their children, as the walk reaches them first.
          if (!pathTable_.Set(index, parent, tokenStarts_[node.token], TokenText(node.token).size(),
                              node.property ? '.'
                              : variant     ? '\0'
                                            : '/')) {
            Refuse("a path below " + pathTable_.Quoted(parent) + " would be longer than " +
                   std::to_string(kMaxPathText) + " bytes, longer than any scene's");
          }
        }
        const std::int32_t jump = jumps[entry];
        // Above 0 means child and sibling, 0 a sibling only, -1 a child only, and anything lower
        // neither. For a root with children A and C, and B below A, the jumps can be -1, 2, -2,
        // -2: at A, entry 1, the walk puts off entry 1 + 2 = 3 with the root as parent and goes
        // down to B; B ends the branch, and C is taken from the list.
        const bool child = jump > 0 || jump == -1;
        const bool sibling = jump >= 0;
        if (child && sibling) pending.push_back({entry + std::size_t(jump), parent});
        if (child) {
          // With a child, the next entry hangs below this path; with a sibling only, the parent
          // stays as it is.
          parent = static_cast<std::int32_t>(index);
        } else if (!sibling) {
          break;
        }
        ++entry;
      }
    }
  }

  void ReadRecords() {
    const Section& section = Required(crate::kRecordsSection);
    std::int64_t at = section.start;
    const std::int64_t end = section.start + section.size;
    if (section.size < 8) Refuse("the section of records is too short for its count");
    const std::uint64_t count = Count(U64(at, "the record count"), "a record count of");
    at += 8;
    const auto paths = CompressedInts(at, end, count, "the records' paths");
    const auto sets = CompressedInts(at, end, count, "the records' field sets");
    const auto types = CompressedInts(at, end, count, "the records' kinds");
    for (std::uint64_t i = 0; i < count; ++i) {
      Record record{std::uint32_t(paths[i]), std::uint32_t(sets[i]), std::uint32_t(types[i])};
      // A path index within range may still be one that the tree never reached, so both are
      // tested.
      if (record.path >= paths_.size() || !paths_[record.path].assigned) {
        Refuse("record " + std::to_string(i) + " names a path the file does not hold");
      }
      // Field sets are runs; a record begins one.
      if (record.fieldSet >= fieldSets_.size() ||
          (record.fieldSet > 0 && fieldSets_[record.fieldSet - 1] != crate::kFieldSetEnd)) {
        Refuse("record " + std::to_string(i) + " names no field set of the file");
      }
      records_.push_back(record);
    }
  }

  // --- Meaning -------------------------------------------------------------

  // A path as a message quotes it.
  std::string PathText(std::int32_t index) const {
    return index < 0 ? "/" : pathTable_.Quoted(index);
  }

  // Looks a field set over once and keeps the result, since many records may share one set. The
  // reference stays valid as further sets are added, because an unordered_map does not move its
  // elements. The run must begin at a position that ReadRecords has accepted.
  const RunFacts& Facts(std::uint32_t run) {
    const auto found = runs_.find(run);
    if (found != runs_.end()) return found->second;
    RunFacts facts;
    for (std::size_t i = run; fieldSets_[i] != crate::kFieldSetEnd; ++i) {
      const std::uint32_t field = fieldSets_[i];
      const std::string_view name = TokenText(fieldTokens_[field]);
      const Rep rep = fieldReps_[field];
      if (name == "typeName") facts.typeName = rep;
      if (name == "timeSamples") facts.timeSamples = rep;
      if (name == "default") facts.defaultValue = rep;
      for (const auto& kind : kCompositionFields) {
        // Two fields can map to one kind: a prim with both variantSetNames and variantSelection
        // lists "variants on" twice.
        if (name == kind[0]) facts.composition.push_back(kind[1]);
      }
    }
    return runs_.emplace(run, std::move(facts)).first->second;
  }

  // A token's text, a long one shortened: what the reader keeps of a name
  // stays small however many prims share it.
  std::string Token(Rep rep, const char* what) {
    if (rep.Type() != crate::kToken || rep.IsArray()) Refuse(std::string(what) + " is no token");
    // The index lies in the rep itself or, when it is not inlined, as 32 bits at the offset that
    // the payload gives.
    const std::uint64_t index =
        rep.IsInlined() ? rep.Payload() : U32(std::int64_t(rep.Payload()), what);
    return Shortened(TokenText(TokenIndex(index, what)));
  }

  // Gives no value for an array or a type that is no number here, so a layer field of an
  // unexpected kind counts as absent instead of making the file unreadable. An offset outside the
  // file is still refused.
  std::optional<double> Number(Rep rep) {
    if (rep.IsArray()) return std::nullopt;
    const auto at = static_cast<std::int64_t>(rep.Payload());
    switch (rep.Type()) {
      // An inlined 24.0, for example, has the payload 0x41C00000, the bits of the float; read as
      // the bits of a double it would be a tiny number.
      case crate::kDouble:
        // A double that a float holds exactly is stored as that float.
        return rep.IsInlined() ? FloatOf(std::uint32_t(rep.Payload()))
                               : DoubleOf(U64(at, "a number"));
      case crate::kFloat:
        return FloatOf(rep.IsInlined() ? std::uint32_t(rep.Payload()) : U32(at, "a number"));
      case crate::kInt: {
        const std::uint32_t bits =
            rep.IsInlined() ? std::uint32_t(rep.Payload()) : U32(at, "a number");
        std::int32_t value;
        std::memcpy(&value, &bits, 4);
        return value;
      }
      default:
        return std::nullopt;
    }
  }

  void ReadLayerFields(const Record& record, CompositionNotes& notes) {
    for (std::size_t i = record.fieldSet; fieldSets_[i] != crate::kFieldSetEnd; ++i) {
      const std::uint32_t field = fieldSets_[i];
      const std::string_view name = TokenText(fieldTokens_[field]);
      const Rep rep = fieldReps_[field];
      if (name == "startTimeCode") facts_.startTimeCode = Number(rep);
      if (name == "endTimeCode") facts_.endTimeCode = Number(rep);
      if (name == "timeCodesPerSecond") facts_.timeCodesPerSecond = Number(rep);
      if (name == "framesPerSecond") facts_.framesPerSecond = Number(rep);
      if (name == "metersPerUnit") facts_.metersPerUnit = Number(rep);
      if (name == "upAxis") facts_.upAxis = Token(rep, "upAxis");
      if (name == "subLayers" && rep.Type() == crate::kStringVector && !rep.IsInlined()) {
        const auto at = static_cast<std::int64_t>(rep.Payload());
        const std::uint64_t count = U64(at, "the sublayers");
        // Stops after three names whatever the count says, so the count needs no check and nothing
        // is allocated from it. The names are 32-bit string indices after the 8-byte count, the
        // third at offset 16.
        for (std::uint64_t k = 0; k < count && k < 3; ++k) {
          const std::uint32_t string = U32(at + 8 + std::int64_t(4 * k), "the sublayers");
          if (string >= strings_.size()) Refuse("a sublayer names no string of the file");
          notes.Note("sublayers", "@" + Shortened(TokenText(strings_[string])) + "@");
        }
      }
    }
  }

  void Interpret() {
    // Maps each path to its first record, or to -1 when it has none.
    std::vector<std::int32_t> recordOf(paths_.size(), -1);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (recordOf[records_[i].path] < 0) recordOf[records_[i].path] = static_cast<std::int32_t>(i);
    }
    CompositionNotes notes;
    // One flag per path, set for a prim with an xformOpOrder attribute. Records may come in any
    // order, so the loop below only collects, and prims are put together afterwards, when all
    // flags and face attributes are known.
    std::vector<char> transformed(paths_.size(), 0);
    std::vector<std::uint32_t> pointAttributes;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const Record& record = records_[i];
      // A path's first record describes it; a later one adds nothing to read.
      if (recordOf[record.path] != static_cast<std::int32_t>(i)) continue;
      const PathNode& node = paths_[record.path];
      switch (record.type) {
        case crate::kPseudoRootRecord:
          ReadLayerFields(record, notes);
          break;
        case crate::kPrimRecord:
          for (const char* kind : Facts(record.fieldSet).composition) {
            // The path's index serves as the key of the note, and its text only for display.
            notes.Note(kind, std::to_string(record.path),
                       PathText(static_cast<std::int32_t>(record.path)));
          }
          break;
        case crate::kVariantSetRecord:
        case crate::kVariantRecord:
          notes.Note("variants on", std::to_string(node.parent), PathText(node.parent));
          break;
        case crate::kAttributeRecord:
          // Takes only properties of prims outside variants. The test of the parent must come
          // before the lines below, which use it as an index.
          if (!node.property || node.parent < 0 || node.inVariant) break;
          if (TokenText(node.token) == "xformOpOrder") transformed[std::size_t(node.parent)] = 1;
          if (TokenText(node.token) == "points") pointAttributes.push_back(record.path);
          if (TokenText(node.token) == "faceVertexCounts") faceCounts_[node.parent] = record.path;
          if (TokenText(node.token) == "faceVertexIndices") faceIndices_[node.parent] = record.path;
          break;
        default:
          break;
      }
    }
    facts_.composition = notes.Words();
    for (const std::uint32_t attribute : pointAttributes) {
      const PathNode& node = paths_[attribute];
      PointPrim prim;
      prim.path = PathText(node.parent);
      // A prim may have no record of its own; its type name is then left empty.
      const std::int32_t primRecord = recordOf[std::size_t(node.parent)];
      if (primRecord >= 0) {
        const RunFacts& facts = Facts(records_[std::size_t(primRecord)].fieldSet);
        if (facts.typeName) prim.typeName = Token(*facts.typeName, "a prim's type");
      }
      // Starts at the prim itself and goes up through the root, whose parent is -1, so the path
      // noted is that of the nearest transform.
      for (std::int32_t up = node.parent; up >= 0; up = paths_[std::size_t(up)].parent) {
        if (transformed[std::size_t(up)]) {
          prim.transformedAt = PathText(up);
          break;
        }
      }
      faceRecords_.emplace_back(RecordOf(recordOf, faceCounts_, node.parent),
                                RecordOf(recordOf, faceIndices_, node.parent));
      const RunFacts& facts = Facts(records_[std::size_t(recordOf[attribute])].fieldSet);
      if (facts.typeName) prim.valueType = Token(*facts.typeName, "an attribute's type");
      std::vector<std::int64_t> data;
      // A points attribute without time samples is still listed, with no sample offsets, and is
      // not marked as animated.
      if (facts.timeSamples) {
        prim.animated = true;
        // Malformed samples cost only this prim: the reason is kept on it and reading goes on. The
        // type names above are read outside this block, so a fault in them refuses the whole
        // layer.
        try {
          ReadTimeSamples(*facts.timeSamples, prim, data);
        } catch (const Malformed& malformed) {
          prim.unreadable = "its time samples are malformed: " + malformed.message;
          // Offsets gathered before the fault are dropped, so no part of a broken set is left to
          // be read.
          data.clear();
        }
      }
      if (prim.unreadable.empty()) prim.unreadable = TimeCodesBeyondFrames(prim.times);
      prims_.push_back(std::move(prim));
      primPaths_.push_back(node.parent);
      sampleData_.push_back(std::move(data));
    }
    // Points at a member of this same object, so the layer must stay where it was made;
    // OpenCrateLayer creates it on the heap and hands on only the pointer.
    primPathTable_ = &pathTable_;
  }

  static std::int32_t RecordOf(const std::vector<std::int32_t>& recordOf,
                               const std::map<std::int32_t, std::uint32_t>& attributes,
                               std::int32_t prim) {
    const auto found = attributes.find(prim);
    return found == attributes.end() ? -1 : recordOf[found->second];
  }

  // The int[] default of the attribute of record `record`: empty when it
  // has none, or when it is a value of another kind.
  std::vector<std::int32_t> IntArray(std::int32_t record, const char* what) {
    // Reads only the default, not time samples. A missing attribute or default gives an empty
    // list, while a default of another type is refused and becomes the error of ReadFaces.
    if (record < 0) return {};
    const RunFacts& facts = Facts(records_[std::size_t(record)].fieldSet);
    if (!facts.defaultValue) return {};
    const Rep rep = *facts.defaultValue;
    if (rep.Type() != crate::kInt || !rep.IsArray()) {
      Refuse(std::string(what) + " is no int[]");
    }
    if (rep.IsInlined()) return {};  // an empty array
    std::int64_t at = static_cast<std::int64_t>(rep.Payload());
    const std::uint64_t count = U64(at, what);
    at += 8;
    // A value lies outside the sections, so the end of the file is the limit here. The compressed
    // size follows the count.
    if (rep.IsCompressed()) return CompressedInts(at, bytes_->Size(), count, what);
    // Each value takes its four bytes: nothing is made for values the file
    // cannot hold.
    if (count > std::uint64_t(bytes_->Size()) / 4) {
      Refuse(std::string(what) + " lies beyond the end of the file");
    }
    const std::vector<unsigned char> bytes = Bytes(at, 4 * count, what);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<std::int32_t>(Load32(bytes.data() + 4 * i));
    }
    return values;
  }

  // Reads the time codes of the samples and where each sample's values lie;
  // a sample that is no array of float triples of the first one's length
  // leaves the prim unreadable, with the reason.
  void ReadTimeSamples(Rep rep, PointPrim& prim, std::vector<std::int64_t>& data) {
    // An inlined or array rep has to be turned away before its payload is taken for an offset.
    if (rep.Type() != crate::kTimeSamples || rep.IsInlined() || rep.IsArray()) {
      Refuse("the field is no set of time samples");
    }
    // Two jumps, each from where it lies: to the rep of the times, and from
    // after that rep to the count and reps of the values.
    const auto start = static_cast<std::int64_t>(rep.Payload());
    // For a start of 100 where a jump of 8 lies, the rep of the times is at 108. The second jump
    // lies right after it, at 116; if that is 8 too, the count of the values is at 124 and their
    // reps begin at 132.
    const std::int64_t timesAt = Jump(start);
    const Rep timesRep{U64(timesAt, "the time codes")};
    const std::int64_t valuesAt = Jump(timesAt + 8);
    const std::uint64_t count = U64(valuesAt, "the samples");
    if (count > std::uint64_t(bytes_->Size() - valuesAt - 8) / 8)
      Refuse("the samples run past the end of the file");
    // Each sample's rep takes 8 bytes of the file, its own unless prims share
    // one set of time samples: the samples of all prims together are no more
    // than the file holds, however many prims name the same set.
    samplesHeld_ += count;
    // A file of 8000 bytes has room for 1000 reps. If two prims share a set of 600, the first is
    // read and the second brings the total to 1200 and is refused. The total is not taken back, so
    // later animated prims are refused at this point as well.
    if (samplesHeld_ > std::uint64_t(bytes_->Size()) / 8) {
      Refuse("the prims' time samples count more samples than the file holds (prims share them)");
    }
    const auto reps = Bytes(valuesAt + 8, count * 8, "the samples");
    if (timesRep.Type() != crate::kDoubleVector || timesRep.IsInlined() || timesRep.IsArray()) {
      Refuse("the time codes are no list of numbers");
    }
    const auto timesStart = static_cast<std::int64_t>(timesRep.Payload());
    // The times and the reps are paired by position, so a difference in number would leave some
    // without a partner.
    if (U64(timesStart, "the time codes") != count)
      Refuse("the samples and their time codes differ in number");
    const auto times = Bytes(timesStart + 8, count * 8, "the time codes");

    // The samples are sorted through their positions, so each time keeps its own rep: the times 3,
    // 1, 2 give the order 1, 2, 0.
    std::vector<std::size_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), std::size_t(0));
    const auto timeOf = [&times](std::size_t k) { return DoubleOf(Load64(times.data() + 8 * k)); };
    // This must come before the sort: a NaN compares false with everything and would break the
    // ordering that stable_sort requires.
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (!std::isfinite(timeOf(k)))
        Refuse("time code " + FormatShortest(timeOf(k)) + " is no frame");
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return timeOf(a) < timeOf(b); });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const double time = timeOf(order[k]);
      // Equal times are neighbours once sorted, so comparing with the last one kept finds every
      // duplicate.
      if (k > 0 && time == prim.times.back())
        Refuse("time code " + FormatShortest(time) + " has two samples");
      prim.times.push_back(time);
      const Rep sample{Load64(reps.data() + 8 * order[k])};
      std::int64_t points = 0;
      // Points stays 0 when the sample is empty or is refused with a reason; only a sample that
      // can be read sets it.
      const std::int64_t at = SampleValues(sample, time, prim, points);
      // The earliest sample in time, not the first in the file, sets the number of points that the
      // others must match.
      if (k == 0) {
        prim.points = points;
      } else if (points != prim.points && prim.unreadable.empty()) {
        prim.unreadable = "the sample at time code " + FormatShortest(time) + " holds " +
                          std::to_string(points) + " points where the first holds " +
                          std::to_string(prim.points) +
                          ", and a cache holds the same points in every sample";
      }
      // Added for every sample, even one that cannot be read, so that the offsets stay in step
      // with prim.times.
      data.push_back(at);
    }
  }

  std::int64_t Jump(std::int64_t from) {
    const std::uint64_t bits = U64(from, "a jump");
    std::int64_t jump;
    std::memcpy(&jump, &bits, 8);
    // A jump is signed and counts from its own position. Both limits are tested before the sum,
    // which therefore stays between 0 and the size of the file.
    if (jump < -from || jump > bytes_->Size() - from) Refuse("a jump leads outside the file");
    return from + jump;
  }

  // Where the float triples of one sample lie, with their number.
  std::int64_t SampleValues(Rep sample, double time, PointPrim& prim, std::int64_t& points) {
    // Keeps only the first reason found and lets the remaining samples be looked at. This is the
    // milder of two outcomes: Refuse, used below for offsets and counts that do not fit the file,
    // ends the reading of this prim's samples.
    const auto refused = [&](const std::string& why) {
      if (prim.unreadable.empty())
        prim.unreadable = "the sample at time code " + FormatShortest(time) + " " + why;
      return std::int64_t(0);
    };
    if (sample.Type() == crate::kValueBlock) return refused("is blocked (None)");
    if (sample.Type() != crate::kVec3f || !sample.IsArray() || sample.IsInlined()) {
      return refused(sample.Type() == crate::kVec3d || sample.Type() == crate::kVec3h
                         ? "holds points of another precision (" + prim.valueType +
                               "); pcache reads 32-bit float points (point3f[])"
                         : "is no array of float triples");
    }
    if (sample.IsCompressed())
      return refused("holds compressed float triples, which pcache does not read");
    // Offset 0 is where the bootstrap begins, so no array can lie there.
    if (sample.Payload() == 0) return 0;  // an empty array
    const auto at = static_cast<std::int64_t>(sample.Payload());
    const bool wide = minor_ >= crate::kArraySize64Minor;
    const std::uint64_t count = wide ? U64(at, "a sample") : U32(at, "a sample");
    // The values begin after the count. For an array at 200 that is 208 from version 0.7 on and
    // 204 before it.
    const std::int64_t data = at + (wide ? 8 : 4);
    if (count > std::uint64_t(bytes_->Size()) / 12)
      Refuse("a sample holds more points than the file");
    // Called only for its check; the returned end is not needed. The test above keeps count * 12
    // from overflowing.
    Advance(data, count * 12, "a sample");
    if (count > std::uint64_t(INT32_MAX)) return refused("holds more points than a cache holds");
    points = static_cast<std::int64_t>(count);
    return data;
  }

  std::int64_t toc_ = 0;
  int minor_ = 0;
  std::unordered_map<std::string, Section> sections_;
  // The tokens' text, each ended by a zero, and where each begins (one more
  // for the end of the last).
  std::string tokenText_;
  // Offsets, not views, so they do not depend on where the text lies in memory.
  std::vector<std::size_t> tokenStarts_;
  std::vector<std::uint32_t> strings_;
  // Parallel to fieldReps_: the same index gives a field's name and its value.
  std::vector<std::uint32_t> fieldTokens_;
  std::vector<Rep> fieldReps_;
  // All field sets in one list, each closed by kFieldSetEnd; the indices point into fieldTokens_
  // and fieldReps_.
  std::vector<std::uint32_t> fieldSets_;
  std::vector<PathNode> paths_;
  // Built from tokenText_, which must therefore be declared before it: members are initialized in
  // the order of their declaration.
  PathTable pathTable_{tokenText_};
  std::vector<Record> records_;
  // Filled by Facts, keyed by the position in fieldSets_ where the run begins.
  std::unordered_map<std::uint32_t, RunFacts> runs_;
  // The total over all prims, not one prim's count.
  std::uint64_t samplesHeld_ = 0;
  // For each prim, where the values of each sample lie.
  std::vector<std::vector<std::int64_t>> sampleData_;
  // The attribute paths of each prim's faces, and for each prim read, the
  // records of its faceVertexCounts and faceVertexIndices (-1 for none).
  std::map<std::int32_t, std::uint32_t> faceCounts_, faceIndices_;
  std::vector<std::pair<std::int32_t, std::int32_t>> faceRecords_;
};

}  // namespace

// Takes over the byte source whether or not the layer opens. On Malformed it returns null with the
// reason in error; on success error is left as it was. Other exceptions, such as a failed
// allocation, pass through to the caller.
std::unique_ptr<Layer> OpenCrateLayer(std::unique_ptr<ByteSource> bytes, std::string& error) {
  auto layer = std::make_unique<CrateLayer>(std::move(bytes));
  try {
    layer->Parse();
  } catch (const Malformed& malformed) {
    error = "not a crate file pcache can read: " + malformed.message;
    return nullptr;
  }
  return layer;
}

}  // namespace pcache::usd
