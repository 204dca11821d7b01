#pragma once

// What an asset's JSON must pass before the glTF library parses it. The
// library trusts what it reads in a few places: it copies the binary chunk
// once for every buffer that names it, descends into nested values without a
// bound, and takes the address of an image's bytes wherever its buffer view
// says. These checks leave it nothing of the kind to meet.

#include <cstddef>
#include <string_view>

namespace pcache::gltf {

// Deeper JSON than any asset needs (extras included) is refused.
inline constexpr int kDeepestJson = 64;

struct EmbeddedData {
  bool binary = false;  // a .glb, whose first buffer may be its binary chunk
  std::size_t binSize = 0;
  bool hasBin = false;
  // Whether buffers may lie in files beside the asset.
  bool filesAllowed = false;
};

// Throws Error, saying what is wrong.
void CheckBeforeParsing(std::string_view json, const EmbeddedData& embedded);

}  // namespace pcache::gltf
