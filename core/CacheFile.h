#pragma once

#include <cstddef>
#include <cstdint>

// An owned file handle with positioned reads and whole writes: the little
// the cache code needs from the system, with 64-bit offsets on every target
// and no buffering of its own (the caller reads and writes in blocks).
// Failures set LastError() to an errno value; nothing throws.

// What tells one state of a file from another: which file it is (POSIX:
// device and inode), its size and its times (POSIX: modification and status
// change with nanoseconds; Windows: last write and creation).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t size = -1;
  std::int64_t modified = 0;
  std::int64_t modifiedFraction = 0;
  std::int64_t changed = 0;
  std::int64_t changedFraction = 0;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && file == other.file && size == other.size &&
           modified == other.modified && modifiedFraction == other.modifiedFraction &&
           changed == other.changed && changedFraction == other.changedFraction;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// When a reader last looked at a file's identity: this process's count of
// file writes and the tick of a coarse clock (a few milliseconds). Between two
// equal stamps this process wrote no file, and another program's change shows
// at the next tick at latest, which is also about as fine as file times tell.
struct FileLookStamp {
  // The coarse clocks tick every 4 ms on Linux and about 16 ms on Windows.
  static constexpr int kLongestTickMilliseconds = 16;

  std::uint64_t writes = 0;
  std::int64_t tick = -1;

  bool operator==(const FileLookStamp& other) const {
    return writes == other.writes && tick == other.tick;
  }
};

class CacheFile {
 public:
  CacheFile() = default;
  ~CacheFile();
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;

  // Opens for reading without blocking on a FIFO or device. On Windows the
  // file stays free for others to rewrite, replace or delete meanwhile.
  bool OpenForReading(const char* path);
  // Takes over a descriptor opened elsewhere (the C library's, on Windows).
  void Adopt(int descriptor);
  // Gives up the descriptor without closing it, for another owner to adopt.
  int Release() {
    const int released = handle;
    handle = -1;
    return released;
  }

  bool IsOpen() const { return handle >= 0; }
  int Descriptor() const { return handle; }
  // What is open, its size (in identity.size) and its identity, from one
  // look at the open file: a reader that reopens a file at every evaluation
  // pays for each look. False, with LastError() set, when it cannot be looked at.
  enum class Kind { kRegular, kDirectory, kOther };
  bool Inspect(Kind& kind, FileIdentity& identity);
  // Size of an open regular file, -1 when it is not one or cannot be measured.
  std::int64_t RegularFileSize();
  // Reads up to count bytes at offset; fewer only at the end of the file.
  // Returns the number read, or -1 on an error.
  std::int64_t ReadAt(std::int64_t offset, void* destination, std::int64_t count);
  // The same on any descriptor, the error (an errno value) into `error`: a
  // positioned read that moves no shared file position, so that threads may
  // read one descriptor at once.
  static std::int64_t ReadAtDescriptor(int descriptor, std::int64_t offset, void* destination,
                                       std::int64_t count, int& error);
  // Writes all of `source`. A reader of a pipe or FIFO that went away is an
  // error (EPIPE) like any other, never SIGPIPE: the signal is kept from
  // this process for the write, and the process's own handling of it is
  // left as it was.
  bool WriteAll(const void* source, std::size_t count);
  // The bytes written since the descriptor was opened or adopted.
  std::int64_t BytesWritten() const { return written; }
  // Makes what was written durable before the file is moved into place.
  bool Sync();
  // Returns false when the system reported an error for the last writes.
  bool Close();
  int LastError() const { return error; }

  // The identity of the file `path` names now, as Inspect tells it of an
  // open file. On Windows a name tells no file number, so neither holds one
  // there.
  static bool IdentifyPath(const char* path, FileIdentity& identity);
  // The same, with why not (an errno value: ENOENT for nothing there, ELOOP
  // for a loop of symbolic links, ...) in `error` when it is false.
  static bool IdentifyPath(const char* path, FileIdentity& identity, int& error);
  // Looking at a name costs a system call, a few microseconds; the stamp
  // costs a counter and a clock read, so readers look again only when it moved.
  static FileLookStamp LookStamp();
  // Every writer of this process calls it before and after it changes a file.
  static void NoteWrite();
  // Text for an errno value, as the C library gives it.
  static const char* ErrorText(int error);

 private:
  bool Fail();
  // One system write of at most count bytes: the number written, or -1.
  std::int64_t WriteSome(const void* source, std::size_t count);

  int handle = -1;
  int error = 0;
  std::int64_t written = 0;
};
