// The stand-in host program running a script with the real plug-in library
// loaded by path: what a user's script sees. What the operator computes and
// declares is checked in process (OperatorHostTest, OperatorPageTest); here
// the script reaches it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GridCache.h"
#include "PointCacheFormat.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace {

using namespace gridcache;

// Runs standin-host on a script that starts by loading the plug-in and
// applying the operator to a 2 x 2 grid "g".
zrtest::RunResult RunHost(const zrtest::Scratch& scratch, const std::string& body) {
  const std::string script = "load \"" + std::string(ZR_PLUGIN_LIBRARY) +
                             "\"\n"
                             "grid g 2 2\n"
                             "select g\n"
                             "menu ZE_VazarErore\n"
                             "expect status 0x00000000\n" +
                             body;
  return zrtest::RunProgram(ZR_STANDIN_HOST, {scratch.Write("run.host", zrtest::Bytes(script))});
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One "expect point" line for every point of the grid.
std::string ExpectShape(double frame, const Sample& values) {
  std::string lines;
  for (int i = 0; i < kPoints; ++i) {
    lines += "expect point g " + Number(frame) + " " + std::to_string(i);
    for (int c = 0; c < 3; ++c) lines += " " + Number(values[3 * i + c]);
    lines += " 1e-9\n";
  }
  return lines;
}

const Sample kGrid = {-5, 0, -5, 5, 0, -5, -5, 0, 5, 5, 0, 5};

TEST(HostProgram, ScriptPlaysAHandMadeCacheAndMutesIt) {
  zrtest::Scratch scratch;
  const std::string cache = scratch.Write("grid.pc2", CacheFile());
  std::string body = "set g HermiteTension " + Number(kTension) + "\n" + "set g HermiteBias " +
                     Number(kBias) + "\n" + ExpectShape(3, kGrid) + "set g FileName \"" + cache +
                     "\"\n";
  body += "set g LoadOption " + std::to_string(pcformat::kLoadMemory) + "\n";
  for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
    body += "set g Interpolation " + std::to_string(mode) + "\n";
    for (double frame : {-2.0, 3.0, 6.25, 20.0})
      body += ExpectShape(frame, Expected(frame, mode, kGrid));
  }
  body += "set g Mute true\n" + ExpectShape(3, kGrid);
  body += "set g Mute false\nset g FileName \"" + cache + ".missing\"\n" + ExpectShape(3, kGrid);
  const zrtest::RunResult run = RunHost(scratch, body);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
