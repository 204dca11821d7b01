// The crate file, written front to back in one pass: every value's place is
// known before the first sample, since each sample takes the same bytes, so
// the structure that points at them is made first and written last.
//
//   bootstrap | the values known before the samples (lists of names, the
//   layer's numbers, the faces, the time codes) | each sample's points and
//   extent | the two sets of time samples | the sections | table of contents

#include <cstring>
#include <map>
#include <vector>

#include "CrateCoding.h"
#include "CrateFormat.h"
#include "LayerWriters.h"

namespace pcache::usd {

namespace {

using crate::MakeRep;
using crate::Rep;

using ByteVector = std::vector<unsigned char>;

// Offsets must fit the 48 bits of a rep; no cache comes near.
constexpr std::int64_t kLargestFile = std::int64_t(1) << 47;

// Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 and six zero bytes.
void Put64(ByteVector& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(value >> 8 * i));
}

void Put32(ByteVector& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> 8 * i));
}

// The bits are copied, not converted, so every value, negative zero and NaN included, is stored
// exactly.
void PutFloat(ByteVector& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(out, bits);
}

void PutDouble(ByteVector& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  Put64(out, bits);
}

// Writes the `bytes` low bytes in the same order as Put64, but into room the caller has already
// made, and returns the place after them so that calls can follow one another.
unsigned char* Store(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *out++ = static_cast<unsigned char>(value >> 8 * i);
  return out;
}

unsigned char* StoreFloat(unsigned char* out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return Store(out, bits, 4);
}

// Compressed integers, their compressed size before them.
void PutCompressedInts(ByteVector& out, const std::vector<std::int32_t>& values) {
  // The size is known only after compression, hence the buffer between. How many integers there
  // are is not stored here; each caller writes that count first.
  ByteVector compressed;
  crate::AppendCompressedIntegers(values.data(), values.size(), compressed);
  Put64(out, compressed.size());
  out.insert(out.end(), compressed.begin(), compressed.end());
}

// One property of the prim and its fields, which Record stores in this order.
struct Attribute {
  std::string name;
  std::vector<std::pair<std::string, Rep>> fields;
};

// Builds the file around its samples: head_ gathers what comes before them, tail_ what comes
// after, and offsets are worked out from the sizes of both. Begin must succeed before the first
// sample is written, since it fixes where every sample lies and sends the bootstrap and the head
// to the sink.
class CrateWriter : public LayerWriter {
 public:
  CrateWriter(const LayerPlan& plan, ByteSink& sink) : LayerWriter(plan, sink) {}

  // Makes all of the file but the samples. The values go into head_ first, then Layout fixes the
  // offsets, then the records and sections go into tail_, and the bootstrap, which needs the table
  // of contents' place, is filled last though it is written first.
  bool Begin() {
    tokens_.push_back("");  // the root's name; no property's index may be 0
    tokenIndex_[""] = 0;
    const std::vector<Attribute> attributes = Attributes();
    std::vector<std::string> names;
    for (const Attribute& attribute : attributes) names.push_back(attribute.name);

    std::vector<std::pair<std::string, Rep>> layer;
    layer.emplace_back("defaultPrim", TokenRep(plan_.primName));
    // Without samples there is no first or last time code, so both fields are left out.
    if (plan_.samples > 0) {
      layer.emplace_back("endTimeCode", DoubleRep(plan_.TimeCode(plan_.samples - 1)));
    }
    layer.emplace_back("framesPerSecond", DoubleRep(plan_.timeCodesPerSecond));
    layer.emplace_back("metersPerUnit", DoubleRep(plan_.metersPerUnit));
    layer.emplace_back("primChildren", TokenVectorRep({plan_.primName}));
    if (plan_.samples > 0) layer.emplace_back("startTimeCode", DoubleRep(plan_.TimeCode(0)));
    layer.emplace_back("timeCodesPerSecond", DoubleRep(plan_.timeCodesPerSecond));
    layer.emplace_back("upAxis", TokenRep(std::string(1, plan_.upAxis)));
    // The root is the asset a pipeline places and references: a component
    // whose one child, of the same name, holds the geometry.
    const Rep def = MakeRep(crate::kSpecifier, crate::kSpecifierDef, false, true);
    const std::vector<std::pair<std::string, Rep>> root = {
        {"specifier", def},
        {"typeName", TokenRep("Xform")},
        {"kind", TokenRep("component")},
        {"primChildren", TokenVectorRep({plan_.primName})},
    };
    const std::vector<std::pair<std::string, Rep>> prim = {
        {"specifier", def},
        {"typeName", TokenRep(plan_.mesh ? "Mesh" : "Points")},
        {"properties", TokenVectorRep(names)},
    };
    for (const Attribute& attribute : attributes) Token(attribute.name);

    std::string error;
    // Nothing may be added to head_ from here on: the samples are placed by its size, and a longer
    // head would push them away from the reps that point at them.
    if (!Layout(error)) return Failed(error);
    // The path numbers agree with the tree in Sections: 0 the pseudo-root, 1 the root prim, 2 its
    // child, and from 3 on the attributes in their order.
    Record(0, crate::kPseudoRootRecord, layer);
    Record(1, crate::kPrimRecord, root);
    Record(2, crate::kPrimRecord, prim);
    for (std::size_t k = 0; k < attributes.size(); ++k) {
      // A copy, in which the placeholder rep of the time samples gives way to the real one.
      // SamplesRep appends to tail_, so it can run only after Layout has set tailAt_.
      auto fields = attributes[k].fields;
      for (auto& field : fields) {
        if (field.first == "timeSamples") field.second = SamplesRep(attributes[k].name);
      }
      Record(std::uint32_t(3 + k), crate::kAttributeRecord, fields);
    }
    // Comes after the last Record, for it writes out the tables that Record fills, and before the
    // bootstrap, for it sets tocAt_.
    Sections(names);

    // Written at its full size, zeros included, because HeadOffset counts from kBootstrapSize.
    unsigned char bootstrap[crate::kBootstrapSize] = {};
    std::memcpy(bootstrap, crate::kMagic, sizeof crate::kMagic);
    bootstrap[8] = crate::kWrittenMajor;
    bootstrap[9] = crate::kWrittenMinor;
    for (int i = 0; i < 8; ++i) {
      bootstrap[crate::kTocOffsetAt + i] =
          static_cast<unsigned char>(std::uint64_t(tocAt_) >> 8 * i);
    }
    return Put(bootstrap, sizeof bootstrap) && Put(head_.data(), head_.size());
  }

 protected:
  // Writes exactly sampleBytes_ bytes: a count and the points, then a count of 2 and the extent's
  // two corners. For 100 points that is 8 + 1200 + 8 + 24 = 1240. Layout reckons the same sum on
  // its own, so a change here must be made there too, or the reps miss their values.
  bool Sample(const float* xyz, const float extent[6]) override {
    if (plan_.points == 0) return true;
    const std::size_t values = std::size_t(plan_.points) * 3;
    sample_.resize(8 + 4 * values + 8 + 24);
    unsigned char* out = sample_.data();
    out = Store(out, std::uint64_t(plan_.points), 8);
    for (std::size_t i = 0; i < values; ++i) out = StoreFloat(out, xyz[i]);
    out = Store(out, 2, 8);
    for (int i = 0; i < 6; ++i) out = StoreFloat(out, extent[i]);
    return Put(sample_.data(), sample_.size());
  }

  // The tail lands at tailAt_ only when exactly plan_.samples samples have been written before it.
  bool End() override { return Put(tail_.data(), tail_.size()); }

 private:
  // --- Values --------------------------------------------------------------

  std::int64_t HeadOffset() const { return crate::kBootstrapSize + std::int64_t(head_.size()); }

  // Gives a text its index, the same one each time, adding it when it is new. A text first seen
  // after Sections has written the tokens would have an index but no entry in the file.
  std::uint32_t Token(const std::string& text) {
    const auto found = tokenIndex_.find(text);
    if (found != tokenIndex_.end()) return found->second;
    tokens_.push_back(text);
    return tokenIndex_[text] = static_cast<std::uint32_t>(tokens_.size() - 1);
  }

  // The index sits in the rep itself, so a token takes no bytes in the head.
  Rep TokenRep(const std::string& text) { return MakeRep(crate::kToken, Token(text), false, true); }

  Rep DoubleRep(double value) {
    // The offset is taken before the value is appended, as in the other functions that write into
    // head_.
    const std::int64_t at = HeadOffset();
    PutDouble(head_, value);
    return MakeRep(crate::kDouble, std::uint64_t(at));
  }

  Rep TokenVectorRep(const std::vector<std::string>& texts) {
    std::vector<std::uint32_t> indices;
    for (const std::string& text : texts) indices.push_back(Token(text));
    const std::int64_t at = HeadOffset();
    // The count takes 8 bytes and each index 4, so two names take 16 bytes.
    Put64(head_, indices.size());
    for (const std::uint32_t index : indices) Put32(head_, index);
    return MakeRep(crate::kTokenVector, std::uint64_t(at));
  }

  Rep IntArrayRep(const std::vector<std::int32_t>& values) {
    // An empty array is payload 0 with no bytes behind it. No stored value can have that offset,
    // since the bootstrap lies there.
    if (values.empty()) return MakeRep(crate::kInt, 0, true);
    const std::int64_t at = HeadOffset();
    Put64(head_, values.size());
    // Short arrays are stored plain. The flag in the rep tells a reader which form follows the
    // count.
    const bool compressed = values.size() >= crate::kMinCompressedArraySize;
    if (compressed) {
      PutCompressedInts(head_, values);
    } else {
      for (const std::int32_t value : values) Put32(head_, std::uint32_t(value));
    }
    return MakeRep(crate::kInt, std::uint64_t(at), true, false, compressed);
  }

  Rep PairArrayRep(const std::vector<float>& values) {
    if (values.empty()) return MakeRep(crate::kVec2f, 0, true);
    const std::int64_t at = HeadOffset();
    // Counted in pairs, not floats: 8 floats are 4 pairs and take 8 + 32 bytes.
    Put64(head_, values.size() / 2);
    for (const float value : values) PutFloat(head_, value);
    return MakeRep(crate::kVec2f, std::uint64_t(at), true);
  }

  // The attributes in the order they are listed, their values written where
  // they are known now; the time samples' reps are made once the layout is.
  std::vector<Attribute> Attributes() {
    std::vector<Attribute> attributes;
    // A placeholder, which Begin finds again by the field's name, "timeSamples".
    const Rep timeSamples = MakeRep(crate::kTimeSamples, 0);
    if (const MeshTopology* mesh = plan_.mesh) {
      attributes.push_back(
          {"faceVertexCounts",
           {{"typeName", TokenRep("int[]")}, {"default", IntArrayRep(mesh->faceVertexCounts)}}});
      attributes.push_back(
          {"faceVertexIndices",
           {{"typeName", TokenRep("int[]")}, {"default", IntArrayRep(mesh->faceVertexIndices)}}});
      // The coordinates and their indices are listed together or not at all. With faceVarying,
      // each face corner has its own value, looked up through the indices.
      if (!mesh->st.empty()) {
        attributes.push_back({"primvars:st",
                              {{"typeName", TokenRep("texCoord2f[]")},
                               {"default", PairArrayRep(mesh->st)},
                               {"interpolation", TokenRep("faceVarying")}}});
        attributes.push_back(
            {"primvars:st:indices",
             {{"typeName", TokenRep("int[]")}, {"default", IntArrayRep(mesh->stIndices)}}});
      }
      // Without this a mesh counts as a Catmull-Clark cage, USD's fallback, and would be drawn
      // smoothed.
      attributes.push_back(
          {"subdivisionScheme",
           {{"typeName", TokenRep("token")},
            {"variability", MakeRep(crate::kVariability, crate::kVariabilityUniform, false, true)},
            {"default", TokenRep("none")}}});
    }
    attributes.push_back(
        {"points", {{"typeName", TokenRep("point3f[]")}, {"timeSamples", timeSamples}}});
    // Without points Sample writes nothing, so there is no extent to point at; the points stay
    // listed, with an empty array at each time.
    if (plan_.points > 0) {
      attributes.push_back(
          {"extent", {{"typeName", TokenRep("float3[]")}, {"timeSamples", timeSamples}}});
    }
    return attributes;
  }

  // Places the samples and the time sample sets after the head, and writes
  // the time codes into the head.
  bool Layout(std::string& error) {
    // The time codes are stored once, and the sample sets of points and extent both refer to them
    // through timesRep_.
    const std::int64_t timesAt = HeadOffset();
    Put64(head_, std::uint64_t(plan_.samples));
    for (std::int32_t s = 0; s < plan_.samples; ++s) PutDouble(head_, plan_.TimeCode(s));
    timesRep_ = MakeRep(crate::kDoubleVector, std::uint64_t(timesAt));
    samplesAt_ = HeadOffset();
    sampleBytes_ = plan_.points > 0 ? 8 + 12 * std::int64_t(plan_.points) + 8 + 24 : 0;
    // Divides rather than multiplies, so the check itself cannot overflow. At 1,000,000 points a
    // sample takes 12,000,040 bytes, and about 11.7 million samples fit.
    if (sampleBytes_ > 0 && plan_.samples > (kLargestFile - samplesAt_) / sampleBytes_) {
      error = "the samples make a file larger than a crate file's offsets reach";
      return false;
    }
    tailAt_ = samplesAt_ + sampleBytes_ * plan_.samples;
    return true;
  }

  // A set of time samples in the tail: a jump to the times' rep, which
  // follows at once, and a jump to the count and reps of the values.
  Rep SamplesRep(const std::string& attribute) {
    const std::int64_t at = tailAt_ + std::int64_t(tail_.size());
    // A jump counts from its own place, so 8 means right after it. From `at` on: jump at 0, times'
    // rep at 8, second jump at 16, count at 24, first value's rep at 32.
    Put64(tail_, 8);
    Put64(tail_, timesRep_.bits);
    Put64(tail_, 8);
    Put64(tail_, std::uint64_t(plan_.samples));
    const bool extent = attribute == "extent";
    // One rep for each time code, in the same order, pointing at bytes not yet written. With
    // samplesAt_ 5000 and 1240 bytes a sample, sample 2 begins at 7480.
    for (std::int32_t s = 0; s < plan_.samples; ++s) {
      std::uint64_t value = 0;  // an empty array
      if (sampleBytes_ > 0) {
        value = std::uint64_t(samplesAt_ + sampleBytes_ * s + (extent ? 8 + 12 * plan_.points : 0));
      }
      Put64(tail_, MakeRep(crate::kVec3f, value, true).bits);
    }
    return MakeRep(crate::kTimeSamples, std::uint64_t(at));
  }

  // --- Structure ---------------------------------------------------------

  void Record(std::uint32_t path, int type,
              const std::vector<std::pair<std::string, Rep>>& fields) {
    recordPaths_.push_back(std::int32_t(path));
    // A record names its field set by where the set starts in fieldSets_. A layer with samples has
    // 8 fields, so its set fills 0 to 7, the end mark is 8, and the root prim's set starts at 9.
    recordSets_.push_back(std::int32_t(fieldSets_.size()));
    recordTypes_.push_back(type);
    // Equal fields are not merged: the two prims' "specifier" takes two entries.
    for (const auto& [name, rep] : fields) {
      fieldSets_.push_back(std::int32_t(fieldNames_.size()));
      fieldNames_.push_back(std::int32_t(Token(name)));
      fieldReps_.push_back(rep);
    }
    fieldSets_.push_back(-1);  // kFieldSetEnd
  }

  // The start is an offset in the file, taken before the bytes are appended. The name is kept as a
  // pointer and must outlive sections_.
  void Section(const char* name, const ByteVector& bytes) {
    sections_.push_back({name, tailAt_ + std::int64_t(tail_.size()), std::int64_t(bytes.size())});
    tail_.insert(tail_.end(), bytes.begin(), bytes.end());
  }

  void Sections(const std::vector<std::string>& properties) {
    ByteVector text;
    // Texts go out in index order, each closed by a zero byte, so a reader finds an index by
    // counting. The empty first token is a lone zero.
    for (const std::string& token : tokens_) {
      text.insert(text.end(), token.begin(), token.end());
      text.push_back(0);
    }
    ByteVector tokens;
    Put64(tokens, tokens_.size());
    Put64(tokens, text.size());
    ByteVector compressed;
    crate::AppendCompressed(text.data(), text.size(), compressed);
    Put64(tokens, compressed.size());
    tokens.insert(tokens.end(), compressed.begin(), compressed.end());
    Section(crate::kTokensSection, tokens);

    // No value uses the string table, but the section is still written, with a count of zero.
    ByteVector strings;
    Put64(strings, 0);
    Section(crate::kStringsSection, strings);

    ByteVector fields;
    Put64(fields, fieldNames_.size());
    PutCompressedInts(fields, fieldNames_);
    ByteVector reps;
    for (const Rep rep : fieldReps_) Put64(reps, rep.bits);
    // Still holds the tokens' bytes, and AppendCompressed adds to what is there.
    compressed.clear();
    crate::AppendCompressed(reps.data(), reps.size(), compressed);
    Put64(fields, compressed.size());
    fields.insert(fields.end(), compressed.begin(), compressed.end());
    Section(crate::kFieldsSection, fields);

    ByteVector sets;
    Put64(sets, fieldSets_.size());
    PutCompressedInts(sets, fieldSets_);
    Section(crate::kFieldSetsSection, sets);

    // The tree: the pseudo-root, the root prim, its one child, the child's
    // properties one after another (a sibling each, the last a leaf).
    const std::size_t count = 3 + properties.size();
    // Three columns, one entry for each path: its number, the token of its last element, and how
    // to go on from it.
    std::vector<std::int32_t> indices, elements, jumps;
    indices = {0, 1, 2};
    // Only looks the index up: the tokens section is already written, and Begin has entered this
    // name and the properties' names.
    const std::int32_t primName = std::int32_t(Token(plan_.primName));
    elements = {0, primName, primName};
    // -1 means the path's child comes next, 0 that its sibling does, -2 that it is a leaf. With
    // two properties the column reads -1, -1, -1, 0, -2.
    jumps = {-1, -1, properties.empty() ? -2 : -1};
    for (std::size_t k = 0; k < properties.size(); ++k) {
      indices.push_back(std::int32_t(3 + k));
      // The minus sign marks a property as opposed to a prim. Index 0 could not carry it, which is
      // why the empty token holds that place.
      elements.push_back(-std::int32_t(Token(properties[k])));
      jumps.push_back(k + 1 == properties.size() ? -2 : 0);
    }
    ByteVector paths;
    Put64(paths, count);
    // First the size of the path table, then the number of entries that follow; they are equal
    // since every path is in the tree.
    Put64(paths, count);
    PutCompressedInts(paths, indices);
    PutCompressedInts(paths, elements);
    PutCompressedInts(paths, jumps);
    Section(crate::kPathsSection, paths);

    // One count serves all three columns, which Record keeps equally long.
    ByteVector records;
    Put64(records, recordPaths_.size());
    PutCompressedInts(records, recordPaths_);
    PutCompressedInts(records, recordSets_);
    PutCompressedInts(records, recordTypes_);
    Section(crate::kRecordsSection, records);

    // The table of contents follows the last section and does not list itself.
    tocAt_ = tailAt_ + std::int64_t(tail_.size());
    Put64(tail_, sections_.size());
    for (const auto& section : sections_) {
      // Names have a fixed width, filled up with zeros; copying one byte less leaves at least one
      // zero at the end.
      char name[crate::kSectionNameSize] = {};
      std::strncpy(name, section.name, sizeof name - 1);
      tail_.insert(tail_.end(), name, name + sizeof name);
      Put64(tail_, std::uint64_t(section.start));
      Put64(tail_, std::uint64_t(section.size));
    }
  }

  // A token's index is its place here; tokenIndex_ is the way back, and the two must grow
  // together.
  std::vector<std::string> tokens_;
  std::map<std::string, std::uint32_t> tokenIndex_;
  // fieldNames_ and fieldReps_ run in parallel, one entry for each field.
  std::vector<std::int32_t> fieldNames_;
  std::vector<Rep> fieldReps_;
  std::vector<std::int32_t> fieldSets_;
  std::vector<std::int32_t> recordPaths_, recordSets_, recordTypes_;
  struct SectionEntry {
    const char* name;
    std::int64_t start;
    std::int64_t size;
  };
  std::vector<SectionEntry> sections_;

  ByteVector head_;
  // Begins at tailAt_ in the file, so offsets into it mean something only after Layout.
  ByteVector tail_;
  // Kept between samples so that its memory is reused.
  ByteVector sample_;
  Rep timesRep_;
  std::int64_t samplesAt_ = 0;
  std::int64_t sampleBytes_ = 0;
  std::int64_t tailAt_ = 0;
  std::int64_t tocAt_ = 0;
};

}  // namespace

// When this returns a writer, the bootstrap and the head have already gone to the sink. On failure
// it returns null with the reason in `error`.
std::unique_ptr<LayerWriter> StartCrateWriter(const LayerPlan& plan, ByteSink& sink,
                                              std::string& error) {
  auto writer = std::make_unique<CrateWriter>(plan, sink);
  if (!writer->Begin()) {
    error = writer->Error();
    return nullptr;
  }
  return writer;
}

}  // namespace pcache::usd
