/*
 * Builds message text as wide strings, putting '?' for whatever does not convert instead of
 * failing, so that the rest of a message still gets through.
 */
#include "MessageText.h"

#include <cstring>
#include <cwchar>

#include "VerdictText.h"

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

std::wstring NumberText(double value) {
  return WideFromAscii(ShortestNumber(value));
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
      // After a failed conversion the state is unspecified, so it starts afresh and one byte is
      // skipped: an invalid byte between a and b gives a?b.
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    wide += c;
    at += used;
  }
  return wide;
}

std::wstring WideFromAscii(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text)
    wide += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
  return wide;
}
