#include "PathConversion.h"

#include <cstdlib>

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
