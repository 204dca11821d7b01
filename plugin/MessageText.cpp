/*
 * Builds the wide text that messages are put together from. Quoted escapes control characters by
 * their code, NumberText widens ASCII digits without asking the locale, and WideText decodes
 * through mbrtowc, which follows the current C locale.
 */
#include "MessageText.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "VerdictText.h"

namespace {

// `code` as `prefix` and two hexadecimal digits: "\x1b", "\u0085".
void AppendEscape(std::wstring& text, const wchar_t* prefix, std::uint32_t code) {
  // Only the low eight bits are written, enough for the callers' codes, which end at 0x9F.
  static const wchar_t kHex[] = L"0123456789abcdef";
  text += prefix;
  text += kHex[(code >> 4) & 0xF];
  text += kHex[code & 0xF];
}

}  // namespace

std::wstring Quoted(const std::wstring& text) {
  std::wstring quoted;
  quoted.reserve(text.size() + 2);
  quoted += L'"';
  for (const wchar_t c : text) {
    // Unsigned, so that a wchar_t that is signed compares as its code.
    const auto code = static_cast<std::uint32_t>(c);
    if (c == L'\n') {
      quoted += L"\\n";
    } else if (c == L'\t') {
      quoted += L"\\t";
    } else if (c == L'\r') {
      quoted += L"\\r";
    } else if (code < 0x20 || code == 0x7F) {
      AppendEscape(quoted, L"\\x", code);
    } else if (code >= 0x80 && code <= 0x9F) {
      AppendEscape(quoted, L"\\u00", code);
    } else {
      quoted += c;
    }
  }
  quoted += L'"';
  return quoted;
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
    // A character cut off by the end of the text (-2) counts as unconvertible too.
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      wide += L'?';
      // A failed call can leave the state partway through a character, so the next byte starts
      // afresh. In a UTF-8 locale a trailing E2 82 gives two question marks, one per byte.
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
  // The test goes through unsigned char because a signed char holds bytes from 0x80 up as negative
  // numbers, which would pass as ASCII.
  for (const char c : text)
    wide += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
  return wide;
}
