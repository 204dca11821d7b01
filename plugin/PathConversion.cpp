#include "PathConversion.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const wchar_t kTakenAsUtf8Note[] =
    L" (the current locale has no form for this name, so it was looked for by its UTF-8 form)";

namespace {

constexpr std::size_t kLongestName = kPathBufferSize - 1;

// At least four upper-case hexadecimal digits, as U+ notation writes them.
std::wstring Hex(std::uint32_t value) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), L"0123456789ABCDEF"[value % 16]);
    value /= 16;
  } while (value != 0 || digits.size() < 4);
  return digits;
}

std::wstring Ordinal(std::size_t position) {
  return std::to_wstring(position + 1);
}

std::wstring TooLong(std::size_t bytes) {
  return L"the name is " + std::to_wstring(bytes) + L" bytes long, longer than the " +
         std::to_wstring(kLongestName) + L" bytes this system takes";
}

void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-8 of the wide text, whatever the locale: wchar_t holds UTF-32 on
// Linux and UTF-16 on Windows, whose surrogate pairs make one character.
// A surrogate without its partner, or a value past U+10FFFF, names no
// character, and no file is looked for under a guess at one.
std::wstring EncodeUtf8(const wchar_t* wide, std::string& out) {
  out.clear();
  for (std::size_t i = 0; wide[i] != L'\0'; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(wide[i]);
    if (sizeof(wchar_t) == 2) c &= 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF && sizeof(wchar_t) == 2) {
      const std::uint32_t low = static_cast<std::uint32_t>(wide[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      return L"the name holds a lone surrogate U+" + Hex(c) + L" as its character " + Ordinal(i) +
             L", which stands for no character";
    }
    if (c > 0x10FFFF) {
      return L"the name holds the value 0x" + Hex(c) + L" as its character " + Ordinal(i) +
             L", past U+10FFFF, the last character there is";
    }
    AppendUtf8(c, out);
  }
  return std::wstring();
}

#ifndef _WIN32
// The current locale's form: false when it has none for some character.
bool EncodeInLocale(const wchar_t* wide, std::string& out) {
  // Measure first: a name that is cut short would open some other file.
  const std::size_t length = std::wcstombs(nullptr, wide, 0);
  if (length == static_cast<std::size_t>(-1)) return false;
  out.assign(length + 1, '\0');
  if (std::wcstombs(&out[0], wide, length + 1) != length) return false;
  out.resize(length);
  return true;
}
#endif

}  // namespace

std::wstring ConvertWidePath(const wchar_t* wide, std::string& path, bool* tookUtf8) {
  path.clear();
  if (tookUtf8 != nullptr) *tookUtf8 = false;
  if (wide == nullptr) return std::wstring();
  // Checked whatever the locale: a C library may give a value that is no
  // character a form of its own.
  std::wstring problem = EncodeUtf8(wide, path);
#ifndef _WIN32
  std::string local;
  if (problem.empty() && EncodeInLocale(wide, local)) {
    path.swap(local);
  } else if (tookUtf8 != nullptr) {
    *tookUtf8 = problem.empty();
  }
#endif
  if (problem.empty() && path.size() > kLongestName) problem = TooLong(path.size());
  if (!problem.empty()) {
    path.clear();
    if (tookUtf8 != nullptr) *tookUtf8 = false;
  }
  return problem;
}

bool ConvertWidePath(const wchar_t* wide, char* buffer, std::size_t bufferSize) {
  if (bufferSize == 0) return false;
  buffer[0] = '\0';
  std::string path;
  if (!ConvertWidePath(wide, path).empty() || path.size() >= bufferSize) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

bool KeptPathConversion::Convert(const wchar_t* wide) {
  const wchar_t* const text = wide != nullptr ? wide : L"";
#ifdef _WIN32
  const char* const locale = "";  // UTF-8 whatever the locale
#else
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  if (locale == nullptr) locale = "";
#endif
  if (converted_ && wide_ == text && locale_ == locale) return problem_.empty();
  problem_ = ConvertWidePath(text, path_, &tookUtf8_);
  wide_ = text;
  locale_ = locale;
  converted_ = true;
  return problem_.empty();
}
