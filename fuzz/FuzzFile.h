#pragma once

// One scratch file per fuzzing process, rewritten for every input, so that
// the cache code reads the input through its real file layer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzFile {
 public:
  // A name of its own, ending in `extension` (which the reader's recogniser
  // looks at).
  explicit FuzzFile(const char* role, const char* extension = ".cache") {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zr-fuzz-" + role + "-" +
            std::to_string(static_cast<long>(getpid())) + extension;
  }
  ~FuzzFile() { std::remove(path_.c_str()); }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;

  // Replaces the file's contents with `size` bytes.
  void Write(const std::uint8_t* data, std::size_t size) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) std::abort();  // the fuzzer cannot work without its file
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
  }

  // Cuts the file to `size` bytes in place, as another program might while
  // a reader holds it open.
  void Truncate(std::size_t size) const {
    if (truncate(path_.c_str(), static_cast<off_t>(size)) != 0) std::abort();
  }

  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};
