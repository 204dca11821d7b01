#pragma once

#include <cstdint>

#include "CacheFile.h"
#include "ReaderFile.h"

// Files loaded whole for the "memory" load option. Readers that load the same
// name while it leads to the same unchanged file share one copy, and the copy
// goes with the last reader that holds it: two objects playing one cache hold
// it once. A copy is never written after it is loaded: the values of a layout
// stored in another byte order (MDD) are byte-swapped before it is shared,
// and such a copy is shared only with readers that want it swapped.

class LoadedFile;

// A reader's hold on a loaded copy: empty, or holding one.
class LoadedFileHold {
 public:
  enum class Outcome { kLoaded, kOutOfMemory, kReadFailed };

  LoadedFileHold() = default;
  ~LoadedFileHold() { Release(); }
  LoadedFileHold(const LoadedFileHold&) = delete;
  LoadedFileHold& operator=(const LoadedFileHold&) = delete;

  // Holds the copy of `name` loaded while the file had `identity`, or loads
  // `file` (opened from `name`, identity.size bytes long) as a new copy,
  // whatever was held before being released first. From byte `swapFrom` on
  // (none when negative) the copy's whole 4-byte values are byte-swapped as
  // they are loaded. After kReadFailed, file.LastError() says why.
  Outcome Take(ReaderFile& file, const char* name, const FileIdentity& identity,
               std::int64_t swapFrom);
  void Release();
  void Swap(LoadedFileHold& other) {
    LoadedFile* mine = copy;
    copy = other.copy;
    other.copy = mine;
  }

  // How many copies the process holds, each once however many readers
  // share it.
  static int CountCopies();

  explicit operator bool() const { return copy != nullptr; }
  // The bytes of the file as read, on the alignment of a float: fewer than
  // identity.size when the file shrank while it was read.
  const unsigned char* Bytes() const;
  std::int64_t Size() const;

 private:
  LoadedFile* copy = nullptr;
};
