/*
 * Formats the message for an unmatched layout code and tests file names against lower-case
 * extensions.
 */
#include "LayoutCodec.h"

#include <cstdio>
#include <cstring>

namespace pcformat {

UnknownLayout UnknownLayoutText(int code) {
  UnknownLayout unknown;
  std::snprintf(unknown.text, sizeof unknown.text, "unknown layout code %d", code);
  return unknown;
}

bool HasExtension(const char* name, const char* extension) {
  if (name == nullptr || extension == nullptr) return false;
  const std::size_t length = std::strlen(name);
  const std::size_t wanted = std::strlen(extension);
  // Keeps length - wanted from wrapping: "a" against ".pc2" would give 1 - 4.
  if (length < wanted) return false;
  for (std::size_t i = 0; i < wanted; ++i) {
    char c = name[length - wanted + i];
    // Only the name is folded, so extension must already be lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace pcformat
