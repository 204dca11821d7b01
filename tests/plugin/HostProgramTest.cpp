// The stand-in host program running a script with the real plug-in library
// loaded by path: what a user's script sees. What the operator computes and
// declares is checked in process (OperatorHostTest, OperatorPageTest); here
// the script reaches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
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
  // The one word of the log: why the missing file leaves the grid as it is.
  EXPECT_EQ(run.err.rfind("[warning] RO_Rezed: ZE_VazarErore on \"g\" leaves the points as they "
                          "are: the point cache file \"" +
                              cache + ".missing\": cannot open: ",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// The operator's lists take the labels its page shows as well as numbers,
// and params shows the label beside the number; a wrong label lists the
// choices, a wrong name suggests the right one.
TEST(HostProgram, SetTakesTheLabelsOfThePageAndSuggestsNames) {
  zrtest::Scratch scratch;
  const zrtest::RunResult run =
      RunHost(scratch, "set g LoadOption memory\nset g Interpolation hermite\nparams g\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\nLoadOption = 2 (memory) (int)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nInterpolation = 3 (hermite) (int)\n"), std::string::npos) << run.out;

  const struct {
    const char* line;
    const char* message;
  } errors[] = {
      {"set g LoadOption memroy\n",
       "parameter LoadOption takes one of stream (0), frame (1), memory (2) or a number, not "
       "memroy; did you mean memory? (usage: set OBJECT[/INDEX] PARAM VALUE)"},
      {"set g Interpolation Bezier\n",
       "linear (0), cosine (1), cubic (2), hermite (3), bezier (4) or a number, not Bezier; did "
       "you mean bezier?"},
      {"set g CustomFrame 4\n",
       "operator ZE_VazarErore has no parameter CustomFrame; did you mean customFrame? (usage: "
       "set OBJECT[/INDEX] PARAM VALUE)"},
  };
  for (const auto& e : errors) {
    const zrtest::RunResult wrong = RunHost(scratch, e.line);
    EXPECT_EQ(wrong.exitCode, 1) << e.line;
    EXPECT_NE(wrong.err.find(e.message), std::string::npos) << wrong.err;
  }
}

// What the README says of playing recordings back: a PTS recording from
// frame 1 plays from frame 0, and Offset -101 with TimeWarp 0.5 plays a cache
// from frame 101 at half speed from timeline frame 101. Point 0 of the
// recorded grid lies at x = frame - 5.
TEST(HostProgram, RecordingsPlayAtTheFramesTheReadmeGives) {
  zrtest::Scratch scratch;
  const std::string pc2 = scratch.Path("from101.pc2");
  const std::string pts = scratch.Path("from1.pts");
  const auto x = [](double frame) { return " 0 " + Number(frame - 5) + " 0 -5 1e-4\n"; };
  const zrtest::RunResult run =
      RunHost(scratch,
              "grid src 2 2\nkey src 0 0 0 0\nkey src 1000 1000 0 0\n"
              "run ZR_PC_Record \"" +
                  pc2 +
                  "\" src 101 140 1 1 true\n"
                  "run ZR_PC_Record \"" +
                  pts +
                  "\" src 1 10 1 0 true\n"
                  "set g FileName \"" +
                  pts +
                  "\"\n"
                  "expect point g 0" +
                  x(1) + "expect point g 1" + x(2) + "set g Offset 1\nexpect point g 1" + x(1) +
                  "set g FileName \"" + pc2 +
                  "\"\nset g Offset -101\nset g TimeWarp 0.5\n"
                  "expect point g 101" +
                  x(101) + "expect point g 103" + x(102) + "expect point g 121" + x(111));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// A path that is not UTF-8 would reach the recorder with U+FFFD in place of
// its stray bytes, so that two such names would record one file: the script
// stops at it, and nothing is recorded.
TEST(HostProgram, RecordsUnderNoPathThatIsNotUtf8) {
  zrtest::Scratch scratch;
  const zrtest::RunResult run =
      RunHost(scratch, "run ZR_PC_Record \"" + scratch.Path("a\xFF.pc2") + "\" g 1 3 1 1 false\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(":6: the word \"" + scratch.Path("a\\xFF.pc2") + "\" is not UTF-8"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(scratch.Entries(), 1u) << "only the script";
}

// Each example script runs as its comment says and writes under out/ only.
TEST(HostProgram, ExampleScriptsWriteUnderOut) {
#ifdef _WIN32
  _putenv_s("ZR_PLUGIN", ZR_PLUGIN_LIBRARY);
#else
  setenv("ZR_PLUGIN", ZR_PLUGIN_LIBRARY, 1);
#endif
  const struct {
    const char* script;
    const char* folder;
    int files;
  } examples[] = {
      {"record_and_play.host", "out/record_and_play", 3},
      {"record_and_apply_many.host", "out/record_many", 3},
  };
  for (const auto& example : examples) {
    SCOPED_TRACE(example.script);
    zrtest::Scratch scratch;
    std::filesystem::create_directories(scratch.Path(example.folder));
    const zrtest::RunResult run = zrtest::RunProgram(
        ZR_STANDIN_HOST, {std::string(ZR_EXAMPLES_DIR "/standin/") + example.script},
        {scratch.Dir(), ""});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(scratch.Entries(), 1u) << "only out/";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path(example.folder)),
                            std::filesystem::directory_iterator()),
              example.files);
  }
}

// The lines of a program's standard error.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Each fault that keeps the cache from playing whole is told once over ten
// evaluations, not again while it lasts, and once more when it comes back
// after a fix; a cache that plays says nothing.
TEST(HostProgram, OperatorWarnsOnceWhenWhatItPlaysChanges) {
  zrtest::Scratch scratch;
  const std::string good = scratch.Write("good.pc2", CacheFile());
  struct Case {
    const char* name;
    zrtest::Bytes bytes;  // the file to play; none for "missing"
    std::string fault;    // the lines that bring the fault about
    std::vector<std::string> words;
  };
  const std::vector<Sample> sixteen(3, Sample(3 * 16, 1.0));
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Sample> holed = CachedSamples();
  holed[4][3 * 2 + 1] = nan;  // point 2 of sample 4, frame 5
  const Case cases[] = {
      {"missing", {}, "", {"cannot open"}},
      {"not_a_cache", zrtest::Bytes("text"), "", {"is text"}},
      {"other_count", zrtest::Pc2File(16, 1, 1, sixteen), "", {"holds 16 points and the object 4"}},
      {"no_samples", zrtest::Pc2Header(kPoints, 1, 1, 0), "", {"cannot be played", "no samples"}},
      {"step_zero",
       zrtest::Pc2File(kPoints, 1, 0, CachedSamples()),
       "",
       {"cannot be played", "step, 0 frames"}},
      {"pts_rate_zero",
       zrtest::PtsFile(kPoints, 0, CachedSamples()),
       "",
       {"cannot be played", "PTS rate field, 0"}},
      {"step_not_a_number",
       zrtest::Pc2File(kPoints, 1, nan, CachedSamples()),
       "",
       {"cannot be played", "step, nan frames"}},
      {"start_infinite",
       zrtest::Pc2File(kPoints, inf, 1, CachedSamples()),
       "",
       {"cannot be played", "start frame, inf"}},
      // Every time warp, 0 among them, and every mode.
      {"start_minus_infinite",
       zrtest::Pc2File(kPoints, -inf, 1, CachedSamples()),
       "set g TimeWarp 0\nset g Interpolation 4\n",
       {"cannot be played", "start frame, -inf"}},
      {"cut_short",
       CacheFile().CutTo(32 + 3 * kPoints * 12 + 5),
       "",
       {"plays only the first 3 of its 12 samples", "cut short"}},
      // A PTS file keeps its point count in its trailer alone.
      {"pts_cut_short",
       zrtest::PtsFile(kPoints, 1, CachedSamples()).CutTo(12 + 3 * kPoints * 12 + 5),
       "",
       {"is a PTS file of 12 samples cut short: its point count", "is lost", "--pts-points N"}},
      {"unknown_mode", CacheFile(), "set g Interpolation 7\n", {"interpolation mode 7"}},
      {"not_finite",
       zrtest::Pc2File(kPoints, 1, 1, holed),
       "",
       {"finds that", "not finite", "point 2 of sample 4 (frame 5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch.Path(c.name);
    if (c.bytes.size() > 0) zrtest::WriteFile(file, c.bytes);
    std::string evaluations;
    for (int frame = 1; frame <= 10; ++frame) {
      evaluations += "eval g " + std::to_string(frame) + ".5 \"" + scratch.Path("g.obj") + "\"\n";
    }
    const std::string broken = "set g FileName \"" + file + "\"\n" + c.fault;
    const std::string fixed =
        "set g FileName \"" + good + "\"\nset g Interpolation 0\nset g TimeWarp 1\n";
    const zrtest::RunResult run =
        RunHost(scratch, broken + evaluations + fixed + evaluations + broken + evaluations);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].rfind("[warning] RO_Rezed: ZE_VazarErore on \"g\" ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
    for (const std::string& word : c.words)
      EXPECT_NE(lines[0].find(word), std::string::npos) << word << " in " << lines[0];
  }

  std::string playing = "set g FileName \"" + good + "\"\n";
  for (int mode = 0; mode < 5; ++mode) {
    playing += "set g Interpolation " + std::to_string(mode) + "\n";
    for (int frame = 0; frame <= 13; ++frame) {
      playing += "eval g " + Number(frame + 0.25) + " \"" + scratch.Path("g.obj") + "\"\n";
    }
  }
  const zrtest::RunResult run = RunHost(scratch, playing);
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
