#pragma once

// What the tests of PointCacheCore share beyond tests/support: files written
// through the core itself, and one-value reads.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Bytes.h"
#include "CacheCodes.h"
#include "PointCacheCore.h"
#include "Scratch.h"

using zrtest::Bytes;
using zrtest::PatchFile;
using zrtest::Pc2Header;
using zrtest::ReadFile;
using zrtest::WriteFile;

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

// Every test gets a scratch folder of its own.
class CacheTest : public zrtest::ScratchTest {
 protected:
  std::string PathOf(const std::string& name) const { return scratch.Path(name); }
  const std::string& Dir() const { return scratch.Dir(); }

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
};
