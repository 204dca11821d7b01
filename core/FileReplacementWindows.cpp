// FileReplacement's system calls on Windows (FileReplacementSystem.h).
//
// A temporary file is held open without sharing deletion while it is
// written, which marks it as in use: a sweep takes a temporary file (or a
// batch's folder) for a dead writer's only when it can open it with no
// sharing at all, which no other open handle allows.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

#include "FileReplacement.h"
#include "FileReplacementSystem.h"
#include "WindowsFiles.h"

namespace replacement_system {

namespace {

// FILE_RENAME_INFO as the system reads it: for FileRenameInfo the first
// byte says whether to replace, for FileRenameInfoEx the first member holds
// flags; both read 1 as "replace".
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

int LastErrno() {
  return windows_files::ErrnoFromWindows(GetLastError());
}

HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

std::size_t Length(const wchar_t* text) {
  return std::wcslen(text);
}

// A name of up to kMaxPath units on the heap: 64 KiB each, too much for a
// thread's stack. Get() is null when memory is short.
class NameBuffer {
 public:
  NameBuffer() : text_(new (std::nothrow) wchar_t[kMaxPath]) {}
  wchar_t* Get() const { return text_.get(); }

 private:
  std::unique_ptr<wchar_t[]> text_;
};

// Renames the open file `handle` to `target`, replacing it: by the plain
// rule, or with `flags` of the newer one.
bool RenameByHandle(HANDLE handle, const wchar_t* target, int kind, DWORD flags) {
  const NameBuffer buffer;
  wchar_t* const full = buffer.Get();
  if (full == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const DWORD length = GetFullPathNameW(target, kMaxPath, full, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(kMaxPath)) {
    if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  const std::size_t size = sizeof(RenameInformation) + length * sizeof(WCHAR);
  std::unique_ptr<unsigned char[]> storage(new (std::nothrow) unsigned char[size]());
  if (!storage) return false;
  auto* rename = reinterpret_cast<RenameInformation*>(storage.get());
  rename->flags = flags;
  rename->root = nullptr;
  rename->nameLength = length * sizeof(WCHAR);
  std::wmemcpy(rename->name, full, length);
  return SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kind), rename,
                                    static_cast<DWORD>(size)) != 0;
}

bool DeleteByHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Opens `name` with no sharing at all: only when nobody else holds it.
HANDLE OpenAlone(const wchar_t* name, bool folder) {
  return CreateFileW(name, DELETE | (folder ? FILE_LIST_DIRECTORY : 0), 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Calls `each` with every entry of the folder `pattern` (a folder followed
// by "*") that has the shape of a temporary.
template <typename Each>
void EachTemporary(const wchar_t* pattern, Each each) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTemporaryName(found.cFileName) &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      each(found);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// `folder` (with its separator, or empty) + `name`, in `out`; false when
// too long.
bool Join(const wchar_t* folder, std::size_t length, const wchar_t* name, wchar_t* out) {
  const std::size_t nameLength = Length(name);
  if (length + nameLength + 1 >= static_cast<std::size_t>(kMaxPath)) return false;
  std::wmemcpy(out, folder, length);
  std::wmemcpy(out + length, name, nameLength + 1);
  return true;
}

void RemoveIfDead(const wchar_t* name, bool folder) {
  const HANDLE alone = OpenAlone(name, folder);
  if (alone == INVALID_HANDLE_VALUE) return;  // in use, or not ours to remove
  if (!folder) {
    DeleteByHandle(alone);
    CloseHandle(alone);
    return;
  }
  // A dead batch's folder: listed once no handle of ours holds it, its
  // temporaries removed first. Nobody else opens it: its batch is gone.
  CloseHandle(alone);
  const NameBuffer patternBuffer;
  const NameBuffer innerBuffer;
  wchar_t* const pattern = patternBuffer.Get();
  wchar_t* const inner = innerBuffer.Get();
  const std::size_t length = Length(name);
  if (pattern == nullptr || inner == nullptr || length + 3 >= static_cast<std::size_t>(kMaxPath)) {
    return;
  }
  std::wmemcpy(pattern, name, length);
  std::wmemcpy(pattern + length, L"\\*", 3);
  EachTemporary(pattern, [&](const WIN32_FIND_DATAW& found) {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !Join(pattern, length + 1, found.cFileName, inner)) {
      return;
    }
    const HANDLE file = OpenAlone(inner, false);
    if (file == INVALID_HANDLE_VALUE) return;
    DeleteByHandle(file);
    CloseHandle(file);
  });
  RemoveDirectoryW(name);
}

}  // namespace

int NativePath(const char* path, wchar_t* out) {
  const windows_files::WidePath wide(path);
  if (!wide.IsValid()) return wide.Error();
  const std::size_t length = Length(wide.Get());
  if (length >= static_cast<std::size_t>(kMaxPath)) return ENAMETOOLONG;
  std::wmemcpy(out, wide.Get(), length + 1);
  return 0;
}

void NarrowName(const wchar_t* name, char* out, std::size_t size) {
  windows_files::NarrowForMessage(name, out, static_cast<int>(size));
}

std::size_t FolderLength(const wchar_t* path) {
  std::size_t folder = 0;
  for (std::size_t i = 0; path[i] != L'\0'; ++i) {
    if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) folder = i + 1;
  }
  return folder;
}

void FolderName(const wchar_t* path, char* out, std::size_t size) {
  const std::size_t length = FolderLength(path);
  if (length == 0) {
    std::snprintf(out, size, ".");
    return;
  }
  const NameBuffer buffer;
  wchar_t* const wide = buffer.Get();
  if (wide == nullptr) {
    std::snprintf(out, size, "?");
    return;
  }
  std::wmemcpy(wide, path, length);
  // "\", "C:" and "C:\" stay whole; other folders lose the trailing separator.
  const bool root = length == 1 || (length <= 3 && path[1] == L':');
  wide[root ? length : length - 1] = L'\0';
  NarrowName(wide, out, size);
}

int Inspect(const wchar_t* path, wchar_t* resolved, Facts& facts) {
  facts = Facts();
  std::wmemcpy(resolved, path, Length(path) + 1);
  // Opening follows links to the file they name.
  const HANDLE probe = CreateFileW(path, FILE_READ_ATTRIBUTES, windows_files::kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD attributes = GetFileAttributesW(path);
  facts.viaLink =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    if (cause != ERROR_FILE_NOT_FOUND && cause != ERROR_PATH_NOT_FOUND) {
      return windows_files::ErrnoFromWindows(cause);
    }
    // A new file; a link to a missing file would become one in its place.
    return facts.viaLink ? ENOENT : 0;
  }
  if (GetFileType(probe) != FILE_TYPE_DISK) {
    CloseHandle(probe);
    facts.kind = Facts::Kind::kDevice;  // a device or pipe
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(probe, &info)) {
    const int cause = LastErrno();
    CloseHandle(probe);
    return cause;
  }
  if (facts.viaLink) {
    const DWORD got = GetFinalPathNameByHandleW(probe, resolved, kMaxPath, FILE_NAME_NORMALIZED);
    if (got == 0 || got >= static_cast<DWORD>(kMaxPath)) {
      const int cause = got == 0 ? LastErrno() : ENAMETOOLONG;
      CloseHandle(probe);
      return cause;
    }
  }
  CloseHandle(probe);
  facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Facts::Kind::kFolder
                                                                       : Facts::Kind::kFile;
  facts.names = info.nNumberOfLinks;
  facts.device = info.dwVolumeSerialNumber;
  facts.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) facts.notWritable = EACCES;
  return 0;
}

int CreateTemporary(const wchar_t* name, int& descriptor) {
  // Held without sharing deletion: what marks it as in use. Deletion and
  // the final rename go through this handle.
  const HANDLE created = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    return cause == ERROR_FILE_EXISTS || cause == ERROR_ALREADY_EXISTS
               ? EEXIST
               : windows_files::ErrnoFromWindows(cause);
  }
  descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(created), _O_BINARY);
  if (descriptor < 0) {
    DeleteByHandle(created);
    CloseHandle(created);
    return EMFILE;
  }
  return 0;
}

int OpenInPlace(const wchar_t* given, const wchar_t* resolved, const Facts& facts,
                int& descriptor) {
  const bool file = facts.kind == Facts::Kind::kFile;
  const HANDLE opened =
      CreateFileW(file || given == nullptr ? resolved : given, GENERIC_WRITE,
                  windows_files::kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastErrno();
  int cause = 0;
  if (file) {
    // Never empty another file than the one looked at.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(opened, &info)) {
      cause = LastErrno();
    } else if (info.dwVolumeSerialNumber != facts.device ||
               ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) !=
                   facts.file) {
      cause = EAGAIN;
    } else if (!SetEndOfFile(opened)) {
      cause = LastErrno();
    }
  }
  if (cause == 0) {
    descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_BINARY);
    if (descriptor >= 0) return 0;
    cause = EMFILE;
  }
  CloseHandle(opened);
  return cause;
}

void SetFinalAttributes(int, const Facts&) {
  // The new file takes its folder's permissions, as any new file there.
}

int MoveOver(int descriptor, const wchar_t* temporary, const wchar_t* target, Refusal& refusal) {
  refusal = Refusal::kNone;
  HANDLE handle = descriptor >= 0 ? HandleOf(descriptor) : INVALID_HANDLE_VALUE;
  DWORD cause = 0;
  if (handle != INVALID_HANDLE_VALUE) {
    // Renamed through the handle that marks it, so that no sweep can take it
    // between its closing and its move.
    if (RenameByHandle(handle, target, FileRenameInfo, kRenameReplaceIfExists)) return 0;
    cause = GetLastError();
  } else {
    if (MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    cause = GetLastError();
  }
  const bool held = (cause == ERROR_ACCESS_DENIED || cause == ERROR_SHARING_VIOLATION) &&
                    GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
  if (!held) return windows_files::ErrnoFromWindows(cause);
  // Another program holds the target open. A rename with POSIX semantics
  // (Windows 10 and later) replaces it all the same and keeps the earlier
  // file whole until then.
  HANDLE reopened = INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE) {
    reopened = CreateFileW(temporary, DELETE | SYNCHRONIZE, windows_files::kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle = reopened;
  }
  const bool moved = handle != INVALID_HANDLE_VALUE &&
                     RenameByHandle(handle, target, kFileRenameInfoEx,
                                    kRenameReplaceIfExists | kRenamePosixSemantics);
  if (reopened != INVALID_HANDLE_VALUE) CloseHandle(reopened);
  if (moved) return 0;
  refusal = Refusal::kHeldOpen;
  return EACCES;
}

void RemoveTemporary(int descriptor, const wchar_t* temporary) {
  if (descriptor >= 0 && DeleteByHandle(HandleOf(descriptor))) return;  // gone at its closing
  DeleteFileW(temporary);
}

int OpenTemporary(const wchar_t* name, int& descriptor) {
  const HANDLE opened = CreateFileW(name, GENERIC_READ, windows_files::kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastErrno();
  descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_RDONLY | _O_BINARY);
  if (descriptor >= 0) return 0;
  CloseHandle(opened);
  return EMFILE;
}

int ReopenTemporary(const wchar_t* name, int& descriptor) {
  // As it was made, without sharing deletion, and with the right to delete
  // it should the write be abandoned.
  const HANDLE opened = CreateFileW(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastErrno();
  LARGE_INTEGER none = {};
  if (!SetFilePointerEx(opened, none, nullptr, FILE_END)) {
    const int cause = LastErrno();
    CloseHandle(opened);
    return cause;
  }
  descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_BINARY);
  if (descriptor >= 0) return 0;
  CloseHandle(opened);
  return EMFILE;
}

void Sweep(const wchar_t* path, std::size_t length) {
  const NameBuffer patternBuffer;
  const NameBuffer nameBuffer;
  wchar_t* const pattern = patternBuffer.Get();
  wchar_t* const name = nameBuffer.Get();
  if (pattern == nullptr || name == nullptr || length + 2 >= static_cast<std::size_t>(kMaxPath)) {
    return;
  }
  std::wmemcpy(pattern, path, length);
  std::wmemcpy(pattern + length, L"*", 2);
  EachTemporary(pattern, [&](const WIN32_FIND_DATAW& found) {
    if (!Join(path, length, found.cFileName, name)) return;
    RemoveIfDead(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  });
}

int CreateStagingFolder(const wchar_t* name, std::intptr_t& handle) {
  if (!CreateDirectoryW(name, nullptr)) {
    const DWORD cause = GetLastError();
    return cause == ERROR_ALREADY_EXISTS ? EEXIST : windows_files::ErrnoFromWindows(cause);
  }
  // Held without sharing deletion: its mark, which still lets others list
  // it. A sweep that took the empty folder between its making and this has
  // removed it, or holds it now.
  const HANDLE opened = CreateFileW(name, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_SHARING_VIOLATION) return EEXIST;
    RemoveDirectoryW(name);
    return windows_files::ErrnoFromWindows(cause);
  }
  handle = reinterpret_cast<std::intptr_t>(opened);
  return 0;
}

void RemoveStagingFolder(std::intptr_t handle, const wchar_t* name) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  RemoveDirectoryW(name);
}

std::uint64_t ProcessNumber() {
  return GetCurrentProcessId();
}

}  // namespace replacement_system

bool FileReplacement::Begin(const wchar_t* path) {
  Abandon();
  Reset();
  batch = nullptr;
  if (path == nullptr) return Refuse(ENOENT, "no file name");
  if (path[0] == L'\0') return StartNative(path);
  const windows_files::WidePath extended(path);
  if (!extended.IsValid()) {
    return extended.Error() == ENAMETOOLONG
               ? RefuseNameTooLong()
               : Fail(extended.Error(), "the file name cannot be read");
  }
  return StartNative(extended.Get());
}
