#pragma once

// Runs the pcache program and builds small cache files byte by byte, so that
// every fixture can be checked against a hex dump.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pcache_test {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs pcache with `args` (each quoted for the shell), capturing both streams.
RunResult RunPcache(const std::vector<std::string>& args);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Little-endian byte builder.
class Bytes {
 public:
  Bytes& Text(const std::string& text) {
    data_ += text;
    return *this;
  }
  Bytes& Int(std::int32_t value) { return Raw(&value); }
  Bytes& Float(float value) { return Raw(&value); }
  Bytes& Floats(std::initializer_list<float> values) {
    for (const float v : values) Float(v);
    return *this;
  }
  Bytes& Zeros(std::size_t count) {
    data_.append(count, '\0');
    return *this;
  }
  Bytes& CutTo(std::size_t size) {
    data_.resize(size);
    return *this;
  }
  const std::string& str() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  Bytes& Raw(const void* value) {
    char bytes[4];
    std::memcpy(bytes, value, 4);
    data_.append(bytes, 4);
    return *this;
  }
  std::string data_;
};

// The PC2 magic with its zero byte.
inline const std::string kMagic("POINTCACHE2\0", 12);

inline Bytes Pc2Header(std::int32_t points, float start, float rate, std::int32_t samples) {
  return Bytes().Text(kMagic).Int(1).Int(points).Float(start).Float(rate).Int(samples);
}

inline Bytes PtsHeader(std::int32_t rate, std::int32_t samples) {
  return Bytes().Int(-100).Int(rate).Int(samples);
}

// Two points over three samples, each coordinate distinct: point p of sample s
// is (10s + p, 10s + p + 0.5, -(10s + p)).
inline Bytes TwoPointBody() {
  Bytes body;
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 2; ++p) {
      const float v = float(10 * s + p);
      body.Floats({v, v + 0.5f, -v});
    }
  }
  return body;
}

inline std::string SmallPc2(float start = 1.0f, float rate = 1.0f) {
  return Pc2Header(2, start, rate, 3).str() + TwoPointBody().str();
}

inline std::string SmallPts(std::int32_t rate = 1) {
  return PtsHeader(rate, 3).str() + TwoPointBody().str() + Bytes().Int(2).Int(2).Int(2).str();
}

// A fresh folder per test, removed afterwards.
class PcacheTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes `bytes` to a file of that name in the test's folder; returns its path.
  std::string Make(const std::string& name, const std::string& bytes);
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace pcache_test
