/*
 * Gives each test a temporary folder that lives as long as its Scratch object, plus helpers that
 * write, read and patch whole files as bytes. Failures to create, write or patch are reported as
 * test failures and do not throw.
 */
#include "Scratch.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace zrtest {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // Unique across test programs running at once: a random part, and a try
  // again when the name is taken.
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("zr-test-" + std::to_string(random()) +
                                                            "-" + std::to_string(serial++));
    std::error_code error;
    // True only when this call made the folder, so a name already taken leads to another attempt.
    if (fs::create_directory(candidate, error)) dir_ = candidate.generic_string();
  }
  if (dir_.empty()) ADD_FAILURE() << "no scratch folder could be made";
}

Scratch::~Scratch() {
  if (dir_.empty()) return;
  std::error_code ignored;
  // Tests may take permissions away, and a folder without them could not be listed or emptied.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(dir_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its permissions back before the increment descends into it. Links are skipped,
    // since changing one would reach its target, perhaps outside the scratch folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(dir_, ignored);
}

std::string Scratch::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Path(name);
  WriteFile(path, bytes);
  return path;
}

void Scratch::OpenToAll() const {
  std::error_code ignored;
  fs::permissions(dir_, fs::perms(0755), fs::perm_options::replace, ignored);
}

// Counts direct children only, not what subfolders hold.
std::size_t Scratch::Entries() const {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as empty bytes, with no failure reported.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void PatchFile(const std::string& path, std::int64_t offset, const Bytes& bytes) {
  // Opening for both reading and writing keeps the other bytes and requires the file to exist.
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(offset);
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(io.good()) << "cannot patch " << path;
}

}  // namespace zrtest
