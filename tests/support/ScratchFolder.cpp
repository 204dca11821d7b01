/*
 * Makes a uniquely named temporary folder for each Scratch object, and gives tests plain helpers
 * to write, read, patch, cut and list files. The constructor settles the folder's path once; later
 * methods build on it, and the destructor gives back permissions before it deletes the tree.
 * Cleanup ignores errors, while a failed write, patch or cut throws. MakeFifo and MakeFullDevice
 * report failure as an empty path instead, so a caller can tell that the system doesn't offer
 * them.
 */
#include "ScratchFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace zrtest {

namespace fs = std::filesystem;

namespace {

// Every folder below `dir` made writable again, top down, so that its
// entries can go.
void GiveBackPermissions(const std::string& dir) {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // The iterator opens a subfolder only when it is incremented, so granting access here,
      // before that step, lets the walk go down into a folder that was locked. Links are passed
      // over because the change would reach through them to a folder that may lie outside the
      // scratch tree.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

Scratch::Scratch(const std::string& role) {
  // Unique across programs running at once: a random part, and a try again
  // when the name is taken.
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  std::error_code error;
  const fs::path below = fs::temp_directory_path(error);
  for (int attempt = 0; attempt < 100 && dir_.empty() && !error; ++attempt) {
    const fs::path candidate =
        below / ("zr-" + role + "-" + std::to_string(random()) + "-" + std::to_string(serial++));
    // A folder that already exists gives false with no error, so the loop tries another name; a
    // real error ends the loop at once.
    if (fs::create_directory(candidate, error)) dir_ = candidate.generic_u8string();
  }
  if (dir_.empty()) {
    throw std::runtime_error("no scratch folder could be made below the temporary folder: " +
                             error.message());
  }
}

Scratch::~Scratch() {
  std::error_code ignored;
  // Must come before the removal: entries of a folder without write permission can't be deleted by
  // an ordinary user.
  GiveBackPermissions(dir_);
  fs::remove_all(fs::u8path(dir_), ignored);
}

std::string Scratch::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Path(name);
  WriteFile(path, bytes);
  return path;
}

// Removes the entries but keeps the folder itself, so the path from Dir() stays valid.
void Scratch::Clear() const {
  std::error_code ignored;
  GiveBackPermissions(dir_);
  for (auto it = fs::directory_iterator(dir_, ignored); it != fs::directory_iterator();
       it.increment(ignored)) {
    fs::remove_all(it->path(), ignored);
  }
}

void Scratch::OpenToAll() const {
  std::error_code ignored;
  // Others may enter and list, but only the owner may write; entries inside keep their own
  // permissions.
  fs::permissions(dir_, fs::perms(0755), fs::perm_options::replace, ignored);
}

std::string Scratch::MakeFifo(const std::string& name) const {
#ifdef _WIN32
  (void)name;
  return std::string();
#else
  const std::string path = Path(name);
  return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
#endif
}

std::string Scratch::MakeFullDevice(const std::string& name) const {
#ifdef _WIN32
  (void)name;
  return std::string();
#else
  // The character device of the system's own full disk (1, 7), made anew.
  // A folder mounted without devices holds the node but will not open it.
  const std::string path = Path(name);
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return std::string();
  const int handle = open(path.c_str(), O_WRONLY);
  if (handle < 0) {
    // Takes the unusable node away again, so a failed attempt leaves no extra entry.
    unlink(path.c_str());
    return std::string();
  }
  close(handle);
  return path;
#endif
}

// Counts direct entries only, not what subfolders hold.
std::size_t Scratch::Entries() const {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
}

// Names are UTF-8 on every system, as the programs under test take them.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened reads as empty; nothing is thrown.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return Bytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void PatchFile(const std::string& path, std::int64_t offset, const Bytes& bytes) {
  // Opening for both reading and writing keeps the old content and fails if the file is missing.
  std::fstream io(fs::u8path(path), std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(offset);
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  io.close();
  if (!io) throw std::runtime_error("cannot patch " + path);
}

void CutFile(const std::string& path, std::int64_t size) {
  std::error_code error;
  fs::resize_file(fs::u8path(path), static_cast<std::uintmax_t>(size), error);
  if (error) throw std::runtime_error("cannot cut " + path + ": " + error.message());
}

bool IsTemporaryName(const std::string& name) {
  // The length is checked first, so both compares stay within the name: 4 + 8 + 4 = 16.
  // ".zr-0a1b2c3v.tmp" passes; with a "w" or a capital among the eight it doesn't.
  if (name.size() != 16 || name.compare(0, 4, ".zr-") != 0 || name.compare(12, 4, ".tmp") != 0) {
    return false;
  }
  return std::all_of(name.begin() + 4, name.begin() + 12,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'); });
}

std::vector<std::string> FolderListing(const std::string& dir) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().lexically_relative(dir).generic_string();
    // Looks at the entry itself, so a link is listed as a link even when its target is gone.
    const fs::file_status status = it->symlink_status(ignored);
    std::string kind = "other";
    if (fs::is_symlink(status)) {
      kind = "link->" + fs::read_symlink(it->path(), ignored).generic_string();
    } else if (fs::is_regular_file(status)) {
      kind = "file";
    } else if (fs::is_directory(status)) {
      kind = "dir";
    } else if (fs::is_fifo(status)) {
      kind = "fifo";
    } else if (fs::is_character_file(status)) {
      kind = "char";
    }
    entries.push_back(name + ":" + kind);
  }
  // Folder iteration has no set order; sorting lets two listings be compared directly.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace zrtest
