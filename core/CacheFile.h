#pragma once

#include <cstddef>
#include <cstdint>

// An owned file handle with positioned reads and whole writes: the little
// the cache code needs from the system, with 64-bit offsets on every target
// and no buffering of its own (the caller reads and writes in blocks).
// Failures set LastError() to an errno value; nothing throws.
class CacheFile {
 public:
  enum class Kind { Missing, Regular, Directory, Other };

  CacheFile() = default;
  ~CacheFile();
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;

  // Opens for reading without blocking on a FIFO or device.
  bool OpenForReading(const char* path);
  // Creates a new file; fails with EEXIST when the path is taken.
  bool CreateNew(const char* path);
  // Opens an existing file, device or FIFO for writing, truncating a file.
  bool OpenForWriting(const char* path);

  bool IsOpen() const { return handle >= 0; }
  // Size of an open regular file, -1 when it is not one or cannot be measured.
  std::int64_t RegularFileSize();
  // Reads up to count bytes at offset; fewer only at the end of the file.
  // Returns the number read, or -1 on an error.
  std::int64_t ReadAt(std::int64_t offset, void* destination, std::int64_t count);
  bool WriteAll(const void* source, std::size_t count);
  // Makes what was written durable before the file is moved into place.
  bool Sync();
  // Gives the file the permission bits of the file it will replace.
  void SetMode(int mode);
  // Returns false when the system reported an error for the last writes.
  bool Close();
  int LastError() const { return error; }

  // What is at path; mode receives the permission bits of a regular file.
  static Kind Inspect(const char* path, int* mode);
  static bool IsWritable(const char* path);
  // Moves from over to, replacing it; on failure returns the errno value.
  static int Replace(const char* from, const char* to);
  static void Remove(const char* path);
  static int ProcessId();
  // Text for an errno value, as the C library gives it.
  static const char* ErrorText(int error);

 private:
  bool Fail();
  // One system write of at most count bytes: the number written, or -1.
  std::int64_t WriteSome(const void* source, std::size_t count);

  int handle = -1;
  int error = 0;
};
