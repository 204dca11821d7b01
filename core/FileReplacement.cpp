// 64-bit off_t on 32-bit Linux; must come before any system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cwchar>

#include "WindowsFiles.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// ".zr-" + kRandomLetters + ".tmp": short whatever the target's name, so a
// target whose name is as long as a name can be still gets one.
constexpr int kRandomLetters = 8;
constexpr int kTemporaryNameLength = 4 + kRandomLetters + 4;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Differs between processes, between calls and between instances; the
// exclusive creation, not this, is what rules out a collision.
std::uint64_t NameSeed(const void* instance) {
  static std::atomic<std::uint64_t> calls{0};
#ifdef _WIN32
  const std::uint64_t process = GetCurrentProcessId();
#else
  const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
#endif
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  return Mix(Mix(process ^ (++calls << 32)) ^ now ^ reinterpret_cast<std::uintptr_t>(instance));
}

template <typename Char>
void TemporaryName(std::uint64_t seed, Char* out) {
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuv";
  const char* const kPrefix = ".zr-";
  const char* const kSuffix = ".tmp";
  for (int i = 0; i < 4; ++i) *out++ = static_cast<Char>(kPrefix[i]);
  for (int i = 0; i < kRandomLetters; ++i, seed >>= 5)
    *out++ = static_cast<Char>(kLetters[seed & 31]);
  for (int i = 0; i < 4; ++i) *out++ = static_cast<Char>(kSuffix[i]);
  *out = Char(0);
}

template <typename Char>
std::size_t Length(const Char* text) {
  std::size_t n = 0;
  while (text[n] != Char(0)) ++n;
  return n;
}

// Length of the folder part of `path`, its last separator included; 0 when
// the path names a file in the current folder.
template <typename Char>
std::size_t FolderLength(const Char* path) {
  std::size_t folder = 0;
  for (std::size_t i = 0; path[i] != Char(0); ++i) {
#ifdef _WIN32
    if (path[i] == Char('\\') || path[i] == Char('/') || (i == 1 && path[i] == Char(':'))) {
      folder = i + 1;
    }
#else
    if (path[i] == Char('/')) folder = i + 1;
#endif
  }
  return folder;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
}

void FileReplacement::Reset() {
  error = 0;
  errorText[0] = '\0';
  inPlace = false;
}

void FileReplacement::ResetAll() {
  Reset();
  followedLink = false;
}

// Keeps the first cause: what follows a failure is its consequence.
bool FileReplacement::Fail(int cause, const char* what) {
  if (error != 0) return false;
  error = cause != 0 ? cause : EIO;
  if (what == nullptr) {
    std::snprintf(errorText, sizeof errorText, "%s", CacheFile::ErrorText(error));
  } else {
    std::snprintf(errorText, sizeof errorText, "%s: %s", what, CacheFile::ErrorText(error));
  }
  return false;
}

bool FileReplacement::Refuse(int cause, const char* text) {
  if (error != 0) return false;
  error = cause;
  std::snprintf(errorText, sizeof errorText, "%s", text);
  return false;
}

// The caller names the file it was given; a file reached through links is
// named here, since the caller's name is not the one that refused.
bool FileReplacement::FailFile(int cause) {
  if (!followedLink) return Fail(cause, "cannot write the file");
  if (error != 0) return false;
  char name[kMaxPath];
#ifdef _WIN32
  windows_files::NarrowForMessage(target, name, kMaxPath);
#else
  std::snprintf(name, sizeof name, "%s", target);
#endif
  error = cause != 0 ? cause : EIO;
  std::snprintf(errorText, sizeof errorText, "cannot write \"%s\", where the link leads: %s", name,
                CacheFile::ErrorText(error));
  return false;
}

bool FileReplacement::FailInFolder(int cause) {
  if (error != 0) return false;
  char folder[kMaxPath] = ".";
  const std::size_t length = FolderLength(target);
  if (length > 0) {
#ifdef _WIN32
    wchar_t wide[kMaxPath];
    std::wmemcpy(wide, target, length);
    // "\", "C:" and "C:\" stay whole; other folders lose the trailing separator.
    const bool root = length == 1 || (length <= 3 && target[1] == L':');
    wide[root ? length : length - 1] = L'\0';
    windows_files::NarrowForMessage(wide, folder, kMaxPath);
#else
    std::memcpy(folder, target, length);
    folder[length == 1 ? 1 : length - 1] = '\0';
#endif
  }
  error = cause != 0 ? cause : EIO;
  std::snprintf(errorText, sizeof errorText, "cannot create a file in the folder \"%s\": %s",
                folder, CacheFile::ErrorText(error));
  return false;
}

bool FileReplacement::Write(const void* data, std::size_t size) {
  if (error != 0) return false;
  if (!file.IsOpen()) return Refuse(EBADF, "nothing is being written");
  CacheFile::NoteWrite();
  return file.WriteAll(data, size) || Fail(file.LastError(), nullptr);
}

bool FileReplacement::Commit() {
  if (!file.IsOpen()) {
    Abandon();
    return Refuse(EBADF, "nothing is being written");
  }
  if (error != 0) {
    Abandon();
    return false;
  }
  const bool finished = Finish();
  CacheFile::NoteWrite();  // readers of this process look again at once
  return finished;
}

bool FileReplacement::WriteWhole(const char* path, const void* data, std::size_t size) {
  if (!Begin(path)) return false;
  if (!Write(data, size)) {
    Abandon();
    return false;
  }
  return Commit();
}

#ifdef _WIN32

namespace {

// FILE_RENAME_INFO as Windows 10 reads it: its first member holds flags.
struct RenameInformation {
  DWORD flags;
  HANDLE root;
  DWORD nameLength;
  WCHAR name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
// FileRenameInfoEx of FILE_INFO_BY_HANDLE_CLASS, which older headers lack.
constexpr int kFileRenameInfoEx = 22;

constexpr DWORD kCopyBlock = 1 << 16;

int LastErrno() {
  return windows_files::ErrnoFromWindows(GetLastError());
}

}  // namespace

bool FileReplacement::Begin(const char* path) {
  Abandon();
  ResetAll();
  if (path == nullptr || path[0] == '\0') return Refuse(ENOENT, "no file name");
  const windows_files::WidePath wide(path);
  if (!wide.IsValid()) return Fail(EILSEQ, "the file name cannot be read");
  return Begin(wide.Get());
}

bool FileReplacement::Begin(const wchar_t* path) {
  Abandon();
  ResetAll();
  if (path == nullptr || path[0] == L'\0') return Refuse(ENOENT, "no file name");
  const std::size_t length = Length(path);
  if (length >= static_cast<std::size_t>(kMaxPath))
    return Refuse(ENAMETOOLONG, "the file name is too long");
  std::wmemcpy(target, path, length + 1);
  return Start();
}

bool FileReplacement::Start() {
  CacheFile::NoteWrite();
  // Opening follows links to the file they name.
  const HANDLE probe = CreateFileW(target, FILE_READ_ATTRIBUTES, windows_files::kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD attributes = GetFileAttributesW(target);
  const bool link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    if (cause != ERROR_FILE_NOT_FOUND && cause != ERROR_PATH_NOT_FOUND) {
      return FailFile(windows_files::ErrnoFromWindows(cause));
    }
    // A new file; a link to a missing file would become one in its place.
    if (link) return Fail(ENOENT, "cannot follow the link");
    return CreateTemporary();
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
  if (disk && !GetFileInformationByHandle(probe, &info)) {
    const int cause = LastErrno();
    CloseHandle(probe);
    return FailFile(cause);
  }
  if (disk && link) {
    wchar_t final[kMaxPath];
    const DWORD got = GetFinalPathNameByHandleW(probe, final, kMaxPath, FILE_NAME_NORMALIZED);
    if (got == 0 || got >= static_cast<DWORD>(kMaxPath)) {
      const int cause = got == 0 ? LastErrno() : ENAMETOOLONG;
      CloseHandle(probe);
      return Fail(cause, "cannot follow the link");
    }
    std::wmemcpy(target, final, got + 1);
    followedLink = true;
  }
  CloseHandle(probe);

  if (!disk) return OpenInPlace(false);  // a device or pipe
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Refuse(EISDIR, "is a directory");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return FailFile(EACCES);
  if (info.nNumberOfLinks > 1) return OpenInPlace(false);
  if (CreateTemporary()) return true;
  if (error != EACCES) return false;
  Reset();  // the folder refuses new files; the file itself is writable
  return OpenInPlace(false);
}

bool FileReplacement::CreateTemporary() {
  const std::size_t folder = FolderLength(target);
  if (folder + kTemporaryNameLength >= static_cast<std::size_t>(kMaxPath)) {
    return FailInFolder(ENAMETOOLONG);
  }
  std::wmemcpy(temporary, target, folder);
  DWORD cause = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    TemporaryName(NameSeed(this), temporary + folder);
    const HANDLE created =
        CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE, windows_files::kShareAll, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      const int descriptor =
          _open_osfhandle(reinterpret_cast<std::intptr_t>(created), _O_WRONLY | _O_BINARY);
      if (descriptor < 0) {
        CloseHandle(created);
        DeleteFileW(temporary);
        temporary[0] = L'\0';
        return FailInFolder(EMFILE);
      }
      file.Adopt(descriptor);
      return true;
    }
    cause = GetLastError();
    if (cause != ERROR_FILE_EXISTS && cause != ERROR_ALREADY_EXISTS) break;
  }
  temporary[0] = L'\0';
  return FailInFolder(windows_files::ErrnoFromWindows(cause));
}

bool FileReplacement::OpenInPlace(bool) {
  const HANDLE opened = CreateFileW(target, GENERIC_WRITE, windows_files::kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FailFile(LastErrno());
  // Truncated once open: a disk file from its start, a device as it is.
  if (GetFileType(opened) == FILE_TYPE_DISK && !SetEndOfFile(opened)) {
    const int cause = LastErrno();
    CloseHandle(opened);
    return FailFile(cause);
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(opened);
    return FailFile(EMFILE);
  }
  file.Adopt(descriptor);
  inPlace = true;
  return true;
}

bool FileReplacement::Finish() {
  bool written = inPlace || file.Sync() || Fail(file.LastError(), nullptr);
  written = (file.Close() || Fail(file.LastError(), nullptr)) && written;
  if (inPlace) return written;
  if (written) {
    if (MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      temporary[0] = L'\0';
      return true;
    }
    const DWORD cause = GetLastError();
    if ((cause == ERROR_ACCESS_DENIED || cause == ERROR_SHARING_VIOLATION) &&
        GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
      written = ReplaceHeld();
    } else {
      written = Fail(windows_files::ErrnoFromWindows(cause), "cannot replace the file");
    }
  }
  if (temporary[0] != L'\0') DeleteFileW(temporary);
  temporary[0] = L'\0';
  return written;
}

// The target is open in another program (an operator playing it holds it).
// A rename with POSIX semantics (Windows 10 and later) replaces it all the
// same and keeps the earlier file whole until then; where the system cannot,
// the complete new file is copied over the target in place.
bool FileReplacement::ReplaceHeld() {
  const HANDLE source = CreateFileW(temporary, DELETE | SYNCHRONIZE, windows_files::kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  wchar_t full[kMaxPath];
  const DWORD length = GetFullPathNameW(target, kMaxPath, full, nullptr);
  if (source != INVALID_HANDLE_VALUE && length > 0 && length < static_cast<DWORD>(kMaxPath)) {
    const std::size_t size = sizeof(RenameInformation) + length * sizeof(WCHAR);
    std::unique_ptr<unsigned char[]> storage(new (std::nothrow) unsigned char[size]());
    if (storage) {
      auto* rename = reinterpret_cast<RenameInformation*>(storage.get());
      rename->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
      rename->root = nullptr;
      rename->nameLength = length * sizeof(WCHAR);
      std::wmemcpy(rename->name, full, length);
      if (SetFileInformationByHandle(source,
                                     static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx),
                                     rename, static_cast<DWORD>(size))) {
        CloseHandle(source);
        temporary[0] = L'\0';
        return true;
      }
    }
  }
  if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
  return RewriteInPlace();
}

bool FileReplacement::RewriteInPlace() {
  const HANDLE out = CreateFileW(target, GENERIC_WRITE, windows_files::kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    return Fail(LastErrno(), "cannot replace the file, which another program holds open");
  }
  const HANDLE in = CreateFileW(temporary, GENERIC_READ, windows_files::kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kCopyBlock]);
  if (in == INVALID_HANDLE_VALUE || !block) {
    const int cause = in == INVALID_HANDLE_VALUE ? LastErrno() : ENOMEM;
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    CloseHandle(out);
    return Fail(cause, "cannot replace the file, which another program holds open");
  }
  // From here on the earlier content goes as the new one comes in.
  int cause = 0;
  if (!SetEndOfFile(out)) cause = LastErrno();
  while (cause == 0) {
    DWORD got = 0;
    if (!ReadFile(in, block.get(), kCopyBlock, &got, nullptr)) {
      cause = LastErrno();
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    for (DWORD done = 0; done < got && cause == 0; done += put) {
      if (!WriteFile(out, block.get() + done, got - done, &put, nullptr)) cause = LastErrno();
      if (cause == 0 && put == 0) cause = ENOSPC;
    }
  }
  if (cause == 0 && !FlushFileBuffers(out)) cause = LastErrno();
  CloseHandle(in);
  if (!CloseHandle(out) && cause == 0) cause = LastErrno();
  if (cause == 0) return true;
  error = cause;
  std::snprintf(errorText, sizeof errorText,
                "the file is open in another program, so it was rewritten in place, and that "
                "failed: %s; its earlier content is lost",
                CacheFile::ErrorText(cause));
  return false;
}

void FileReplacement::Abandon() {
  file.Close();
  if (temporary[0] != L'\0') DeleteFileW(temporary);
  temporary[0] = L'\0';
  CacheFile::NoteWrite();
}

#else  // POSIX

namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

}  // namespace

bool FileReplacement::Begin(const char* path) {
  Abandon();
  ResetAll();
  if (path == nullptr || path[0] == '\0') return Refuse(ENOENT, "no file name");
  if (Length(path) >= static_cast<std::size_t>(kMaxPath)) {
    return Refuse(ENAMETOOLONG, "the file name is too long");
  }
  return FollowLinks(path) && Start();
}

// Leaves in `target` the name that the links of `path` finally lead to,
// each relative link read from the folder of the link itself.
bool FileReplacement::FollowLinks(const char* path) {
  std::memcpy(target, path, Length(path) + 1);
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(target, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (hops == kMaxLinks) return Fail(ELOOP, "cannot follow the link");
    char link[kMaxPath];
    const ssize_t got = ::readlink(target, link, sizeof link);
    if (got < 0) return Fail(errno, "cannot follow the link");
    if (got == 0 || got >= static_cast<ssize_t>(sizeof link)) {
      return Fail(ENAMETOOLONG, "cannot follow the link");
    }
    const std::size_t length = static_cast<std::size_t>(got);
    const std::size_t folder = link[0] == '/' ? 0 : FolderLength(target);
    if (folder + length >= static_cast<std::size_t>(kMaxPath)) {
      return Fail(ENAMETOOLONG, "cannot follow the link");
    }
    std::memcpy(target + folder, link, length);
    target[folder + length] = '\0';
    followedLink = true;
  }
}

bool FileReplacement::Start() {
  CacheFile::NoteWrite();
  struct stat info;
  if (::lstat(target, &info) != 0) {
    if (errno != ENOENT) return FailFile(errno);
    return CreateTemporary();  // a new file: its folder decides
  }
  if (S_ISDIR(info.st_mode)) return Refuse(EISDIR, "is a directory");
  if (!S_ISREG(info.st_mode)) return OpenInPlace(S_ISFIFO(info.st_mode));
  // A rename would replace a file that we may not write.
  if (::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
    return FailFile(errno);
  }
  if (info.st_nlink > 1) return OpenInPlace(false);
  if (CreateTemporary()) {
    // The new file takes the place of the old one with its owner where we
    // may give it, and its permissions (set last: a change of owner can
    // clear some of them).
    const int descriptor = file.Descriptor();
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
      if (::fchown(descriptor, info.st_uid, info.st_gid) != 0) {
        (void)!::fchown(descriptor, static_cast<uid_t>(-1), info.st_gid);
      }
    }
    ::fchmod(descriptor, info.st_mode & 07777);
    return true;
  }
  if (error != EACCES && error != EPERM) return false;
  Reset();  // the folder refuses new files; the file itself is writable
  return OpenInPlace(false);
}

bool FileReplacement::CreateTemporary() {
  const std::size_t folder = FolderLength(target);
  if (folder + kTemporaryNameLength >= static_cast<std::size_t>(kMaxPath)) {
    return FailInFolder(ENAMETOOLONG);
  }
  std::memcpy(temporary, target, folder);
  int cause = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameTries && cause == EEXIST; ++attempt) {
    TemporaryName(NameSeed(this), temporary + folder);
    // Exclusive creation never follows a link that someone placed there.
    const int descriptor =
        ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor >= 0) {
      file.Adopt(descriptor);
      return true;
    }
    cause = errno;
  }
  temporary[0] = '\0';
  return FailInFolder(cause);
}

bool FileReplacement::OpenInPlace(bool fifo) {
  // Non-blocking, so that a FIFO without a reader refuses at once; devices
  // and FIFOs ignore the truncation.
  const int descriptor =
      ::open(target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (fifo && errno == ENXIO) return Refuse(ENXIO, "is a FIFO that no program is reading");
    return FailFile(errno);
  }
  // Writes then wait for a slow reader as they would on any file.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  file.Adopt(descriptor);
  inPlace = true;
  return true;
}

bool FileReplacement::Finish() {
  // The data must be on disk before the name leads to it.
  bool written = inPlace || file.Sync() || Fail(file.LastError(), nullptr);
  written = (file.Close() || Fail(file.LastError(), nullptr)) && written;
  if (!inPlace && written && std::rename(temporary, target) != 0) {
    written = Fail(errno, "cannot replace the file");
  }
  if (!inPlace && !written) ::unlink(temporary);
  temporary[0] = '\0';
  return written;
}

void FileReplacement::Abandon() {
  file.Close();
  if (temporary[0] != '\0') ::unlink(temporary);
  temporary[0] = '\0';
  CacheFile::NoteWrite();
}

#endif
