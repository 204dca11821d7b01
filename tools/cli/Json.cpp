#include "Json.h"

#include <cmath>
#include <cstdio>

#include "Cli.h"
#include "Utf8.h"

namespace pcache {

std::string JsonNumber(double value) {
  return std::isfinite(value) ? FormatNumber(value) : "null";
}

// A file name need not be UTF-8; a byte that is not goes out as U+FFFD, so
// the text stays JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = utf8::SequenceLength(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

}  // namespace pcache
