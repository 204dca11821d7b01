#include "LoadedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "ByteOrder.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

// One list of the copies that readers hold, behind one lock: readers in
// different threads may load files at the same time, though each reader is
// used by one thread at a time. The lock is taken when a copy is taken or
// released, never while one is read.

namespace {

// Loading reads this much per call: few calls, and the kernel copies each
// into fresh memory faster than one call for a whole large file.
constexpr std::int64_t kLoadChunk = std::int64_t{8} << 20;
constexpr std::size_t kLineSize = 64;

#ifndef _WIN32
// Copies this large come straight from the system, on huge pages where it
// offers them: filling fresh memory costs a page fault per 4 KiB otherwise,
// several times the copy itself. The last part of a huge page stays on small
// pages, so no copy takes more memory than its file.
constexpr std::size_t kMappedSize = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
#endif

}  // namespace

class LoadedFile {
 public:
  LoadedFile* next = nullptr;
  int holders = 0;
  char* name = nullptr;
  FileIdentity identity;
  std::int64_t swapFrom = -1;
  unsigned char* bytes = nullptr;
  std::int64_t size = 0;

  LoadedFile() = default;
  LoadedFile(const LoadedFile&) = delete;
  LoadedFile& operator=(const LoadedFile&) = delete;
  ~LoadedFile() {
    FreeBytes();
    delete[] name;
  }

  bool AllocateBytes(std::int64_t wanted) {
    if (wanted < 0 || static_cast<std::uint64_t>(wanted) >
                          static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
      return false;
    }
    const auto length = static_cast<std::size_t>(wanted);
#ifndef _WIN32
    if (length >= kMappedSize &&
        length <= std::numeric_limits<std::size_t>::max() - 2 * kHugePage) {
      // Mapped with room to start on a huge page; the rest is given back.
      const std::size_t rounded = (length + kPage - 1) / kPage * kPage;
      void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) return false;
      auto* start = static_cast<unsigned char*>(mapped);
      const std::size_t head =
          (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
      if (head > 0) munmap(start, head);
      munmap(start + head + rounded, kHugePage - head);
      bytes = start + head;
      mappedLength = rounded;
#ifdef MADV_HUGEPAGE
      madvise(bytes, rounded, MADV_HUGEPAGE);
#endif
      return true;
    }
#endif
    // On a cache line: some processors copy from the page cache far slower
    // into a destination a few bytes past the source's place in its page
    // (the file is read from its first byte).
    if (length > std::numeric_limits<std::size_t>::max() - kLineSize) return false;
    storage = new (std::nothrow) unsigned char[length + kLineSize];
    if (storage == nullptr) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(storage);
    bytes = storage + (kLineSize - address % kLineSize) % kLineSize;
    return true;
  }

 private:
  void FreeBytes() {
    if (bytes == nullptr) return;
#ifndef _WIN32
    if (mappedLength > 0) {
      munmap(bytes, mappedLength);
      bytes = nullptr;
      return;
    }
#endif
    delete[] storage;
    storage = nullptr;
    bytes = nullptr;
  }

  unsigned char* storage = nullptr;  // what `bytes` lies in, when not mapped
  std::size_t mappedLength = 0;
};

namespace {

struct Registry {
  std::mutex lock;
  LoadedFile* first = nullptr;
};

Registry& Copies() {
  static Registry registry;
  return registry;
}

// Reads the whole file into the copy; a file that shrank meanwhile gives what
// it still holds.
// Values to swap are swapped chunk by chunk, while the chunk is in the
// processor's cache.
bool ReadWhole(ReaderFile& file, LoadedFile& copy, std::int64_t wanted) {
  std::int64_t done = 0;
  while (done < wanted) {
    const std::int64_t want = wanted - done < kLoadChunk ? wanted - done : kLoadChunk;
    const std::int64_t got = file.ReadAt(done, copy.bytes + done, want);
    if (got < 0) return false;
    if (copy.swapFrom >= 0 && done + got > copy.swapFrom) {
      // Chunks begin on whole values past swapFrom, which lies on a value.
      const std::int64_t from = done > copy.swapFrom ? done : copy.swapFrom;
      pcformat::SwapWords(copy.bytes + from, static_cast<std::size_t>((done + got - from) / 4));
    }
    done += got;
    if (got < want) break;
  }
  copy.size = done;
  return true;
}

}  // namespace

LoadedFileHold::Outcome LoadedFileHold::Take(ReaderFile& file, const char* name,
                                             const FileIdentity& identity, std::int64_t swapFrom) {
  Release();
  if (swapFrom < 0) swapFrom = -1;
  Registry& registry = Copies();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (LoadedFile* c = registry.first; c != nullptr; c = c->next) {
      if (c->identity == identity && c->swapFrom == swapFrom && std::strcmp(c->name, name) == 0) {
        ++c->holders;
        copy = c;
        return Outcome::kLoaded;
      }
    }
  }

  // Loaded outside the lock: another reader may load the same file meanwhile,
  // and both copies are then correct, if not shared.
  LoadedFile* made = new (std::nothrow) LoadedFile;
  const std::size_t nameLength = std::strlen(name);
  if (made != nullptr) made->name = new (std::nothrow) char[nameLength + 1];
  if (made == nullptr || made->name == nullptr || !made->AllocateBytes(identity.size)) {
    delete made;
    return Outcome::kOutOfMemory;
  }
  std::memcpy(made->name, name, nameLength + 1);
  made->identity = identity;
  made->swapFrom = swapFrom;
  if (!ReadWhole(file, *made, identity.size)) {
    delete made;
    return Outcome::kReadFailed;
  }
  made->holders = 1;
  std::lock_guard<std::mutex> guard(registry.lock);
  made->next = registry.first;
  registry.first = made;
  copy = made;
  return Outcome::kLoaded;
}

void LoadedFileHold::Release() {
  if (copy == nullptr) return;
  LoadedFile* last = nullptr;
  {
    Registry& registry = Copies();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (--copy->holders == 0) {
      for (LoadedFile** link = &registry.first; *link != nullptr; link = &(*link)->next) {
        if (*link == copy) {
          *link = copy->next;
          break;
        }
      }
      last = copy;
    }
  }
  copy = nullptr;
  delete last;  // outside the lock: giving a large copy back takes a while
}

const unsigned char* LoadedFileHold::Bytes() const {
  return copy != nullptr ? copy->bytes : nullptr;
}

std::int64_t LoadedFileHold::Size() const {
  return copy != nullptr ? copy->size : 0;
}

int LoadedFileHold::CountCopies() {
  Registry& registry = Copies();
  std::lock_guard<std::mutex> guard(registry.lock);
  int count = 0;
  for (const LoadedFile* c = registry.first; c != nullptr; c = c->next) ++count;
  return count;
}
