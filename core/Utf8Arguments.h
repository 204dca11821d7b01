#pragma once

// The command line and the console of pcache and standin-host in UTF-8, the
// encoding of names inside both programs and the core on every system. On
// Windows the narrow argv holds only what the user's code page can (other
// characters become '?'), so the words come from the wide command line;
// the programs that include this link shell32 there.

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace utf8_arguments {

#ifdef _WIN32
inline std::string FromWide(const wchar_t* wide) {
  // An unpaired surrogate, which no UTF-8 can hold, comes out as U+FFFD.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}
#endif

// The program's words, argv[0] first, in UTF-8.
inline std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> words;
    // The same count as the C runtime split: the same words, whole.
    if (count == argc) {
      for (int i = 0; i < count; ++i) words.push_back(FromWide(wide[i]));
    }
    LocalFree(wide);
    if (count == argc) return words;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

// Text written to a console shows as UTF-8 until the program ends, when
// the console gets its own code page back; a redirected stream takes the
// bytes as they are, on every system.
inline void UseUtf8Console() {
#ifdef _WIN32
  static const UINT previous = GetConsoleOutputCP();
  if (previous == 0 || previous == CP_UTF8) return;  // no console, or UTF-8 already
  if (SetConsoleOutputCP(CP_UTF8)) std::atexit([] { SetConsoleOutputCP(previous); });
#endif
}

}  // namespace utf8_arguments
