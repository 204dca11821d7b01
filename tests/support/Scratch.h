#pragma once

// The one scratch folder of the tests: a fresh folder below the system's
// temporary folder for each user of it, removed with all it holds. Devices,
// FIFOs and read-only folders that a test needs are made in here, never
// taken from the system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"

namespace zrtest {

class Scratch {
 public:
  Scratch();
  // Removes the folder, first giving back any permission a test took away.
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes `bytes` to the file `name` in the folder; returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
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

// A test with a scratch folder of its own.
class ScratchTest : public ::testing::Test {
 protected:
  Scratch scratch;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// Overwrites bytes inside an existing file and keeps the file itself, as an
// application that edits a cache in place would.
void PatchFile(const std::string& path, std::int64_t offset, const Bytes& bytes);

// Whether a folder's entry is named as the project's writers name their
// temporary files: ".zr-" + 8 of 0-9 and a-v + ".tmp", exactly.
bool IsTemporaryName(const std::string& name);

// What a folder holds, one "name:kind" line per entry, below it too, sorted:
// kinds are file, dir, fifo, char, link->WHERE and other. Names use '/'.
std::vector<std::string> FolderListing(const std::string& dir);

}  // namespace zrtest
