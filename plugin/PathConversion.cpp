#include "PathConversion.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

bool ConvertWidePath(const wchar_t* wide, char* buffer, std::size_t bufferSize) {
  if (bufferSize == 0) return false;
  buffer[0] = '\0';
  if (wide == nullptr) return true;

  // Measure first: a name that is cut short would open some other file.
  const std::size_t length = std::wcstombs(nullptr, wide, 0);
  if (length == static_cast<std::size_t>(-1) || length >= bufferSize) return false;

  // The whole form fits, so this call also writes the terminator.
  if (std::wcstombs(buffer, wide, bufferSize) != length) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool KeptPathConversion::Convert(const wchar_t* wide) {
  const wchar_t* const text = wide != nullptr ? wide : L"";
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  if (locale == nullptr) locale = "";
  if (converted_ && wide_ == text && locale_ == locale) return fits_;
  fits_ = ConvertWidePath(text, path_);
  wide_ = text;
  locale_ = locale;
  converted_ = true;
  return fits_;
}
