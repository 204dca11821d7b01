#pragma once

#include <climits>
#include <cstddef>
#include <string>

// Host paths are wide strings; the cache core opens files by narrow names.
//
// On Linux a name is the bytes the system stores, which users' tools write
// in their locale's encoding, UTF-8 on every current system. A path is
// converted with the current C locale where that can encode it, so a scene
// made under another multibyte locale opens the files it always opened;
// where it cannot (the C or POSIX locale of a farm node started without
// LANG, or a character outside the locale), the path is taken as UTF-8.
//
// On Windows the wide string is UTF-16, and the core takes every name as
// UTF-8 and hands the system UTF-16 again, so any name the host holds
// reaches the file; no code page is involved.
#ifdef _WIN32
// 32767 UTF-16 units, the longest name of the extended form, each at most
// 3 bytes of UTF-8 (a surrogate pair, two units, makes 4), and the zero.
constexpr std::size_t kPathBufferSize = 32767 * 3 + 1;
#elif defined(PATH_MAX)
constexpr std::size_t kPathBufferSize = PATH_MAX;  // the terminator included
#else
constexpr std::size_t kPathBufferSize = 4096;
#endif

// Converts the zero-terminated wide string `wide` into `path`: empty, with
// the name in `path`, or why the path has no name here (its own phrase, as
// "the name is 5000 bytes long, longer than the 4095 bytes this system
// takes"), with `path` empty. A null `wide` converts to the empty name.
// `tookUtf8`, when given, tells whether the current locale could not
// encode the name, so that it was taken as UTF-8 (never on Windows, where
// UTF-8 is the only form).
std::wstring ConvertWidePath(const wchar_t* wide, std::string& path, bool* tookUtf8 = nullptr);

// The same into `buffer`, which holds `bufferSize` bytes: false, with
// `buffer` set to the empty string, when the name and its terminator do not
// fit or the path has no name; never writes past the buffer.
bool ConvertWidePath(const wchar_t* wide, char* buffer, std::size_t bufferSize);

// What a name that was taken as UTF-8 adds to the reason it did not open.
extern const wchar_t kTakenAsUtf8Note[];

// A path converted once and kept: an operator is given the same path at
// every evaluation, and converting it costs more than sampling a small mesh.
// It is converted again when the wide text or the character type of the C
// locale (which decides the multibyte form) is not the one it was converted
// under.
class KeptPathConversion {
 public:
  // Whether ConvertWidePath(wide, ...) succeeds; Path() is then its name,
  // and Problem() why not.
  bool Convert(const wchar_t* wide);
  const char* Path() const { return path_.c_str(); }
  const std::wstring& Problem() const { return problem_; }
  bool TookUtf8() const { return tookUtf8_; }

 private:
  std::wstring wide_;
  std::string locale_;
  std::string path_;
  std::wstring problem_;
  bool converted_ = false;  // a conversion was made
  bool tookUtf8_ = false;
};
