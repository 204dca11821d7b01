#pragma once

// What an asset's JSON must pass before the glTF library parses it. The
// library trusts what it reads in a few places: it copies the binary chunk
// once for every buffer that names it, descends into nested values without a
// bound, takes the address of an image's bytes wherever its buffer view
// says, and reads a byte offset that is no whole number of 0 or more as 0.
// These checks leave it nothing of the kind to meet.

#include <cstddef>
#include <string>
#include <string_view>

namespace pcache::gltf {

struct EmbeddedData {
  bool binary = false;  // a .glb, whose first buffer may be its binary chunk
  std::size_t binSize = 0;
  bool hasBin = false;
  // Whether buffers may lie in files beside the asset.
  bool filesAllowed = false;
};

// Parses the JSON once, checks it, and returns the JSON the library is to
// read: what a cache needs of it (PrunedJson.h). Throws Error, saying what
// is wrong.
std::string CheckBeforeParsing(std::string_view json, const EmbeddedData& embedded);

}  // namespace pcache::gltf
