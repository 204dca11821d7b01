// CString (xsi/CString.h): narrow text in and out, as UTF-8.

#include "xsi/CString.h"

#include <cstdint>
#include <string>

namespace XSI {
namespace {

// Converts between UTF-8 bytes and the wide text inside CString, one code point at a time.
// FromUtf8 feeds DecodeOne into AppendWide; ToUtf8 rebuilds code points, pairing surrogates where
// wchar_t has 16 bits, and hands them to AppendUtf8. Bad input never makes a conversion fail: it
// turns into this character, so malformed text doesn't survive a round trip unchanged.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at `i`, advancing `i`; malformed or
// overlong sequences and surrogates decode as U+FFFD.
char32_t DecodeOne(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // Needs i < s.size(). The lead byte is consumed before any check, so each call advances and the
  // loop in FromUtf8 ends even on garbage.
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    // For the bytes E2 82 AC, cp starts as 2, becomes 0x82 and ends as 0x20AC, which is above the
    // minimum of 0x800.
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is left unread and starts the next call: C3 41 gives U+FFFD
    // and then "A".
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendWide(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xF600, which gives the pair D83D DE00.
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

CString FromUtf8(const std::string& utf8) {
  std::wstring wide;
  // Enough for any input, as a code point never takes more wide units than it had bytes.
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendWide(wide, DecodeOne(utf8, i));
  return CString(std::move(wide));
}

CString::CString(const char* utf8) : text_(FromUtf8(utf8 ? utf8 : "").GetStdWString()) {}

std::string ToUtf8(const CString& text) {
  const std::wstring& wide = text.GetStdWString();
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char32_t>(wide[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      cp &= 0xFFFF;
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
        const char32_t low = static_cast<char32_t>(wide[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Catches surrogates that weren't joined above. With a 32-bit wchar_t no joining takes place,
    // so both halves of a pair are replaced separately.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace XSI
