#pragma once

// Tiny PC2 caches written byte by byte, so a test shows exactly what the
// player reads: sample k, point i, coordinate c.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using Sample = std::vector<double>;  // x, y, z of every point

inline void AppendBytes(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
}

inline std::string Pc2Bytes(int numPoints, float startFrame, float sampleRate,
                            const std::vector<Sample>& samples,
                            std::optional<int> numSamplesInHeader = std::nullopt) {
  std::string bytes("POINTCACHE2", 12);  // the magic with its zero byte
  const std::int32_t version = 1;
  const std::int32_t points = numPoints;
  const std::int32_t count = numSamplesInHeader.value_or(static_cast<int>(samples.size()));
  AppendBytes(bytes, &version, 4);
  AppendBytes(bytes, &points, 4);
  AppendBytes(bytes, &startFrame, 4);
  AppendBytes(bytes, &sampleRate, 4);
  AppendBytes(bytes, &count, 4);
  for (const Sample& sample : samples) {
    for (double value : sample) {
      const float stored = static_cast<float>(value);
      AppendBytes(bytes, &stored, 4);
    }
  }
  return bytes;
}

// A file that removes itself; its name is unique per process and per use.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const std::string& suffix = ".pc2") {
    static int serial = 0;
    path_ = TempDir() + "/zr_plugin_" + std::to_string(getpid()) + "_" + std::to_string(serial++) +
            suffix;
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  static std::string TempDir() {
#ifdef _WIN32
    const char* dir = std::getenv("TEMP");
#else
    const char* dir = std::getenv("TMPDIR");
#endif
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
  }
  std::string path_;
};
