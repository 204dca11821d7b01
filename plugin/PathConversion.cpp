#include "PathConversion.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#endif

bool ConvertWidePath(const wchar_t* wide, char* buffer, std::size_t bufferSize) {
  if (bufferSize == 0) return false;
  buffer[0] = '\0';
  if (wide == nullptr) return true;
#ifdef _WIN32
  // The core takes UTF-8 names on Windows.
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0 || static_cast<std::size_t>(length) > bufferSize) return false;
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, buffer,
                          static_cast<int>(bufferSize), nullptr, nullptr) != length) {
    buffer[0] = '\0';
    return false;
  }
  return true;
#else

  // Measure first: a name that is cut short would open some other file.
  const std::size_t length = std::wcstombs(nullptr, wide, 0);
  if (length == static_cast<std::size_t>(-1) || length >= bufferSize) return false;

  // The whole form fits, so this call also writes the terminator.
  if (std::wcstombs(buffer, wide, bufferSize) != length) {
    buffer[0] = '\0';
    return false;
  }
  return true;
#endif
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
