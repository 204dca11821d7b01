#pragma once

// Windows only, private to core/: file names as the wide strings the system
// takes, and its error codes as errno values. A narrow name is read in the
// code page of the system's narrow file functions, so a name reaches the same
// file as it would through them.

#ifdef _WIN32

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace windows_files {

inline UINT NarrowCodePage() {
  return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

// A narrow name as a wide one; empty (IsValid false) when it cannot be read.
class WidePath {
 public:
  explicit WidePath(const char* narrow) {
    const int count =
        MultiByteToWideChar(NarrowCodePage(), MB_ERR_INVALID_CHARS, narrow, -1, nullptr, 0);
    if (count <= 0) return;
    text_.reset(new (std::nothrow) wchar_t[static_cast<std::size_t>(count)]);
    if (text_ && MultiByteToWideChar(NarrowCodePage(), MB_ERR_INVALID_CHARS, narrow, -1,
                                     text_.get(), count) != count) {
      text_.reset();
    }
  }
  bool IsValid() const { return text_ != nullptr; }
  const wchar_t* Get() const { return text_.get(); }

 private:
  std::unique_ptr<wchar_t[]> text_;
};

// A wide name for a message, in the narrow code page ('?' for what it lacks).
inline void NarrowForMessage(const wchar_t* wide, char* out, int size) {
  if (size <= 0) return;
  out[0] = '\0';
  const int written = WideCharToMultiByte(NarrowCodePage(), 0, wide, -1, out, size, "?", nullptr);
  if (written <= 0) out[size - 1] = '\0';
}

inline int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

// Every sharing mode: a file we hold never stops another program from
// reading, rewriting, replacing or deleting it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace windows_files

#endif
