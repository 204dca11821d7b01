// FileReplacement's system calls on POSIX systems (FileReplacementSystem.h).

// 64-bit off_t on 32-bit Linux; must come before any system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileReplacementSystem.h"

namespace replacement_system {

namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Copy(const char* from, char* to) {
  std::memcpy(to, from, std::strlen(from) + 1);
}

// The folder part of `path` as a name that opens it.
void OpenableFolder(const char* path, std::size_t length, char* out) {
  if (length == 0) {
    Copy(".", out);
    return;
  }
  std::memcpy(out, path, length);
  out[length] = '\0';
}

// Where the links of `path` lead, each relative link read from the folder
// of the link itself. Used only where the system has just followed the same
// links itself, and so has applied its protections to them.
int WalkLinks(const char* path, char* out) {
  Copy(path, out);
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (hops == kMaxLinks) return ELOOP;
    char link[kMaxPath];
    const ssize_t got = ::readlink(out, link, sizeof link);
    if (got < 0) return errno;
    if (got == 0 || got >= static_cast<ssize_t>(sizeof link)) return ENAMETOOLONG;
    const std::size_t length = static_cast<std::size_t>(got);
    const std::size_t folder = link[0] == '/' ? 0 : FolderLength(out);
    if (folder + length >= static_cast<std::size_t>(kMaxPath)) return ENAMETOOLONG;
    std::memcpy(out + folder, link, length);
    out[folder + length] = '\0';
  }
}

// The name the system gives an open file: absolute, links resolved. False
// where it cannot tell (no /proc) or the file has no name in a folder.
bool NameOf(int descriptor, char* out) {
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t got = ::readlink(link, out, kMaxPath);
  if (got <= 0 || got >= kMaxPath || out[0] != '/') return false;
  out[got] = '\0';
  return true;
}

// Whether the system's link protection refuses `link` (whose facts are
// `info`): a link in a sticky folder that everyone may write, owned neither
// by the caller nor by the folder's owner.
bool Protected(const char* link, const struct stat& info) {
  char folder[kMaxPath];
  OpenableFolder(link, FolderLength(link), folder);
  struct stat place;
  if (::stat(folder, &place) != 0) return false;
  return (place.st_mode & S_ISVTX) != 0 && (place.st_mode & S_IWOTH) != 0 &&
         info.st_uid != ::geteuid() && info.st_uid != place.st_uid;
}

void Describe(const struct stat& info, const char* name, Facts& facts) {
  facts.kind = S_ISREG(info.st_mode)    ? Facts::Kind::kFile
               : S_ISDIR(info.st_mode)  ? Facts::Kind::kFolder
               : S_ISFIFO(info.st_mode) ? Facts::Kind::kFifo
                                        : Facts::Kind::kDevice;
  facts.names = static_cast<std::uint64_t>(info.st_nlink);
  facts.device = static_cast<std::uint64_t>(info.st_dev);
  facts.file = static_cast<std::uint64_t>(info.st_ino);
  facts.owner = static_cast<unsigned>(info.st_uid);
  facts.group = static_cast<unsigned>(info.st_gid);
  facts.mode = static_cast<unsigned>(info.st_mode & 07777);
  if (facts.kind == Facts::Kind::kFile && ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
    facts.notWritable = errno;
  }
}

// The permissions a plain writer's new file gets: 0666 less the umask, read
// where the system tells it without changing it.
unsigned NewFileMode() {
  unsigned mask = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (!known && std::fgets(line, sizeof line, status) != nullptr) {
      known = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
  }
  if (!known) {
    // Asking changes it for a moment; the tightest mask meanwhile only makes
    // files that other threads create then more private.
    const mode_t old = ::umask(077);
    ::umask(old);
    mask = static_cast<unsigned>(old);
  }
  return 0666u & ~mask;
}

// Takes the mark of a temporary (or a batch's folder) just made as `name`,
// open as `descriptor`. A sweep may have found it between its making and
// this: then it is the sweep's to remove, and false asks for another name.
bool Mark(int descriptor, const char* name) {
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  // Where the file system keeps no locks the mark is missing, and no sweep
  // can take the file for a dead writer's either.
  struct stat opened, named;
  return ::fstat(descriptor, &opened) == 0 && ::lstat(name, &named) == 0 && SameFile(opened, named);
}

// Removes the temporaries of a dead batch's folder, open as `folder`. An
// entry removed while a folder is read never hides another from the reading.
void EmptyStagingFolder(int folder) {
  const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    struct stat info;
    if (IsTemporaryName(entry->d_name) &&
        ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlinkat(folder, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

// Removes the temporary `name` of the folder open as `folder` when no live
// writer holds its mark.
void RemoveIfDead(int folder, const char* name) {
  struct stat named;
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  const bool staging = S_ISDIR(named.st_mode);
  if (!staging && !S_ISREG(named.st_mode)) return;
  const int descriptor = ::openat(
      folder, name,
      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (staging ? O_DIRECTORY : 0));
  if (descriptor < 0) return;  // another user's: not ours to judge
  struct stat opened, again;
  if (::fstat(descriptor, &opened) == 0 && SameFile(opened, named) &&
      ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, opened)) {
    if (staging) {
      EmptyStagingFolder(descriptor);
      ::unlinkat(folder, name, AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name, 0);
    }
  }
  ::close(descriptor);
}

}  // namespace

int NativePath(const char* path, char* out) {
  const std::size_t length = std::strlen(path);
  if (length >= static_cast<std::size_t>(kMaxPath)) return ENAMETOOLONG;
  std::memcpy(out, path, length + 1);
  return 0;
}

void NarrowName(const char* name, char* out, std::size_t size) {
  std::snprintf(out, size, "%s", name);
}

std::size_t FolderLength(const char* path) {
  std::size_t folder = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/') folder = i + 1;
  }
  return folder;
}

void FolderName(const char* path, char* out, std::size_t size) {
  const std::size_t length = FolderLength(path);
  if (length == 0) {
    std::snprintf(out, size, ".");
    return;
  }
  // "/" stays whole; other folders lose the trailing separator.
  const int shown = static_cast<int>(length == 1 ? 1 : length - 1);
  std::snprintf(out, size, "%.*s", shown, path);
}

int Inspect(const char* path, char* resolved, Facts& facts) {
  facts = Facts();
  struct stat info;
  if (::lstat(path, &info) != 0) {
    if (errno != ENOENT) return errno;
    Copy(path, resolved);
    return 0;  // a new file
  }
  if (!S_ISLNK(info.st_mode)) {
    Copy(path, resolved);
    Describe(info, resolved, facts);
    return 0;
  }
  // A link: the system follows it, and refuses what its protections refuse.
  facts.viaLink = true;
  const int descriptor = ::open(path, O_PATH | O_CLOEXEC);
  if (descriptor < 0) {
    const int cause = errno;
    if (cause != ENOENT) {
      facts.protectedLink = cause == EACCES && Protected(path, info);
      return cause;
    }
    // A link to a name where nothing is yet: the new file goes there.
    const int walked = WalkLinks(path, resolved);
    if (walked != 0) return walked;
    struct stat now;
    return ::lstat(resolved, &now) != 0 && errno == ENOENT ? 0 : EAGAIN;
  }
  struct stat opened;
  int cause = ::fstat(descriptor, &opened) == 0 ? 0 : errno;
  const bool named = cause == 0 && NameOf(descriptor, resolved);
  ::close(descriptor);
  if (cause != 0) return cause;
  if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
    // Replaced in its own folder, by the name that leads to it.
    if (!named) cause = WalkLinks(path, resolved);
    struct stat now;
    if (cause == 0 && (::lstat(resolved, &now) != 0 || !SameFile(now, opened))) cause = EAGAIN;
    if (cause != 0) return cause;
  } else if (!named) {
    Copy(path, resolved);  // a pipe or socket without a name: written through the link
  }
  Describe(opened, resolved, facts);
  facts.viaLink = true;
  return 0;
}

int CreateTemporary(const char* name, int& descriptor) {
  // Exclusive creation never follows a link that someone placed there.
  const int created =
      ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (created < 0) return errno;
  if (!Mark(created, name)) {
    ::close(created);
    return EEXIST;
  }
  descriptor = created;
  return 0;
}

int OpenInPlace(const char* given, const char* resolved, const Facts& facts, int& descriptor) {
  const bool file = facts.kind == Facts::Kind::kFile;
  // A device or FIFO reached through a link may have no name of its own.
  const bool throughLink = !file && facts.viaLink && given != nullptr;
  // Non-blocking, so that a FIFO without a reader refuses at once.
  const int opened =
      ::open(throughLink ? given : resolved,
             O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (throughLink ? 0 : O_NOFOLLOW));
  if (opened < 0) return errno;
  struct stat info;
  int cause = ::fstat(opened, &info) == 0 ? 0 : errno;
  // Never empty another file than the one looked at, nor a file where a
  // device was.
  if (cause == 0 && S_ISREG(info.st_mode) != file) cause = EAGAIN;
  if (cause == 0 && file &&
      (static_cast<std::uint64_t>(info.st_dev) != facts.device ||
       static_cast<std::uint64_t>(info.st_ino) != facts.file)) {
    cause = EAGAIN;
  }
  if (cause == 0 && file && ::ftruncate(opened, 0) != 0) cause = errno;
  if (cause != 0) {
    ::close(opened);
    return cause;
  }
  // Writes then wait for a slow reader as they would on any file.
  const int flags = ::fcntl(opened, F_GETFL);
  if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  descriptor = opened;
  return 0;
}

void SetFinalAttributes(int descriptor, const Facts& facts) {
  if (facts.kind != Facts::Kind::kFile) {
    ::fchmod(descriptor, static_cast<mode_t>(NewFileMode()));
    return;
  }
  // The owner where we may give it, then the permissions: a change of owner
  // can clear some of them.
  if (facts.owner != ::geteuid() || facts.group != ::getegid()) {
    if (::fchown(descriptor, facts.owner, facts.group) != 0) {
      (void)!::fchown(descriptor, static_cast<uid_t>(-1), facts.group);
    }
  }
  ::fchmod(descriptor, static_cast<mode_t>(facts.mode));
}

int MoveOver(int, const char* temporary, const char* target, Refusal& refusal) {
  refusal = Refusal::kNone;
  if (std::rename(temporary, target) == 0) return 0;
  const int cause = errno;
  if (cause == EPERM) refusal = Refusal::kOwnersOnly;
  if (cause == EBUSY) refusal = Refusal::kMounted;
  return cause;
}

void RemoveTemporary(int, const char* temporary) {
  ::unlink(temporary);
}

int OpenTemporary(const char* name, int& descriptor) {
  descriptor = ::open(name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  return descriptor >= 0 ? 0 : errno;
}

int ReopenTemporary(const char* name, int& descriptor) {
  descriptor = ::open(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  return descriptor >= 0 ? 0 : errno;
}

void Sweep(const char* path, std::size_t length) {
  char name[kMaxPath];
  OpenableFolder(path, length, name);
  const int folder = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    ::close(folder);
    return;
  }
  // An entry removed while a folder is read never hides another.
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTemporaryName(entry->d_name)) RemoveIfDead(folder, entry->d_name);
  }
  ::closedir(entries);
  ::close(folder);
}

int CreateStagingFolder(const char* name, std::intptr_t& handle) {
  if (::mkdir(name, 0700) != 0) return errno;
  const int opened = ::open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) {
    const int cause = errno;
    if (cause == ENOENT) return EEXIST;  // a sweep took it for a dead batch's
    ::rmdir(name);
    return cause;
  }
  if (!Mark(opened, name)) {
    ::close(opened);
    return EEXIST;
  }
  handle = opened;
  return 0;
}

void RemoveStagingFolder(std::intptr_t handle, const char* name) {
  ::rmdir(name);
  ::close(static_cast<int>(handle));
}

std::uint64_t ProcessNumber() {
  return static_cast<std::uint64_t>(::getpid());
}

}  // namespace replacement_system
