#pragma once

#include <cstddef>

// Host paths are wide strings; the cache core opens files by narrow names in
// the multibyte encoding of the current C locale, held in 500-byte buffers.
constexpr std::size_t kPathBufferSize = 500;

// Converts the zero-terminated wide string `wide` into `buffer`, which holds
// `bufferSize` bytes. Returns false, with `buffer` set to the empty string,
// when the converted text and its terminator do not fit or a character has no
// multibyte form; never writes past the buffer. A null `wide` converts to the
// empty string.
bool ConvertWidePath(const wchar_t* wide, char* buffer, std::size_t bufferSize);

// The usual form: straight into a path buffer of the standard size.
inline bool ConvertWidePath(const wchar_t* wide, char (&buffer)[kPathBufferSize]) {
  return ConvertWidePath(wide, buffer, kPathBufferSize);
}
