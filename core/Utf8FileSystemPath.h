#pragma once

// A UTF-8 name as the std::filesystem path and stream opens of pcache and
// standin-host take it. A narrow std::filesystem::path would be read in the
// code page on Windows, so the name is read as UTF-8; and there, a full
// name too long for the plain calls takes the extended "\\?\" form, made
// absolute and normalised first, as the core's own file calls do.

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace utf8_paths {

inline std::filesystem::path FileSystemPath(const std::string& utf8) {
  std::filesystem::path path = std::filesystem::u8path(utf8);
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::wstring text = full.lexically_normal().make_preferred().native();
  // Short, or extended or a server's share already: as it is.
  if (text.size() <= MAX_PATH - 12 || text.rfind(L"\\\\", 0) == 0) return path;
  return std::filesystem::path(L"\\\\?\\" + text);
#else
  return path;
#endif
}

}  // namespace utf8_paths
