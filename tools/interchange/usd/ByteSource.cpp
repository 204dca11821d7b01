/*
 * Serves byte ranges from memory or from an open file, checking each range with Holds before it is
 * touched.
 */
#include "ByteSource.h"

#include <cstdint>
#include <cstring>

namespace pcache::usd {

bool MemoryBytes::Read(std::int64_t offset, void* out, std::size_t count) {
  if (!Holds(offset, count)) return false;
  // An empty range may come with null pointers, which memcpy does not allow.
  if (count > 0) std::memcpy(out, data_ + offset, count);
  return true;
}

bool FileBytes::Open(const std::string& path, std::string& error) {
  if (!file_.OpenForReading(path.c_str())) {
    error = CacheFile::ErrorText(file_.LastError());
    return false;
  }
  size_ = file_.RegularFileSize();
  if (size_ < 0) {
    error = "not a regular file";
    return false;
  }
  return true;
}

bool FileBytes::Read(std::int64_t offset, void* out, std::size_t count) {
  if (!Holds(offset, count)) return false;
  // A short read counts as a failure too.
  return file_.ReadAt(offset, out, static_cast<std::int64_t>(count)) ==
         static_cast<std::int64_t>(count);
}

}  // namespace pcache::usd
