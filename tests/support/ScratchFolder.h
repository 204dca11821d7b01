#pragma once

// The one scratch folder of the tests and fuzz targets: a fresh folder below
// the system's temporary folder (TMPDIR) for each user of it, removed with
// all it holds. Devices, FIFOs and read-only folders that a test needs are
// made in here, never taken from the system. Nothing here needs GoogleTest:
// what cannot be done is thrown (std::runtime_error), which fails a test and
// stops a fuzz target, rather than letting either work elsewhere.

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace zrtest {

class Scratch {
 public:
  // The folder is named "zr-ROLE-" and a random part.
  explicit Scratch(const std::string& role = "test");
  // Removes the folder, first giving back any permission a test took away.
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes `bytes` to the file `name` in the folder; returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  // Empties the folder, giving back any permission taken away inside it, so
  // that the next user starts from the same state.
  void Clear() const;
  // Lets every user into the folder, for a program run as another user.
  void OpenToAll() const;
  // A FIFO named `name` in the folder; its path, or empty where none can be
  // made.
  std::string MakeFifo(const std::string& name) const;
  // A device like the system's full disk, named `name` in the folder: every
  // write to it fails for want of space. Its path, or empty where it cannot
  // be made (only root may make a device).
  std::string MakeFullDevice(const std::string& name) const;
  // The number of entries in the folder.
  std::size_t Entries() const;

 private:
  std::string dir_;
};

// The whole content of a file, written with the standard library alone, apart
// from the code under test.
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// Overwrites bytes inside an existing file and keeps the file itself, as an
// application that edits a cache in place would.
void PatchFile(const std::string& path, std::int64_t offset, const Bytes& bytes);
// Cuts a file to `size` bytes in place, as another program might while a
// reader holds it open.
void CutFile(const std::string& path, std::int64_t size);

// Whether a folder's entry is named as the project's writers name their
// temporary files: ".zr-" + 8 of 0-9 and a-v + ".tmp", exactly.
bool IsTemporaryName(const std::string& name);

// What a folder holds, one "name:kind" line per entry, below it too, sorted:
// kinds are file, dir, fifo, char, link->WHERE and other. Names use '/'.
std::vector<std::string> FolderListing(const std::string& dir);

}  // namespace zrtest
