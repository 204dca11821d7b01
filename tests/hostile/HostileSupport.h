#pragma once

// What the hostile-file and recording-fault tests share beyond tests/support:
// the caches they play and the shape those play, and the stand-in host
// program run on a script with the real plug-in.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Bytes.h"
#include "CacheCodes.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace hostile {

using zrtest::Bytes;
using zrtest::ReadFile;
using zrtest::Scratch;
using zrtest::WriteFile;

// Every cache here is for the 2 x 2 grid that the scripts build.
constexpr int kPoints = 4;

// Cached point p of sample s, as stored (Z-up): distinct exact floats.
inline float Cached(int s, int p, int c) {
  const float values[] = {static_cast<float>(p + 10 * s), 0.5f + static_cast<float>(s),
                          -0.25f - static_cast<float>(p)};
  return values[c];
}

// `numSamples` samples of `numPoints` points holding Cached(s, p, c).
inline Bytes Samples(int numPoints, int numSamples) {
  Bytes bytes;
  for (int s = 0; s < numSamples; ++s)
    for (int p = 0; p < numPoints; ++p)
      for (int c = 0; c < 3; ++c) bytes.Float(Cached(s, p, c));
  return bytes;
}

// A PC2 file with `written` samples of `numPoints` points after its header.
inline Bytes Pc2(int numPoints, float startFrame, float sampleRate, int numSamples, int written) {
  return zrtest::Pc2Header(numPoints, startFrame, sampleRate, numSamples) +
         Samples(numPoints, written);
}

inline Bytes Pc2(int numSamples = 3) {
  return Pc2(kPoints, 1.0f, 1.0f, numSamples, numSamples);
}

// A PTS file: header, `written` samples, and the trailer when asked for.
inline Bytes Pts(int rate, int numSamples, int written, bool trailer) {
  Bytes bytes = zrtest::PtsHeader(rate, numSamples) + Samples(kPoints, written);
  if (trailer) bytes.Append(zrtest::PtsTrailer(kPoints, numSamples));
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

inline std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

#ifdef ZR_STANDIN_HOST
// Runs standin-host on `script` in `scratch`'s folder. `shellPrefix` goes
// before the command in the shell line: variables ("LC_ALL=C ") or limits.
inline zrtest::RunResult RunHost(const Scratch& scratch, const std::string& script,
                                 const std::string& shellPrefix = "") {
  const Scratch scripts;
  scripts.OpenToAll();  // the host may run as another user
  const std::string path = scripts.Write("run.host", Bytes(script));
  chmod(path.c_str(), 0644);
  return zrtest::RunProgram(ZR_STANDIN_HOST, {path}, {scratch.Dir(), shellPrefix});
}
#endif

using zrtest::UnprivilegedPrefix;

using zrtest::Quoted;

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
