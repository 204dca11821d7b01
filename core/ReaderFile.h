#pragma once

#include <cstdint>

#include "CacheFile.h"

// The reader's open file: a descriptor of its own, or one that every reader
// streaming the same unchanged file shares. Readers that stream one file
// hold one descriptor between them, however many they are, so that a scene
// of thousands of objects playing one cache leaves the process its
// descriptors. Sharing follows the rule of the loaded copies (LoadedFile.h):
// the same name, while it leads to the same unchanged file; a reader that
// finds the file replaced or changed opens it anew, on a descriptor of its
// own, which readers that come after it share.
//
// Reads are positioned (pread), so readers on any threads may share a
// descriptor; the list of shared ones is behind one lock, taken when a
// reader shares or lets go, never while it reads. Each hold keeps its own
// last error.

class SharedDescriptor;

class ReaderFile {
 public:
  ReaderFile() = default;
  ~ReaderFile() { Close(); }
  ReaderFile(const ReaderFile&) = delete;
  ReaderFile& operator=(const ReaderFile&) = delete;

  // A descriptor of its own (see CacheFile::OpenForReading).
  bool OpenForReading(const char* path);
  // Of the descriptor of its own, as CacheFile::Inspect.
  bool Inspect(CacheFile::Kind& kind, FileIdentity& identity);
  // Makes the descriptor of its own the shared one for `name` while it
  // leads to the file of `identity`, or, when another reader already shares
  // one for it, closes its own and takes that one.
  void Share(const char* name, const FileIdentity& identity);
  // When no descriptor of its own could be opened (none is free): takes the
  // one shared for `name`, if the name still leads to that file, and gives
  // its identity. False when none is shared for it.
  bool ShareOpen(const char* name, FileIdentity& identity);

  bool IsOpen() const { return own.IsOpen() || shared != nullptr; }
  // Positioned, as CacheFile::ReadAt.
  std::int64_t ReadAt(std::int64_t offset, void* destination, std::int64_t count);
  // Asks the system to start reading `length` bytes from `offset` into its
  // page cache, without waiting for them: a hint, so it reports nothing.
  // Linux only; elsewhere it does nothing.
  void WillNeed(std::int64_t offset, std::int64_t length) const;
  void Close();
  int LastError() const { return error; }

  // How many descriptors the process's readers share, each once.
  static int CountShared();

 private:
  CacheFile own;
  SharedDescriptor* shared = nullptr;
  int error = 0;
};
