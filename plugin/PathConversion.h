#pragma once

#include <cstddef>
#include <string>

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

// A path converted once and kept: an operator is given the same path at
// every evaluation, and converting it costs more than sampling a small mesh.
// It is converted again when the wide text or the character type of the C
// locale (which decides the multibyte form) is not the one it was converted
// under.
class KeptPathConversion {
 public:
  // What ConvertWidePath(wide, ...) gives; Path() is then its buffer.
  bool Convert(const wchar_t* wide);
  const char* Path() const { return path_; }

 private:
  std::wstring wide_;
  std::string locale_;
  char path_[kPathBufferSize] = {};
  bool converted_ = false;  // a conversion was made
  bool fits_ = false;       // and it succeeded
};
