#pragma once

// The layouts pcache reads and writes, in one list for inputs and outputs:
// the core's three cache layouts, and the files of other applications that
// caches are exchanged with.

#include <optional>
#include <string>

namespace pcache {

enum class Layout {
  kPc2,
  kPts,
  kMdd,
  kObjSequence,  // one OBJ file per frame, named by a pattern
  kGlb,          // a glTF asset in one file
  kGltf,         // a glTF asset's JSON, its buffer in a .bin beside it
  kUsdText,
  kUsdCrate,
};

// As commands name it: "PC2", "MDD", "OBJ sequence", "glTF binary", "USD crate".
const char* LayoutName(Layout layout);

// The codes of PC2, PTS and MDD, the layouts PointCacheCore reads
// (pcformat::LayoutType).
int CoreLayoutOf(Layout layout);
Layout LayoutOfCore(int layout);
bool IsGltf(Layout layout);
bool IsUsd(Layout layout);

// The layout a word of --layout names (pc2, pts, mdd, obj, glb, gltf, usda,
// usdc), or none; kLayoutWords lists them for a message.
std::optional<Layout> LayoutOfWord(const std::string& word);
constexpr const char* kLayoutWords = "pc2, pts, mdd, obj, glb, gltf, usda or usdc";

// The lower-case extension of a file name, the dot included ("" for none).
std::string ExtensionOf(const std::string& path);

}  // namespace pcache
