// The stand-in host program running scripts, with the real plug-in library
// loaded by path: what a user's script sees.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "CacheFixture.h"
#include "PlaybackModel.h"

namespace {

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs standin-host on a script that starts by loading the plug-in and
// applying the operator to a 2 x 2 grid "g".
HostRun RunHost(const std::string& body) {
  const std::string script = "load " + std::string(ZR_PLUGIN_LIBRARY) +
                             "\n"
                             "grid g 2 2\n"
                             "select g\n"
                             "menu ZE_VazarErore\n"
                             "expect status 0x00000000\n" +
                             body;
  TempFile scriptFile(script, ".script");
  TempFile outFile("", ".out");
  TempFile errFile("", ".err");
  HostRun run;
#ifdef _WIN32
  // cmd /c: double quotes, and a pair around the whole line that it drops.
  const std::string command = "\"\"" + std::string(ZR_STANDIN_HOST) + "\" \"" + scriptFile.path() +
                              "\" >\"" + outFile.path() + "\" 2>\"" + errFile.path() + "\"\"";
  run.exitCode = std::system(command.c_str());
#else
  const std::string command = "'" + std::string(ZR_STANDIN_HOST) + "' '" + scriptFile.path() +
                              "' >'" + outFile.path() + "' 2>'" + errFile.path() + "'";
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  run.out = ReadAll(outFile.path());
  run.err = ReadAll(errFile.path());
  return run;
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

TEST(HostProgram, ScriptPlaysAHandMadeCacheInEveryModeAndLoadOption) {
  TempFile cache(Pc2Bytes(kPoints, 1.0f, 1.0f, CachedSamples()));
  std::string body = "set g HermiteTension " + Number(kTension) + "\n" + "set g HermiteBias " +
                     Number(kBias) + "\n" + ExpectShape(3, kGrid) + "set g FileName \"" +
                     cache.path() + "\"\n";
  for (int loadOption : {0, 1, 2}) {
    for (int mode : {0, 1, 2, 3, 4}) {
      body += "set g LoadOption " + std::to_string(loadOption) + "\n";
      body += "set g Interpolation " + std::to_string(mode) + "\n";
      for (double frame : {-2.0, 1.0, 2.0, 3.5, 6.25, 11.75, 12.0, 20.0}) {
        body += ExpectShape(frame, Expected(frame, mode));
      }
    }
  }
  body += "set g Mute true\n" + ExpectShape(3, kGrid);
  body +=
      "set g Mute false\nset g FileName \"" + cache.path() + ".missing\"\n" + ExpectShape(3, kGrid);
  const HostRun run = RunHost(body);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// The everyday loop: record, play, record again, play. Players in every load
// option hold each cache between evaluations; one cache is replaced by a new
// file, the other (which has a second name) is rewritten in place, both with
// fewer samples than before. The next evaluation plays the new recording,
// and a time past its end holds its last sample, never points at the origin.
TEST(HostProgram, ReRecordingACachePlaysTheNewRecordingInEveryLoadOption) {
  TempFile moved("");
  TempFile linked("");
  const std::string alias = linked.path() + ".alias";
  std::error_code error;
  std::filesystem::create_hard_link(linked.path(), alias, error);
  ASSERT_FALSE(error) << error.message();

  // Recording A moves up 1 per frame over frames 1 to 5; recording B, 3
  // samples, stands 100 to the side and moves up 10 per frame.
  std::string body =
      "grid a 2 2\nkey a 1 0 0 0\nkey a 5 0 4 0\n"
      "grid b 2 2\nkey b 1 100 0 0\nkey b 3 100 20 0\n";
  const std::string caches[] = {moved.path(), linked.path()};
  std::vector<std::string> players;
  for (int c = 0; c < 2; ++c) {
    for (int loadOption : {0, 1, 2}) {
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
  const HostRun run = RunHost(body);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadAll(alias), ReadAll(linked.path())) << "the second name sees the new recording";
  std::remove(alias.c_str());
}

TEST(HostProgram, ParamsShowTheElevenParametersWithTheirDefaults) {
  const HostRun run = RunHost("params g\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "menu ZE_VazarErore: status 0x00000000 OK\n"
            "Mute = false (bool, built-in)\n"
            "FileName = \"\" (string)\n"
            "Offset = 0 (double)\n"
            "Influence = 1 (double)\n"
            "TimeWarp = 1 (double)\n"
            "UseCustomPlayback = false (bool)\n"
            "customFrame = 0 (double)\n"
            "LoadOption = 0 (int)\n"
            "UseYUp = false (bool)\n"
            "Interpolation = 0 (int)\n"
            "HermiteTension = 0 (double)\n"
            "HermiteBias = 0 (double)\n");
}

TEST(HostProgram, LayoutShowsThePageInOrder) {
  const HostRun run = RunHost("layout g\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "menu ZE_VazarErore: status 0x00000000 OK\n"
            "item Mute\n"
            "group \"Main\" border=true width=0\n"
            "  row\n"
            "    item FileName label=\"FileName\" control=\"FilePath\"\n"
            "      @FileFilter = \"pc2 files (*.pc2)|*.pc2|pts files (*.pts)|*.pts|All Files "
            "(*.*)|*.*||\" (string)\n"
            "      @OpenFile = true (bool)\n"
            "      @InitialDir = \"project\" (string)\n"
            "      @MustExist = true (bool)\n"
            "group \"Attributes\" border=true width=0\n"
            "  row\n"
            "    item Offset\n"
            "  row\n"
            "    item Influence\n"
            "  row\n"
            "    item TimeWarp\n"
            "group \"Custom Playback\" border=true width=0\n"
            "  row\n"
            "    item UseCustomPlayback\n"
            "    item customFrame\n"
            "group \"Interpolation\" border=true width=0\n"
            "  row\n"
            "    enum Interpolation control=\"Combo\"\n"
            "      choice \"linear\" = 0 (int)\n"
            "      choice \"cosine\" = 1 (int)\n"
            "      choice \"cubic\" = 2 (int)\n"
            "      choice \"hermite\" = 3 (int)\n"
            "      choice \"bezier\" = 4 (int)\n"
            "  row\n"
            "    item HermiteTension\n"
            "    item HermiteBias\n"
            "group \"Cache Handling\" border=true width=0\n"
            "  row\n"
            "    enum LoadOption control=\"Combo\"\n"
            "      choice \"stream\" = 0 (int)\n"
            "      choice \"frame\" = 1 (int)\n"
            "      choice \"memory\" = 2 (int)\n"
            "    item UseYUp\n");
}

}  // namespace
