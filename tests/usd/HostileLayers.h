#pragma once

// Small generators of USD layers that cost a careless reader far more than
// their size: paths of long names nested deep, compressed blocks that
// inflate without bound, counts that promise more than a section holds,
// prims that share one set of time samples. Each is made in memory (or
// written to a test's scratch folder) when the test runs.

#include <cstdint>
#include <string>
#include <vector>

namespace usd_hostile {

using ByteVector = std::vector<unsigned char>;

// A crate file from its parts, the sections written as the crate's writers
// write them (compressed integers), with hooks to make one part hostile.
struct CrateParts {
  std::vector<std::string> tokens{""};  // token 0 is the root's empty name
  std::vector<std::int32_t> fieldNames;
  std::vector<std::uint64_t> fieldReps;
  std::vector<std::int32_t> fieldSets;
  std::vector<std::int32_t> pathIndices, pathElements, pathJumps;
  std::uint64_t pathCount = 0;  // 0: as many as are encoded
  std::vector<std::int32_t> recordPaths, recordSets, recordTypes;
  // Bytes placed right after the bootstrap, at offset 88: values that reps
  // point at.
  ByteVector values;
  // When not empty, the compressed bytes of the fields' names, in place of
  // those of `fieldNames` (whose count is still the field count).
  ByteVector fieldNamesCompressed;
  // When not empty, the compressed bytes of the tokens' text, in place of
  // those of `tokens`, and the size they inflate to.
  ByteVector tokensCompressed;
  std::uint64_t tokensSize = 0;

  std::uint32_t Token(const std::string& text);
  // Appends a field set of (name, rep) fields; returns where it begins.
  std::int32_t FieldSet(const std::vector<std::pair<std::string, std::uint64_t>>& fields);
  void Record(std::int32_t path, std::int32_t fieldSet, std::int32_t type);
  // Where the next byte of `values` lies in the file.
  std::uint64_t ValueOffset() const;
};

ByteVector BuildCrate(const CrateParts& parts);

// An LZ4 block (after the chunk count byte) that inflates to about `size`
// bytes of one repeated byte, in about size / 255 bytes.
ByteVector InflatingBlock(std::uint64_t size);

// The paths of the crate: `levels` nested prims each named by one
// token of `tokenBytes` bytes, and under the deepest `leaves` Mesh prims,
// "m0", "m1", ..., each with animated points (one sample of one point, shared by all).
ByteVector DeepCrate(int levels, std::size_t tokenBytes, int leaves);

// A crate whose PATHS section encodes three paths and counts as many as the
// file has bytes, `padding` bytes of which are unused values.
ByteVector OvercountedPathsCrate(std::size_t padding = 0);

// A crate whose one field's name is a compressed integer block that
// inflates to `size` bytes.
ByteVector InflatedFieldNamesCrate(std::uint64_t size);

// A crate whose tokens' text inflates to `size` bytes of one letter.
ByteVector InflatedTokensCrate(std::uint64_t size);

// A crate of one Mesh prim "/cloth0" whose two samples lie at time codes
// `first` and `last`.
ByteVector TimedCrate(double first, double last);

// A crate of `prims` Mesh prims whose points all name one set of `samples`
// time samples.
ByteVector SharedSamplesCrate(int prims, int samples);

// A text layer: one prim of a name of `nameBytes` bytes with `children`
// Mesh prims below it, each with animated points.
std::string WideTextLayer(std::size_t nameBytes, int children);

// A text layer of one animated Mesh, its layer metadata `metadata` and its
// points' samples `samples` (the text inside `points.timeSamples = {}`).
std::string MeshTextLayer(const std::string& metadata, const std::string& samples);

}  // namespace usd_hostile
