// The stand-in host program running a script with the real plug-in library
// loaded by path: what a user's script sees. What the operator computes and
// declares is checked in process (OperatorHostTest, OperatorPageTest); here
// the script reaches it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CacheCodes.h"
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

// The everyday loop: record, play, record again, play. Players in every load
// option hold each cache between evaluations; one cache is replaced by a new
// file, the other (which has a second name) is rewritten in place, both with
// fewer samples than before. The next evaluation plays the new recording,
// and a time past its end holds its last sample, never points at the origin.
TEST(HostProgram, ReRecordingACachePlaysTheNewRecordingInEveryLoadOption) {
  zrtest::Scratch scratch;
  const std::string moved = scratch.Write("moved.pc2", zrtest::Bytes());
  const std::string linked = scratch.Write("linked.pc2", zrtest::Bytes());
  const std::string alias = linked + ".alias";
  std::error_code error;
  std::filesystem::create_hard_link(linked, alias, error);
  ASSERT_FALSE(error) << error.message();

  // Recording A moves up 1 per frame over frames 1 to 5; recording B, 3
  // samples, stands 100 to the side and moves up 10 per frame.
  std::string body =
      "grid a 2 2\nkey a 1 0 0 0\nkey a 5 0 4 0\n"
      "grid b 2 2\nkey b 1 100 0 0\nkey b 3 100 20 0\n";
  const std::string caches[] = {moved, linked};
  std::vector<std::string> players;
  for (int c = 0; c < 2; ++c) {
    for (int loadOption : zrtest::kLoadOptions) {
      const std::string player = "p" + std::to_string(c) + std::to_string(loadOption);
      players.push_back(player);
      body += "grid " + player + " 2 2\nselect " + player + "\nmenu ZE_VazarErore\n" + "set " +
              player + " FileName \"" + caches[c] + "\"\nset " + player + " LoadOption " +
              std::to_string(loadOption) + "\n";
    }
  }
  const auto record = [&](const char* object, int last) {
    for (const std::string& cache : caches) {
      body += "run ZR_PC_Record \"" + cache + "\" " + object + " 1 " + std::to_string(last) +
              " 1 1 true\nexpect return true\n";
    }
  };
  const auto expectPlayed = [&](double frame, double x, double y) {
    for (const std::string& player : players) {
      for (int i = 0; i < kPoints; ++i) {
        body += "expect point " + player + " " + Number(frame) + " " + std::to_string(i) + " " +
                Number(kGrid[3 * i] + x) + " " + Number(y) + " " + Number(kGrid[3 * i + 2]) + "\n";
      }
    }
  };
  record("a", 5);
  expectPlayed(2, 0, 1);
  expectPlayed(5, 0, 4);
  record("b", 3);
  expectPlayed(2, 100, 10);
  expectPlayed(5, 100, 20);  // past the new end: its last sample
  const zrtest::RunResult run = RunHost(scratch, body);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(zrtest::ReadFile(alias), zrtest::ReadFile(linked))
      << "the second name sees the new recording";
}

}  // namespace
