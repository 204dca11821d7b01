/*
 * Turns names and paths into message text through one shared loop; the two public functions differ
 * only in their bound and in whether they quote.
 */
#include "QuotedName.h"

#include <cstdio>

#include "Utf8.h"

namespace pcache::gltf {

namespace {

// `most` counts characters of the name, not bytes of output: an escaped byte counts as one yet
// shows as four, so 64 control bytes fill 256 places between the quotes.
std::string Shown(const std::string& text, std::size_t most, bool quoted) {
  std::string out = quoted ? "\"" : "";
  std::size_t characters = 0, i = 0;
  for (; i < text.size() && characters < most; ++characters) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8::SequenceLength(text, i);
    if (quoted && (byte == '"' || byte == '\\')) {
      out += '\\';
      out += char(byte);
      i += 1;
    } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      i += 1;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  if (quoted) out += '"';
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

std::string QuotedName(const std::string& name) {
  return Shown(name, 64, true);
}

std::string ShownPath(const std::string& path) {
  return Shown(path, 256, false);
}

}  // namespace pcache::gltf
