// 64-bit off_t on 32-bit Linux; must come before any system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "CacheFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Keeps every single system call well inside what a 32-bit count can carry.
constexpr std::int64_t kMaxChunk = std::int64_t{1} << 30;

}  // namespace

CacheFile::~CacheFile() {
  Close();
}

bool CacheFile::Fail() {
  error = errno;
  return false;
}

#ifdef _WIN32

bool CacheFile::OpenForReading(const char* path) {
  Close();
  handle = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return handle >= 0 || Fail();
}

bool CacheFile::CreateNew(const char* path) {
  Close();
  handle =
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  return handle >= 0 || Fail();
}

bool CacheFile::OpenForWriting(const char* path) {
  Close();
  handle =
      _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  return handle >= 0 || Fail();
}

std::int64_t CacheFile::RegularFileSize() {
  struct _stat64 info;
  if (_fstat64(handle, &info) != 0) return Fail(), -1;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return info.st_size;
}

std::int64_t CacheFile::ReadAt(std::int64_t offset, void* destination, std::int64_t count) {
  if (_lseeki64(handle, offset, SEEK_SET) < 0) return Fail(), -1;
  auto* out = static_cast<unsigned char*>(destination);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    const int got = _read(handle, out + done, static_cast<unsigned>(want));
    if (got < 0) return Fail(), -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t CacheFile::WriteSome(const void* source, std::size_t count) {
  return _write(handle, source, static_cast<unsigned>(count));
}

bool CacheFile::Sync() {
  return _commit(handle) == 0 || Fail();
}

void CacheFile::SetMode(int) {}

bool CacheFile::Close() {
  if (handle < 0) return true;
  const int result = _close(handle);
  handle = -1;
  return result == 0 || Fail();
}

CacheFile::Kind CacheFile::Inspect(const char* path, int* mode) {
  struct _stat64 info;
  if (_stat64(path, &info) != 0) return Kind::Missing;
  if (mode) *mode = info.st_mode & 0777;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return Kind::Directory;
  if ((info.st_mode & _S_IFMT) == _S_IFREG) return Kind::Regular;
  return Kind::Other;
}

bool CacheFile::IsWritable(const char* path) {
  return _access(path, 2) == 0;
}

int CacheFile::Replace(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

void CacheFile::Remove(const char* path) {
  _unlink(path);
}

int CacheFile::ProcessId() {
  return _getpid();
}

#else  // POSIX

bool CacheFile::OpenForReading(const char* path) {
  Close();
  handle = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return handle >= 0 || Fail();
}

bool CacheFile::CreateNew(const char* path) {
  Close();
  handle = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return handle >= 0 || Fail();
}

bool CacheFile::OpenForWriting(const char* path) {
  Close();
  handle = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return handle >= 0 || Fail();
}

std::int64_t CacheFile::RegularFileSize() {
  struct stat info;
  if (::fstat(handle, &info) != 0) return Fail(), -1;
  if (!S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

std::int64_t CacheFile::ReadAt(std::int64_t offset, void* destination, std::int64_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t got = ::pread(handle, out + done, static_cast<std::size_t>(want),
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(), -1;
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

void CacheFile::SetMode(int mode) {
  ::fchmod(handle, static_cast<mode_t>(mode));
}

bool CacheFile::Close() {
  if (handle < 0) return true;
  // A failed close still releases the descriptor: never retry it.
  const int result = ::close(handle);
  handle = -1;
  return result == 0 || Fail();
}

CacheFile::Kind CacheFile::Inspect(const char* path, int* mode) {
  struct stat info;
  if (::stat(path, &info) != 0) return Kind::Missing;
  if (mode) *mode = static_cast<int>(info.st_mode & 07777);
  if (S_ISDIR(info.st_mode)) return Kind::Directory;
  if (S_ISREG(info.st_mode)) return Kind::Regular;
  return Kind::Other;
}

bool CacheFile::IsWritable(const char* path) {
  return ::access(path, W_OK) == 0;
}

int CacheFile::Replace(const char* from, const char* to) {
  return std::rename(from, to) == 0 ? 0 : errno;
}

void CacheFile::Remove(const char* path) {
  ::unlink(path);
}

int CacheFile::ProcessId() {
  return static_cast<int>(::getpid());
}

#endif

const char* CacheFile::ErrorText(int error) {
  return std::strerror(error);
}

bool CacheFile::WriteAll(const void* source, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(source);
  while (count > 0) {
    const std::size_t want = count < std::size_t{kMaxChunk} ? count : std::size_t{kMaxChunk};
    const std::int64_t put = WriteSome(in, want);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing would loop forever; the disk is full.
      if (put == 0) errno = ENOSPC;
      return Fail();
    }
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}
