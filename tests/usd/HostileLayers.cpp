#include "HostileLayers.h"

#include <cstring>

#include "CrateCoding.h"
#include "CrateFormat.h"

namespace usd_hostile {

namespace crate = pcache::usd::crate;

namespace {

void Put64(ByteVector& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(value >> 8 * i));
}

void PutDouble(ByteVector& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  Put64(out, bits);
}

void PutCompressedInts(ByteVector& out, const std::vector<std::int32_t>& values) {
  ByteVector compressed;
  crate::AppendCompressedIntegers(values.data(), values.size(), compressed);
  Put64(out, compressed.size());
  out.insert(out.end(), compressed.begin(), compressed.end());
}

std::uint64_t InlineToken(std::uint32_t index) {
  return crate::MakeRep(crate::kToken, index, false, true).bits;
}

// One set of time samples in `parts.values`: times 0 .. samples - 1 (or
// `times`), each sample the same one point. Returns its rep.
std::uint64_t TimeSamples(CrateParts& parts, int samples, const std::vector<double>& times = {}) {
  const std::uint64_t pointAt = parts.ValueOffset();
  Put64(parts.values, 1);
  for (int i = 0; i < 3; ++i) Put64(parts.values, 0);  // 12 bytes of floats, padded
  const std::uint64_t timesAt = parts.ValueOffset();
  Put64(parts.values, std::uint64_t(samples));
  for (int s = 0; s < samples; ++s) PutDouble(parts.values, times.empty() ? s : times[s]);
  const std::uint64_t at = parts.ValueOffset();
  Put64(parts.values, 8);
  Put64(parts.values, crate::MakeRep(crate::kDoubleVector, timesAt).bits);
  Put64(parts.values, 8);
  Put64(parts.values, std::uint64_t(samples));
  for (int s = 0; s < samples; ++s)
    Put64(parts.values, crate::MakeRep(crate::kVec3f, pointAt, true).bits);
  return crate::MakeRep(crate::kTimeSamples, at).bits;
}

// The record of an empty pseudo-root, path 0.
void Root(CrateParts& parts) {
  parts.pathIndices.push_back(0);
  parts.pathElements.push_back(0);
  parts.pathJumps.push_back(-1);
  parts.Record(0, parts.FieldSet({}), crate::kPseudoRootRecord);
}

// `count` Mesh prims named `name` under path `parent`'s entry (the last one
// written), each with points whose time samples are `samples`; the paths
// take indices from `next` on.
void MeshLeaves(CrateParts& parts, int count, const std::string& name, std::uint64_t samples,
                std::int32_t next) {
  const std::int32_t mesh = parts.FieldSet({{"typeName", InlineToken(parts.Token("Mesh"))}});
  const std::int32_t points = parts.FieldSet(
      {{"typeName", InlineToken(parts.Token("point3f[]"))}, {"timeSamples", samples}});
  const std::int32_t pointsToken = std::int32_t(parts.Token("points"));
  for (int i = 0; i < count; ++i) {
    const std::int32_t prim = next++;
    const std::int32_t property = next++;
    parts.pathIndices.insert(parts.pathIndices.end(), {prim, property});
    const std::int32_t nameToken = std::int32_t(parts.Token(name + std::to_string(i)));
    parts.pathElements.insert(parts.pathElements.end(), {nameToken, -pointsToken});
    parts.pathJumps.insert(parts.pathJumps.end(), {i + 1 < count ? 2 : -1, -2});
    parts.Record(prim, mesh, crate::kPrimRecord);
    parts.Record(property, points, crate::kAttributeRecord);
  }
}

}  // namespace

std::uint32_t CrateParts::Token(const std::string& text) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == text) return std::uint32_t(i);
  }
  tokens.push_back(text);
  return std::uint32_t(tokens.size() - 1);
}

std::int32_t CrateParts::FieldSet(
    const std::vector<std::pair<std::string, std::uint64_t>>& fields) {
  const std::int32_t start = std::int32_t(fieldSets.size());
  for (const auto& [name, rep] : fields) {
    fieldSets.push_back(std::int32_t(fieldNames.size()));
    fieldNames.push_back(std::int32_t(Token(name)));
    fieldReps.push_back(rep);
  }
  fieldSets.push_back(-1);
  return start;
}

void CrateParts::Record(std::int32_t path, std::int32_t fieldSet, std::int32_t type) {
  recordPaths.push_back(path);
  recordSets.push_back(fieldSet);
  recordTypes.push_back(type);
}

std::uint64_t CrateParts::ValueOffset() const {
  return std::uint64_t(crate::kBootstrapSize) + values.size();
}

ByteVector BuildCrate(const CrateParts& parts) {
  // Sized whole before the values are copied in: mingw's g++ at -O3 takes an
  // insert at the end of the bootstrap for a write past it.
  ByteVector file(crate::kBootstrapSize + parts.values.size(), 0);
  std::memcpy(file.data(), crate::kMagic, sizeof crate::kMagic);
  file[8] = crate::kWrittenMajor;
  file[9] = crate::kWrittenMinor;
  if (!parts.values.empty()) {
    std::memcpy(file.data() + crate::kBootstrapSize, parts.values.data(), parts.values.size());
  }
  struct Entry {
    const char* name;
    std::uint64_t start, size;
  };
  std::vector<Entry> entries;
  const auto section = [&](const char* name, const ByteVector& bytes) {
    entries.push_back({name, file.size(), bytes.size()});
    file.insert(file.end(), bytes.begin(), bytes.end());
  };

  ByteVector text;
  for (const std::string& token : parts.tokens) {
    text.insert(text.end(), token.begin(), token.end());
    text.push_back(0);
  }
  ByteVector bytes;
  Put64(bytes, parts.tokens.size());
  ByteVector compressed;
  if (parts.tokensCompressed.empty()) {
    Put64(bytes, text.size());
    crate::AppendCompressed(text.data(), text.size(), compressed);
  } else {
    Put64(bytes, parts.tokensSize);
    compressed = parts.tokensCompressed;
  }
  Put64(bytes, compressed.size());
  bytes.insert(bytes.end(), compressed.begin(), compressed.end());
  section(crate::kTokensSection, bytes);

  bytes.clear();
  Put64(bytes, parts.fieldNames.size());
  if (parts.fieldNamesCompressed.empty()) {
    PutCompressedInts(bytes, parts.fieldNames);
  } else {
    Put64(bytes, parts.fieldNamesCompressed.size());
    bytes.insert(bytes.end(), parts.fieldNamesCompressed.begin(), parts.fieldNamesCompressed.end());
  }
  ByteVector reps;
  for (const std::uint64_t rep : parts.fieldReps) Put64(reps, rep);
  compressed.clear();
  crate::AppendCompressed(reps.data(), reps.size(), compressed);
  Put64(bytes, compressed.size());
  bytes.insert(bytes.end(), compressed.begin(), compressed.end());
  section(crate::kFieldsSection, bytes);

  bytes.clear();
  Put64(bytes, parts.fieldSets.size());
  PutCompressedInts(bytes, parts.fieldSets);
  section(crate::kFieldSetsSection, bytes);

  bytes.clear();
  Put64(bytes, parts.pathCount ? parts.pathCount : parts.pathIndices.size());
  Put64(bytes, parts.pathIndices.size());
  PutCompressedInts(bytes, parts.pathIndices);
  PutCompressedInts(bytes, parts.pathElements);
  PutCompressedInts(bytes, parts.pathJumps);
  section(crate::kPathsSection, bytes);

  bytes.clear();
  Put64(bytes, parts.recordPaths.size());
  PutCompressedInts(bytes, parts.recordPaths);
  PutCompressedInts(bytes, parts.recordSets);
  PutCompressedInts(bytes, parts.recordTypes);
  section(crate::kRecordsSection, bytes);

  const std::uint64_t toc = file.size();
  Put64(file, entries.size());
  for (const Entry& entry : entries) {
    char name[crate::kSectionNameSize] = {};
    std::strncpy(name, entry.name, sizeof name - 1);
    file.insert(file.end(), name, name + sizeof name);
    Put64(file, entry.start);
    Put64(file, entry.size);
  }
  for (int i = 0; i < 8; ++i)
    file[crate::kTocOffsetAt + i] = static_cast<unsigned char>(toc >> 8 * i);
  return file;
}

ByteVector InflatingBlock(std::uint64_t size) {
  // One literal, then one back-reference of the rest, one byte back.
  ByteVector block = {0, 0x1F, 'x', 1, 0};
  std::uint64_t rest = size - 1 - 4 - 15;
  for (; rest >= 255; rest -= 255) block.push_back(255);
  block.push_back(static_cast<unsigned char>(rest));
  block.push_back(0);  // a last run of no literals
  return block;
}

ByteVector DeepCrate(int levels, std::size_t tokenBytes, int leaves) {
  CrateParts parts;
  Root(parts);
  const std::int32_t level = std::int32_t(parts.Token(std::string(tokenBytes, 'n')));
  const std::int32_t xform = parts.FieldSet({{"typeName", InlineToken(parts.Token("Xform"))}});
  for (int k = 1; k <= levels; ++k) {
    parts.pathIndices.push_back(k);
    parts.pathElements.push_back(level);
    parts.pathJumps.push_back(-1);
    parts.Record(k, xform, crate::kPrimRecord);
  }
  MeshLeaves(parts, leaves, "m", TimeSamples(parts, 1), levels + 1);
  return BuildCrate(parts);
}

ByteVector OvercountedPathsCrate(std::size_t padding) {
  CrateParts parts;
  parts.values.resize(padding);
  Root(parts);
  MeshLeaves(parts, 1, "m", TimeSamples(parts, 2), 1);
  parts.pathCount = 1;
  parts.pathCount = BuildCrate(parts).size();
  return BuildCrate(parts);
}

ByteVector InflatedFieldNamesCrate(std::uint64_t size) {
  CrateParts parts;
  Root(parts);
  MeshLeaves(parts, 1, "m", TimeSamples(parts, 2), 1);
  parts.fieldNamesCompressed = InflatingBlock(size);
  return BuildCrate(parts);
}

ByteVector InflatedTokensCrate(std::uint64_t size) {
  CrateParts parts;
  Root(parts);
  MeshLeaves(parts, 1, "m", TimeSamples(parts, 2), 1);
  parts.tokensCompressed = InflatingBlock(size);
  parts.tokensSize = size;
  return BuildCrate(parts);
}

ByteVector TimedCrate(double first, double last) {
  CrateParts parts;
  Root(parts);
  MeshLeaves(parts, 1, "cloth", TimeSamples(parts, 2, {first, last}), 1);
  return BuildCrate(parts);
}

ByteVector SharedSamplesCrate(int prims, int samples) {
  CrateParts parts;
  Root(parts);
  MeshLeaves(parts, prims, "m", TimeSamples(parts, samples), 1);
  return BuildCrate(parts);
}

std::string WideTextLayer(std::size_t nameBytes, int children) {
  std::string text = "#usda 1.0\n\ndef Xform \"" + std::string(nameBytes, 'n') + "\"\n{\n";
  for (int i = 0; i < children; ++i) {
    text += "    def Mesh \"m" + std::to_string(i) +
            "\"\n    {\n        point3f[] points.timeSamples = { 0: [(0, 0, 0)] }\n    }\n";
  }
  return text + "}\n";
}

std::string MeshTextLayer(const std::string& metadata, const std::string& samples) {
  return "#usda 1.0\n(\n" + metadata + "\n)\n\ndef Mesh \"cloth\"\n{\n" +
         "    point3f[] points.timeSamples = {\n" + samples + "\n    }\n}\n";
}

}  // namespace usd_hostile
