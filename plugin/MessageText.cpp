#include "MessageText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

std::wstring NumberText(double value) {
  if (std::isnan(value)) return L"nan";
  if (std::isinf(value)) return value > 0 ? L"inf" : L"-inf";
  // 17 significant digits give every double back; fewer do for most. Whole
  // digits below 1e15 are all written, so that 10 reads "10", not "1e+01".
  const double magnitude = std::fabs(value);
  int digits = 1;
  if (magnitude >= 1.0 && magnitude < 1e15) digits = static_cast<int>(std::log10(magnitude)) + 1;
  char text[40];
  for (; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return WideText(text);
}

std::wstring WideText(const char* text) {
  std::wstring wide;
  if (text == nullptr) return wide;
  std::mbstate_t state{};
  const char* at = text;
  const char* const end = text + std::strlen(text);
  while (at < end) {
    wchar_t c = 0;
    const std::size_t used = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      wide += L'?';
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    wide += c;
    at += used;
  }
  return wide;
}
