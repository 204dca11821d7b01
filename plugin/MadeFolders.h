#pragma once

// The folders a recording of many objects writes into, made when missing,
// as pcache convert makes an OBJ sequence's: they belong to the recording
// as its files do, and go again (when they are still empty) unless the
// recording kept its files.

#include <filesystem>
#include <string>
#include <vector>

class MadeFolders {
 public:
  MadeFolders() = default;
  // Removes, when empty, each folder made, last made first, unless Keep.
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Makes the folder `path` (a name as ConvertWidePath gives it) with its
  // missing parents; empty, or why it cannot be made, naming it by
  // `pathText`. An existing folder is left as it is.
  std::wstring Make(const std::string& path, const std::wstring& pathText);
  // The recording kept its files: the folders stay.
  void Keep() { made_.clear(); }

 private:
  std::vector<std::filesystem::path> made_;  // parents before their children
};
