#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

// Whether `name` is longer than a core buffer of `bufferSize` bytes (its
// terminator included) holds; if so `text` says so, with the length and the
// limit, as both the reader and the writer refuse such a name.
inline bool FileNameTooLong(const char* name, int bufferSize, char* text, std::size_t textSize) {
  const std::size_t length = std::strlen(name);
  if (length < static_cast<std::size_t>(bufferSize)) return false;
  std::snprintf(text, textSize,
                "the file name is %lu bytes long, longer than the %d bytes this system takes",
                static_cast<unsigned long>(length), bufferSize - 1);
  return true;
}
