#pragma once

// The layouts pcache reads and writes, in one list for inputs and outputs:
// every cache layout of the core's table (LayoutTable.h), by its code, and
// the files of other applications that caches are exchanged with.

#include <optional>
#include <string>

#include "LayoutCodec.h"

namespace pcache {

enum class Layout : int {
  // The core's cache layouts, by their codes (pcformat::LayoutType). A
  // layout the core's table gains is a layout here by its code.
  kPts = pcformat::kPts,
  kPc2 = pcformat::kPc2,
  kMdd = pcformat::kMdd,
  // The files of other applications, beyond any code of the core.
  kObjSequence = 256,  // one OBJ file per frame, named by a pattern
  kGlb,                // a glTF asset in one file
  kGltf,               // a glTF asset's JSON, its buffer in a .bin beside it
  kUsdText,
  kUsdCrate,
};

// As commands name it: "PC2", "MDD", "OBJ sequence", "glTF binary", "USD crate".
const char* LayoutName(Layout layout);

// The core's codec of a cache layout; null for the files of other
// applications.
const pcformat::LayoutCodec* CodecOf(Layout layout);
// The layout of a core layout code; a code that no codec of the core has
// ends the command with the core's one message for it.
Layout LayoutOfCore(int layout);
// A cache layout that keeps each sample's time in seconds (MDD), so a rate
// places them on frames.
bool KeepsTimes(Layout layout);
// A cache layout that keeps no start frame (PTS): its files start at 0.
bool KeepsNoStart(Layout layout);
bool IsGltf(Layout layout);
bool IsUsd(Layout layout);

// The layout a word of --layout names (a cache layout's extension without
// its dot, pc2, pts, mdd; then obj, glb, gltf, usda, usdc), or none.
std::optional<Layout> LayoutOfWord(const std::string& word);
// Those words for a message or a help line, `between` each and `beforeLast`
// before the last: "pc2, pts, mdd, obj, glb, gltf, usda or usdc".
std::string LayoutWords(const std::string& between, const std::string& beforeLast);
// The extensions of the cache layouts, the same way: ".pc2, .pts or .mdd".
std::string CacheExtensions(const std::string& between, const std::string& beforeLast);

// The lower-case extension of a file name, the dot included ("" for none).
std::string ExtensionOf(const std::string& path);

}  // namespace pcache
