#pragma once

// Where the USD readers' bytes come from: a file, read at offsets as they
// are needed, or bytes in memory (a test's, a fuzzer's). Every read names the range it wants; a
// range outside the bytes is refused, never clipped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CacheFile.h"

namespace pcache::usd {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Reads `count` bytes at `offset`. False when they are not all there (the
  // range lies outside, or the file changed under the reader).
  virtual bool Read(std::int64_t offset, void* out, std::size_t count) = 0;
  // Whether [offset, offset + count) lies inside the bytes.
  bool Holds(std::int64_t offset, std::uint64_t count) const {
    return offset >= 0 && offset <= Size() && count <= std::uint64_t(Size() - offset);
  }
};

class MemoryBytes : public ByteSource {
 public:
  // Bytes the caller keeps while they are read.
  MemoryBytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  // Bytes held here.
  explicit MemoryBytes(std::vector<unsigned char> owned)
      : owned_(std::move(owned)), data_(owned_.data()), size_(owned_.size()) {}

  std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }
  bool Read(std::int64_t offset, void* out, std::size_t count) override;

 private:
  std::vector<unsigned char> owned_;
  const unsigned char* data_;
  std::size_t size_;
};

class FileBytes : public ByteSource {
 public:
  // False, with `error` set to the system's words, when the file cannot be
  // opened or is no regular file.
  bool Open(const std::string& path, std::string& error);
  std::int64_t Size() const override { return size_; }
  bool Read(std::int64_t offset, void* out, std::size_t count) override;

 private:
  CacheFile file_;
  std::int64_t size_ = 0;
};

}  // namespace pcache::usd
