#pragma once

// What the tests of pcache share beyond tests/support: pcache run as a
// program, and the small caches most of them read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace pcache_test {

using zrtest::Bytes;
using zrtest::Pc2Header;
using zrtest::PtsHeader;
using zrtest::RunResult;

// The PC2 magic with its zero byte.
inline const std::string kMagic = zrtest::Pc2Magic().str();

// What a program wrote, with the carriage return that a Windows program's C
// runtime puts before each line end taken out, so that one expected text
// holds on every target.
inline std::string Lines(std::string text) {
#ifdef _WIN32
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
  }
  text.resize(kept);
#endif
  return text;
}

// Runs pcache with `args`, capturing both streams.
inline RunResult RunPcache(const std::vector<std::string>& args,
                           const zrtest::RunOptions& options = {}) {
  RunResult run = zrtest::RunProgram(PCACHE_EXE, args, options);
  run.out = Lines(run.out);
  run.err = Lines(run.err);
  return run;
}

// The line a conversion that keeps axes and scale says of them.
inline std::string KeptAxes(const std::string& out) {
  return "pcache: " + out + ": note: axes and scale kept: positions as stored\n";
}

inline std::string ReadFile(const std::string& path) {
  return zrtest::ReadFile(path).str();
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
class Pcache : public ::testing::Test {
 protected:
  // Writes `bytes` to a file of that name in the test's folder; returns its path.
  std::string Make(const std::string& name, const std::string& bytes) {
    return scratch_.Write(name, Bytes(bytes));
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }
  const std::string& Dir() const { return scratch_.Dir(); }

  zrtest::Scratch scratch_;
};

}  // namespace pcache_test
