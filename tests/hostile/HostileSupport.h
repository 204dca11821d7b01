#pragma once

// What the hostile-file and recording-fault tests share: a scratch folder,
// cache bytes built by hand, the shape those caches play, and a way to run
// the stand-in host program on a script.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<unsigned char>;

// Every cache here is for the 2 x 2 grid that the scripts build.
constexpr int kPoints = 4;

template <typename T>
void Append(Bytes& bytes, T value) {
  unsigned char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

// Cached point p of sample s, as stored (Z-up): distinct exact floats.
inline float Cached(int s, int p, int c) {
  const float values[] = {static_cast<float>(p + 10 * s), 0.5f + static_cast<float>(s),
                          -0.25f - static_cast<float>(p)};
  return values[c];
}

inline void AppendSamples(Bytes& bytes, int numPoints, int numSamples) {
  for (int s = 0; s < numSamples; ++s)
    for (int p = 0; p < numPoints; ++p)
      for (int c = 0; c < 3; ++c) Append(bytes, Cached(s, p, c));
}

// A PC2 file with `written` samples of `numPoints` points after its header.
inline Bytes Pc2(int numPoints, float startFrame, float sampleRate, int numSamples, int written) {
  Bytes bytes(reinterpret_cast<const unsigned char*>("POINTCACHE2"),
              reinterpret_cast<const unsigned char*>("POINTCACHE2") + 12);
  Append(bytes, 1);
  Append(bytes, numPoints);
  Append(bytes, startFrame);
  Append(bytes, sampleRate);
  Append(bytes, numSamples);
  AppendSamples(bytes, numPoints, written);
  return bytes;
}

inline Bytes Pc2(int numSamples = 3) {
  return Pc2(kPoints, 1.0f, 1.0f, numSamples, numSamples);
}

// A PTS file: header, `written` samples, and the trailer when asked for.
inline Bytes Pts(int rate, int numSamples, int written, bool trailer) {
  Bytes bytes;
  Append(bytes, -100);
  Append(bytes, rate);
  Append(bytes, numSamples);
  AppendSamples(bytes, kPoints, written);
  if (trailer)
    for (int s = 0; s < numSamples; ++s) Append(bytes, kPoints);
  return bytes;
}

// The grid's own points: what the object shows when no cache plays.
inline double GridValue(int p, int c) {
  const double x = p % 2 == 0 ? -5.0 : 5.0;
  const double z = p < 2 ? -5.0 : 5.0;
  const double values[] = {x, 0.0, z};
  return values[c];
}

// Point p of sample s as the scene sees it (x, z, -y); points from
// `readablePoints` on lie past the end of the file and read as 0.
inline double PlayedValue(int s, int p, int c, int readablePoints = kPoints) {
  if (p >= readablePoints) return 0.0;
  const double x = Cached(s, p, 0), y = Cached(s, p, 1), z = Cached(s, p, 2);
  const double values[] = {x, z, -y};
  return values[c];
}

class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/zr-hostile-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
  }
  ~Scratch() {
    if (dir_.empty()) return;
    std::error_code ignored;
    // Permissions the tests took away must not stop the cleanup.
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

#ifdef ZR_STANDIN_HOST
struct HostRun {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

// Runs standin-host on `script` in `scratch`'s folder. `shellPrefix` goes
// before the command in the shell line: variables ("LC_ALL=C ") or limits.
inline HostRun RunHost(const Scratch& scratch, const std::string& script,
                       const std::string& shellPrefix = "") {
  const std::string scriptPath = scratch.PathOf("run.host");
  const std::string outPath = scratch.PathOf("run.out");
  const std::string errPath = scratch.PathOf("run.err");
  {
    std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
    out << script;
  }
  std::string command = "cd '" + scratch.Dir() + "' && " + shellPrefix;
  command += "'" + std::string(ZR_STANDIN_HOST) + "' '" + scriptPath + "' >'" + outPath + "' 2>'" +
             errPath + "'";
  const int status = std::system(command.c_str());
  HostRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  std::remove(scriptPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}
#endif

// Shell text that runs the host without root's power over permissions:
// nothing for an ordinary user, setpriv to the user "nobody" for root.
// False when root has no way to drop its privileges.
inline bool UnprivilegedPrefix(std::string& prefix) {
  prefix.clear();
  if (geteuid() != 0) return true;
  if (access("/usr/bin/setpriv", X_OK) != 0) return false;
  prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  return true;
}

// A script word in quotes: the host reads \" and \\ inside them.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The start of every script: the real plug-in loaded by path, and its
// operator on a 2 x 2 grid "g".
inline std::string PlaybackPrelude() {
  return "load " + Quoted(ZR_PLUGIN_LIBRARY) +
         "\n"
         "grid g 2 2\n"
         "select g\n"
         "menu ZE_VazarErore\n"
         "expect status OK\n";
}

}  // namespace hostile
