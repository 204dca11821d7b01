// 64-bit off_t on 32-bit Linux; must come before any system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "CacheFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cstdint>

#include "WindowsFiles.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// Keeps every single system call well inside what a 32-bit count can carry.
constexpr std::int64_t kMaxChunk = std::int64_t{1} << 30;

}  // namespace

// A failed close goes unreported here, so a writer that must know calls Close() itself first.
CacheFile::~CacheFile() {
  Close();
}

// Must run straight after the failing call, before anything else can overwrite errno. It returns
// false so that callers can end with `succeeded || Fail()`.
bool CacheFile::Fail() {
  error = errno;
  return false;
}

// Closes whatever was held before, so the descriptor passed in must not be the one already held.
// The error is cleared after that Close(), which may have set it.
void CacheFile::Adopt(int descriptor) {
  Close();
  handle = descriptor;
  error = 0;
  written = 0;
}

#ifdef _WIN32

namespace {

// Joins the two 32-bit halves of a FILETIME, which counts 100 ns steps: high 1 and low 5 give
// 4294967301.
std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

// Device, file number and both fractions stay 0, since the ticks already hold the parts of a
// second. Inspect and IdentifyPath both fill through here, so their results for one file compare
// equal.
void FillIdentity(std::int64_t size, const FILETIME& written, const FILETIME& created,
                  FileIdentity& identity) {
  identity = FileIdentity();
  identity.size = size;
  identity.modified = Ticks(written);
  identity.changed = Ticks(created);
}

}  // namespace

bool CacheFile::OpenForReading(const char* path) {
  Close();
  const windows_files::WidePath wide(path);
  if (!wide.IsValid()) {
    errno = wide.Error();
    return Fail();
  }
  // The C library's own open would not share deletion, and a cache that an
  // operator plays must never stop its re-recording.
  const HANDLE file = CreateFileW(wide.Get(), GENERIC_READ, windows_files::kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = windows_files::ErrnoFromWindows(GetLastError());
    return Fail();
  }
  // On success the descriptor owns the Windows handle, and closing the descriptor closes both. On
  // failure the handle still belongs to this function, hence the CloseHandle below.
  handle = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  written = 0;
  if (handle < 0) {
    CloseHandle(file);
    return Fail();
  }
  return true;
}

std::int64_t CacheFile::ReadAtDescriptor(int descriptor, std::int64_t offset, void* destination,
                                         std::int64_t count, int& error) {
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (file == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(destination);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    // The offset goes with the call, as pread's does: readers on other
    // threads that share the handle never move each other's place.
    OVERLAPPED at = {};
    // Split into two 32-bit halves: position 5368709120 (5 GiB) becomes OffsetHigh 1 and Offset
    // 1073741824.
    const auto position = static_cast<std::uint64_t>(offset + done);
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(file, out + done, static_cast<DWORD>(want), &got, &at)) {
      const DWORD cause = GetLastError();
      // With an explicit offset, a read that starts at or past the end fails with this code
      // instead of returning 0 bytes. It is the normal end of the file, so the count so far is
      // returned.
      if (cause == ERROR_HANDLE_EOF) break;
      error = windows_files::ErrnoFromWindows(cause);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// _write takes a 32-bit count and returns an int. WriteAll never passes more than kMaxChunk, which
// fits both.
std::int64_t CacheFile::WriteSome(const void* source, std::size_t count) {
  return _write(handle, source, static_cast<unsigned>(count));
}

bool CacheFile::Sync() {
  return _commit(handle) == 0 || Fail();
}

bool CacheFile::Close() {
  if (handle < 0) return true;
  const int result = _close(handle);
  handle = -1;
  return result == 0 || Fail();
}

bool CacheFile::Inspect(Kind& kind, FileIdentity& identity) {
  // The kind comes from the C library, which tells devices and pipes from
  // files; the times from the handle.
  struct _stat64 status;
  if (_fstat64(handle, &status) != 0) return Fail();
  const int type = status.st_mode & _S_IFMT;
  kind = type == _S_IFREG ? Kind::kRegular : type == _S_IFDIR ? Kind::kDirectory : Kind::kOther;
  identity = FileIdentity();
  // Directories, pipes and devices succeed with a default identity, whose size is -1.
  if (kind != Kind::kRegular) return true;
  BY_HANDLE_FILE_INFORMATION info;
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
    errno = windows_files::ErrnoFromWindows(GetLastError());
    return Fail();
  }
  const std::int64_t size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  FillIdentity(size, info.ftLastWriteTime, info.ftCreationTime, identity);
  return true;
}

bool CacheFile::IdentifyPath(const char* path, FileIdentity& identity, int& error) {
  const windows_files::WidePath wide(path);
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!wide.IsValid()) {
    error = EINVAL;
    return false;
  }
  if (!GetFileAttributesExW(wide.Get(), GetFileExInfoStandard, &info)) {
    error = windows_files::ErrnoFromWindows(GetLastError());
    return false;
  }
  const std::int64_t size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  FillIdentity(size, info.ftLastWriteTime, info.ftCreationTime, identity);
  return true;
}

#else  // POSIX

namespace {

// Assigns every field, so the caller's identity needs no reset first. The status change time is
// kept because a program can set the modification time back after a rewrite, but not this one.
void FillIdentity(const struct stat& info, FileIdentity& identity) {
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  identity.modifiedFraction = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  identity.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec);
  identity.changedFraction = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
}

}  // namespace

bool CacheFile::OpenForReading(const char* path) {
  Close();
  // O_NONBLOCK makes opening a FIFO with no writer return at once instead of hanging. O_CLOEXEC
  // keeps the descriptor out of programs that the host starts.
  handle = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  written = 0;
  return handle >= 0 || Fail();
}

std::int64_t CacheFile::ReadAtDescriptor(int descriptor, std::int64_t offset, void* destination,
                                         std::int64_t count, int& error) {
  auto* out = static_cast<unsigned char*>(destination);
  std::int64_t done = 0;
  while (done < count) {
    // A count of 2.5 GiB is read as 1, 1 and 0.5 GiB. A short read only advances `done`, and the
    // loop asks again for the rest.
    const std::int64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t got = ::pread(descriptor, out + done, static_cast<std::size_t>(want),
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      // Interrupted before any byte arrived: `done` has not moved, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      error = errno;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t CacheFile::WriteSome(const void* source, std::size_t count) {
  return ::write(handle, source, count);
}

bool CacheFile::Sync() {
  return ::fsync(handle) == 0 || Fail();
}

bool CacheFile::Close() {
  if (handle < 0) return true;
  // A failed close still releases the descriptor: never retry it.
  const int result = ::close(handle);
  // Forgotten whatever the result, so that the destructor cannot close a number the system may
  // since have given to another file.
  handle = -1;
  return result == 0 || Fail();
}

bool CacheFile::Inspect(Kind& kind, FileIdentity& identity) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return Fail();
  kind = S_ISREG(info.st_mode)   ? Kind::kRegular
         : S_ISDIR(info.st_mode) ? Kind::kDirectory
                                 : Kind::kOther;
  FillIdentity(info, identity);
  return true;
}

bool CacheFile::IdentifyPath(const char* path, FileIdentity& identity, int& error) {
  struct stat info;
  // stat follows symbolic links, so the identity is that of the file an open of the same path
  // would reach.
  if (::stat(path, &info) != 0) {
    error = errno;
    return false;
  }
  FillIdentity(info, identity);
  return true;
}

#endif

bool CacheFile::IdentifyPath(const char* path, FileIdentity& identity) {
  int error = 0;
  return IdentifyPath(path, identity, error);
}

// LastError() changes only when the read fails; a short count at the end of the file leaves it
// alone.
std::int64_t CacheFile::ReadAt(std::int64_t offset, void* destination, std::int64_t count) {
  return ReadAtDescriptor(handle, offset, destination, count, error);
}

// LastError() explains a -1 only when the look itself failed; for a directory or a pipe it keeps
// its earlier value.
std::int64_t CacheFile::RegularFileSize() {
  Kind kind;
  FileIdentity identity;
  if (!Inspect(kind, identity)) return -1;
  return kind == Kind::kRegular ? identity.size : -1;
}

namespace {

std::atomic<std::uint64_t> writesOfThisProcess{0};

}  // namespace

// Calling it on both sides of a change matters: if the count goes to 5 before a write and 6 after,
// a stamp taken midway holds 5 and no longer matches. Relaxed order suffices for counting but
// publishes no other data between threads.
void CacheFile::NoteWrite() {
  writesOfThisProcess.fetch_add(1, std::memory_order_relaxed);
}

// Take the stamp before looking at the file. Taken afterwards, it could cover a change that the
// look missed.
FileLookStamp CacheFile::LookStamp() {
  FileLookStamp stamp;
  stamp.writes = writesOfThisProcess.load(std::memory_order_relaxed);
#ifdef _WIN32
  stamp.tick = static_cast<std::int64_t>(GetTickCount64());
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // Nanoseconds here, milliseconds on Windows: ticks are for comparing with each other, not for
  // measuring time.
  stamp.tick = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
  return stamp;
}

// The C library may reuse the text's storage at a later call, so copy it if it must last.
const char* CacheFile::ErrorText(int error) {
  return std::strerror(error);
}

namespace {

#ifdef _WIN32
// Windows raises no signal for a pipe whose reader went away.
class PipeSignalHeld {
 public:
  // Does nothing, so that WriteAll reads the same on both systems.
  void Raised() {}
};
#else
// Keeps SIGPIPE from this process while the thread writes: a host's own
// disposition of it stays whatever the host set. A SIGPIPE that the write
// raised is taken before the mask is restored; one that was pending before
// is left for the host.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // Asked before the signal is blocked, to tell a SIGPIPE that was already waiting from one that
    // our write raises.
    pendingBefore_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~PipeSignalHeld() {
    // The calls below may change errno, and WriteAll's caller should still find the cause of the
    // write's failure there.
    const int cause = errno;
    if (held_ && raised_ && !pendingBefore_) {
      const struct timespec none = {0, 0};
      // The zero timeout takes a waiting SIGPIPE without blocking; if there is none, the call
      // fails with EAGAIN and the loop ends.
      while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    // Must follow the wait above, since unblocking with our SIGPIPE still pending would deliver
    // it. The saved mask is put back whole, so a host that had blocked the signal keeps it
    // blocked.
    if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = cause;
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  void Raised() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool pendingBefore_ = false;
  bool held_ = false;
  bool raised_ = false;
};
#endif

}  // namespace

// A count of 0 succeeds without a system call. After a failure, part of the source may already be
// in the file, and BytesWritten() includes that part.
bool CacheFile::WriteAll(const void* source, std::size_t count) {
  // Lives for the whole loop, so the mask is changed once per call, not once per chunk.
  PipeSignalHeld held;
  const auto* in = static_cast<const unsigned char*>(source);
  while (count > 0) {
    const std::size_t want = count < std::size_t{kMaxChunk} ? count : std::size_t{kMaxChunk};
    const std::int64_t put = WriteSome(in, want);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Only EPIPE comes with a SIGPIPE, so only then does the destructor have one to take.
      if (put < 0 && errno == EPIPE) held.Raised();
      // A write that takes nothing would loop forever; the disk is full.
      if (put == 0) errno = ENOSPC;
      return Fail();
    }
    in += put;
    written += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}
