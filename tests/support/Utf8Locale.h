#pragma once

#include <clocale>

namespace zrtest {

// Paths beyond ASCII in UTF-8 while it lives, where the C library has it;
// the C locale again after.
struct Utf8Locale {
  Utf8Locale() {
#ifndef _WIN32
    std::setlocale(LC_ALL, "C.UTF-8");
#endif
  }
  ~Utf8Locale() {
    std::setlocale(LC_ALL, "C");
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
};

}  // namespace zrtest
