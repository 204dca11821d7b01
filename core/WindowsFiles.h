#pragma once

// Windows only, private to core/: file names as the wide strings the system
// takes, and its error codes as errno values. Inside the core a name is
// UTF-8 on Windows as on every other system: whatever the host or the
// command line held reaches the system whole, whatever the user's code page.

#ifdef _WIN32

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace windows_files {

// The longest name the system's wide calls take, terminator included, in
// UTF-16 units (the extended form's own limit).
constexpr int kMaxWidePath = 32767;

// Past this many units a full name takes the extended "\\?\" form: the
// plain form stops at 260 (MAX_PATH), and a new folder's name at 12 fewer,
// room for a short 8.3 name of a file inside it.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// A UTF-8 name as a wide one the system opens. A name whose full form is
// too long for the plain calls becomes its extended form: made absolute and
// normalised first, as the system would, since the extended form turns that
// off (so "/" separators and "." and ".." parts keep working). Error() is 0,
// or EILSEQ for a name that is no UTF-8, ENAMETOOLONG past the system's
// limit, ENOMEM.
class WidePath {
 public:
  explicit WidePath(const char* utf8) {
    if (utf8 == nullptr) {
      error_ = ENOENT;
      return;
    }
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (count <= 0) {
      error_ = GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? EILSEQ : EINVAL;
      return;
    }
    if (count > kMaxWidePath) {
      error_ = ENAMETOOLONG;
      return;
    }
    std::unique_ptr<wchar_t[]> given(new (std::nothrow) wchar_t[static_cast<std::size_t>(count)]);
    if (!given ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, given.get(), count) != count) {
      error_ = given ? EILSEQ : ENOMEM;
      return;
    }
    error_ = Extend(given);
    if (error_ == 0) text_ = std::move(given);
  }
  // A wide name the same way: its extended form when it is too long.
  explicit WidePath(const wchar_t* wide) {
    if (wide == nullptr) {
      error_ = ENOENT;
      return;
    }
    const std::size_t count = std::wcslen(wide) + 1;
    if (count > static_cast<std::size_t>(kMaxWidePath)) {
      error_ = ENAMETOOLONG;
      return;
    }
    std::unique_ptr<wchar_t[]> given(new (std::nothrow) wchar_t[count]);
    if (!given) {
      error_ = ENOMEM;
      return;
    }
    std::wmemcpy(given.get(), wide, count);
    error_ = Extend(given);
    if (error_ == 0) text_ = std::move(given);
  }
  bool IsValid() const { return text_ != nullptr; }
  int Error() const { return error_; }
  const wchar_t* Get() const { return text_.get(); }

 private:
  // `name` in its extended form when its full form is too long for the
  // plain calls; left as it is otherwise, so that a short name (a device's
  // "NUL" among them) means what it always meant.
  static int Extend(std::unique_ptr<wchar_t[]>& name) {
    const wchar_t* text = name.get();
    // Already extended ("\\?\") or a device's namespace ("\\.\").
    if (text[0] == L'\\' && text[1] == L'\\' && (text[2] == L'?' || text[2] == L'.') &&
        text[3] == L'\\') {
      return 0;
    }
    const DWORD needed = GetFullPathNameW(text, 0, nullptr, nullptr);
    if (needed == 0) return 0;  // the plain call says what is wrong with it
    if (needed - 1 <= kPlainPathLimit) return 0;
    std::unique_ptr<wchar_t[]> full(new (std::nothrow) wchar_t[needed]);
    if (!full) return ENOMEM;
    const DWORD length = GetFullPathNameW(text, needed, full.get(), nullptr);
    if (length == 0 || length >= needed) return ENAMETOOLONG;
    // "\\server\share\..." becomes "\\?\UNC\server\share\...".
    const bool unc = length > 2 && full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t skipped = unc ? 1 : 0;  // the UNC form keeps one of the two backslashes
    const std::size_t total = prefixLength + length - skipped;
    if (total + 1 > static_cast<std::size_t>(kMaxWidePath)) return ENAMETOOLONG;
    std::unique_ptr<wchar_t[]> extended(new (std::nothrow) wchar_t[total + 1]);
    if (!extended) return ENOMEM;
    std::wmemcpy(extended.get(), prefix, prefixLength);
    std::wmemcpy(extended.get() + prefixLength, full.get() + skipped, length - skipped + 1);
    name = std::move(extended);
    return 0;
  }

  std::unique_ptr<wchar_t[]> text_;
  int error_ = 0;
};

// A wide name for a message, in UTF-8, without the extended form's prefix
// that the user never typed. One too long for `out` is cut at a character's
// boundary and ends in "...".
inline void NarrowForMessage(const wchar_t* wide, char* out, int size) {
  if (size <= 0) return;
  out[0] = '\0';
  if (wide == nullptr) return;
  if (std::wcsncmp(wide, L"\\\\?\\UNC\\", 8) == 0) {
    if (size < 3) return;
    out[0] = out[1] = '\\';
    NarrowForMessage(wide + 8, out + 2, size - 2);
    return;
  }
  if (std::wcsncmp(wide, L"\\\\?\\", 4) == 0) wide += 4;
  // An unpaired surrogate comes out as U+FFFD.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  if (needed <= size) {
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
    return;
  }
  std::unique_ptr<char[]> whole(new (std::nothrow) char[static_cast<std::size_t>(needed)]);
  if (!whole ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, whole.get(), needed, nullptr, nullptr) != needed) {
    return;
  }
  constexpr int kEllipsis = 3;
  if (size <= kEllipsis) return;
  int kept = size - 1 - kEllipsis;
  // Never part of a character: back over its continuation bytes.
  while (kept > 0 && (static_cast<unsigned char>(whole[kept]) & 0xC0) == 0x80) --kept;
  std::memcpy(out, whole.get(), static_cast<std::size_t>(kept));
  std::memcpy(out + kept, "...", kEllipsis + 1);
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
