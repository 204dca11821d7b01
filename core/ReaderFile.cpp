// 64-bit offsets for posix_fadvise on 32-bit targets, as for pread.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "ReaderFile.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

// Lets readers of the same file read through one open descriptor, held in a process-wide list
// guarded by a mutex. A reader either opens the file itself and then offers its descriptor through
// Share, or calls ShareOpen to join an entry already listed without opening anything. From then on
// ReadAt and WillNeed use the shared descriptor in place of the reader's own. Each entry counts
// its holders, and the Close that brings the count to zero unlinks and deletes it.
class SharedDescriptor {
 public:
  SharedDescriptor* next = nullptr;
  // Once the entry is linked, this changes only under the registry's lock.
  int holders = 0;
  char* name = nullptr;
  FileIdentity identity;
  CacheFile file;

  SharedDescriptor() = default;
  SharedDescriptor(const SharedDescriptor&) = delete;
  SharedDescriptor& operator=(const SharedDescriptor&) = delete;
  ~SharedDescriptor() { delete[] name; }
};

namespace {

struct Registry {
  std::mutex lock;
  SharedDescriptor* first = nullptr;
};

Registry& Descriptors() {
  static Registry registry;
  return registry;
}

// Under the registry's lock.
SharedDescriptor* Find(Registry& registry, const char* name, const FileIdentity& identity) {
  for (SharedDescriptor* d = registry.first; d != nullptr; d = d->next) {
    // Both must match: a file replaced under the same name has another identity, so its readers do
    // not join the old entry.
    if (d->identity == identity && std::strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

}  // namespace

bool ReaderFile::OpenForReading(const char* path) {
  Close();
  if (own.OpenForReading(path)) return true;
  error = own.LastError();
  return false;
}

bool ReaderFile::Inspect(CacheFile::Kind& kind, FileIdentity& identity) {
  if (own.Inspect(kind, identity)) return true;
  error = own.LastError();
  return false;
}

void ReaderFile::Share(const char* name, const FileIdentity& identity) {
  if (!own.IsOpen()) return;
  Registry& registry = Descriptors();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (SharedDescriptor* found = Find(registry, name, identity)) {
      ++found->holders;
      shared = found;
    }
  }
  if (shared != nullptr) {
    // The entry found serves the same file, so the reader's own descriptor is now surplus.
    own.Close();
    return;
  }
  // Made outside the lock; should another reader share the same file
  // meanwhile, both descriptors are correct, if not shared.
  auto* made = new (std::nothrow) SharedDescriptor;
  const std::size_t length = std::strlen(name);
  if (made != nullptr) made->name = new (std::nothrow) char[length + 1];
  if (made == nullptr || made->name == nullptr) {
    delete made;
    return;  // keeps its own descriptor, unshared
  }
  std::memcpy(made->name, name, length + 1);
  made->identity = identity;
  // The entry takes over the open descriptor; it is filled in completely before the lock is taken,
  // since other threads can find it once linked.
  made->file.Adopt(own.Release());
  made->holders = 1;
  std::lock_guard<std::mutex> guard(registry.lock);
  made->next = registry.first;
  registry.first = made;
  shared = made;
}

bool ReaderFile::ShareOpen(const char* name, FileIdentity& identity) {
  Close();
  FileIdentity now;
  // Identified afresh on each call, so an entry matches only if the path still leads to the file
  // it was opened on.
  if (!CacheFile::IdentifyPath(name, now)) return false;
  Registry& registry = Descriptors();
  std::lock_guard<std::mutex> guard(registry.lock);
  SharedDescriptor* found = Find(registry, name, now);
  if (found == nullptr) return false;
  ++found->holders;
  shared = found;
  identity = now;
  error = 0;
  return true;
}

std::int64_t ReaderFile::ReadAt(std::int64_t offset, void* destination, std::int64_t count) {
  const int descriptor = shared != nullptr ? shared->file.Descriptor() : own.Descriptor();
  return CacheFile::ReadAtDescriptor(descriptor, offset, destination, count, error);
}

void ReaderFile::WillNeed(std::int64_t offset, std::int64_t length) const {
#if defined(__linux__)
  const int descriptor = shared != nullptr ? shared->file.Descriptor() : own.Descriptor();
  if (descriptor >= 0 && offset >= 0 && length > 0) {
    // The read it starts fills the page cache; the answer changes nothing.
    static_cast<void>(::posix_fadvise(descriptor, static_cast<off_t>(offset),
                                      static_cast<off_t>(length), POSIX_FADV_WILLNEED));
  }
#else
  static_cast<void>(offset);
  static_cast<void>(length);
#endif
}

void ReaderFile::Close() {
  own.Close();
  if (shared == nullptr) return;
  SharedDescriptor* last = nullptr;
  {
    Registry& registry = Descriptors();
    std::lock_guard<std::mutex> guard(registry.lock);
    // Count and unlinking share one lock, so ShareOpen cannot pick up an entry about to be
    // deleted. With two holders, the first Close leaves 1 and the entry stays; the second reaches
    // 0 and removes it.
    if (--shared->holders == 0) {
      // Walks the links rather than the entries, so removing the first needs no special case.
      for (SharedDescriptor** link = &registry.first; *link != nullptr; link = &(*link)->next) {
        if (*link == shared) {
          *link = shared->next;
          break;
        }
      }
      last = shared;
    }
  }
  shared = nullptr;
  delete last;  // closes the descriptor, outside the lock
}

// Counts entries, not holders: three readers sharing one file add 1.
int ReaderFile::CountShared() {
  Registry& registry = Descriptors();
  std::lock_guard<std::mutex> guard(registry.lock);
  int count = 0;
  for (const SharedDescriptor* d = registry.first; d != nullptr; d = d->next) ++count;
  return count;
}
