#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// The memory a reader copies values into when they do not lie in memory
// already (PointCacheCore::PrepareScratch). A reader has one of its own;
// readers that never read at the same time may share one
// (PointCacheCore::ShareScratch), so that a scene of many objects streaming
// their caches holds one scratch, not one per object. What was read into it
// stays valid only until a reader that shares it prepares it again.
class ReadScratch {
 public:
  // Memory is handed out on this alignment (a cache line).
  static constexpr std::uintptr_t kAlignment = 64;

  ReadScratch() = default;
  ReadScratch(const ReadScratch&) = delete;
  ReadScratch& operator=(const ReadScratch&) = delete;

  // At least `bytes` from Start() on: what is held is kept while it is large
  // enough, so the scratch only grows. False, with nothing held, when memory
  // is short.
  bool Reserve(std::size_t bytes) {
    if (bytes <= size) return true;
    Release();
    storage.reset(new (std::nothrow) unsigned char[bytes + kAlignment]);
    if (!storage) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
    start = storage.get() + (kAlignment - address % kAlignment) % kAlignment;
    size = bytes;
    return true;
  }
  void Release() {
    storage.reset();
    start = nullptr;
    size = 0;
  }

  unsigned char* Start() const { return start; }
  std::size_t Size() const { return size; }

 private:
  std::unique_ptr<unsigned char[]> storage;
  unsigned char* start = nullptr;
  std::size_t size = 0;
};
