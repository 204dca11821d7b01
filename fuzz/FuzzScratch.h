#pragma once

// One scratch folder per fuzzing process, below TMPDIR (or /tmp): every file,
// link, FIFO, device and read-only folder a target makes lives in it, and it
// is removed with all it holds when the process ends. Nothing else on the
// system is ever written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class FuzzScratch {
 public:
  explicit FuzzScratch(const char* role) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zr-fuzz-" + role + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("zr fuzz: no scratch folder");
      std::abort();  // the target cannot work without its folder
    }
    dir_ = pattern;
  }
  ~FuzzScratch() { Remove(dir_, true); }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Empties the folder, giving back any permission an input took away, so
  // that every input starts from the same state.
  void Clear() const { Remove(dir_, false); }

 private:
  static void Remove(const std::string& dir, bool itself) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    ::chmod(dir.c_str(), 0700);
    // Folders first made writable, top down, so that their entries can go.
    for (auto it = fs::recursive_directory_iterator(dir, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        ::chmod(it->path().c_str(), 0700);
      }
    }
    if (itself) {
      fs::remove_all(dir, ignored);
      return;
    }
    for (auto it = fs::directory_iterator(dir, ignored); it != fs::directory_iterator();
         it.increment(ignored)) {
      fs::remove_all(it->path(), ignored);
    }
  }

  std::string dir_;
};

// Writes `bytes` as the whole content of `path` with plain C calls, so that
// a target sets up its files apart from the code it checks.
inline void WriteFuzzFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();  // the target cannot work without its file
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  if (std::fclose(file) != 0) std::abort();
}
