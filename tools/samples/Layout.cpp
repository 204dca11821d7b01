/*
 * Translates layouts between the enum, the names shown to users, the core's codes and the words of
 * --layout, and extracts the extension of a file name. The functions keep no state and do not
 * depend on one another.
 */
#include "Layout.h"

#include <cctype>

#include "CacheLayout.h"

namespace pcache {

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kPc2:
      return "PC2";
    case Layout::kPts:
      return "PTS";
    case Layout::kMdd:
      return "MDD";
    case Layout::kObjSequence:
      return "OBJ sequence";
    case Layout::kGlb:
      return "glTF binary";
    case Layout::kGltf:
      return "glTF";
    case Layout::kUsdText:
      return "USD text";
    case Layout::kUsdCrate:
      return "USD crate";
  }
  return "";
}

// Any layout other than PC2 and MDD yields the PTS code, OBJ, glTF and USD included, so callers
// must pass only a layout the core reads.
int CoreLayoutOf(Layout layout) {
  return layout == Layout::kPc2   ? pcformat::kPc2
         : layout == Layout::kMdd ? pcformat::kMdd
                                  : pcformat::kPts;
}

Layout LayoutOfCore(int layout) {
  return layout == pcformat::kPc2   ? Layout::kPc2
         : layout == pcformat::kMdd ? Layout::kMdd
                                    : Layout::kPts;
}

bool IsGltf(Layout layout) {
  return layout == Layout::kGlb || layout == Layout::kGltf;
}

bool IsUsd(Layout layout) {
  return layout == Layout::kUsdText || layout == Layout::kUsdCrate;
}

// The match is exact and case-sensitive: "PC2", ".pc2" and "usd" all give none.
std::optional<Layout> LayoutOfWord(const std::string& word) {
  struct Named {
    const char* word;
    Layout layout;
  };
  constexpr Named kWords[] = {
      {"pc2", Layout::kPc2},         {"pts", Layout::kPts},       {"mdd", Layout::kMdd},
      {"obj", Layout::kObjSequence}, {"glb", Layout::kGlb},       {"gltf", Layout::kGltf},
      {"usda", Layout::kUsdText},    {"usdc", Layout::kUsdCrate},
  };
  for (const Named& named : kWords) {
    if (word == named.word) return named.layout;
  }
  return std::nullopt;
}

std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a directory: "out.v2/cube" has no extension, while
  // "out.v2/Cube.PC2" gives ".pc2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace pcache
