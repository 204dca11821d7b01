#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PointCacheCore.h"

using Bytes = std::vector<std::uint8_t>;

// Little-endian byte builder for hand-made files.
inline void AppendInt(Bytes& out, std::int32_t value) {
  std::uint8_t raw[4];
  std::memcpy(raw, &value, 4);
  out.insert(out.end(), raw, raw + 4);
}

inline void AppendFloat(Bytes& out, float value) {
  std::uint8_t raw[4];
  std::memcpy(raw, &value, 4);
  out.insert(out.end(), raw, raw + 4);
}

inline Bytes Pc2Header(int numPoints, float startFrame, float step, int numSamples) {
  Bytes out = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
  AppendInt(out, 1);
  AppendInt(out, numPoints);
  AppendFloat(out, startFrame);
  AppendFloat(out, step);
  AppendInt(out, numSamples);
  return out;
}

// The value the test files hold for coordinate c of point p of sample s.
inline float Coordinate(int s, int p, int c) {
  return static_cast<float>(s * 100000 + p) + static_cast<float>(c) * 0.25f;
}

// A reader sees another program's change to a file at the next tick of its
// coarse clock at latest: a test that plays another program waits that long.
inline void WaitForAnotherProgramsChange() {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(2 * FileLookStamp::kLongestTickMilliseconds));
}

// Every test gets a folder of its own, removed afterwards.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Unique across test programs running at once; parameterised names
    // hold slashes.
    std::string name = std::string("core_tests-") + info->test_suite_name() + "-" + info->name() +
                       "-" + std::to_string(std::random_device{}());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  static void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Overwrites bytes inside an existing file, keeping the file itself, as an
  // application that edits a cache in place would.
  static void PatchFile(const std::string& path, std::int64_t offset, const Bytes& bytes) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    io.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  }

  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::size_t EntriesInDir() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
  }

  // Writes a cache through the core: numSamples samples of numPoints points
  // holding Coordinate(s, p, c).
  static void WriteCacheFile(const std::string& path, int type, int numPoints, int numSamples,
                             float startFrame = 1.0f, float step = 1.0f) {
    PointCacheCore writer;
    ASSERT_EQ(writer.WriteCache(path.c_str(), numPoints, startFrame, step, numSamples, type), 1);
    for (int s = 0; s < numSamples; ++s) {
      for (int p = 0; p < numPoints; ++p) {
        for (int c = 0; c < 3; ++c) writer.Write(static_cast<double>(Coordinate(s, p, c)));
      }
    }
    ASSERT_EQ(writer.Close(), 1);
    ASSERT_FALSE(writer.HasWriteError());
  }

  static double ReadOne(PointCacheCore& core, int sample, int numPoints) {
    core.AddressData(sample, numPoints);
    double value = -1.0;
    EXPECT_EQ(core.ReadDouble(value), 1);
    return value;
  }

  std::filesystem::path dir;
};
