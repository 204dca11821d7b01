// Every name of tests/support/UnicodeNames.h read and written by each pcache
// command, and recorded, played and applied by the plug-in in standin-host,
// both run as programs under a UTF-8 locale and under the C locale of a farm
// node started without LANG.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PcacheRun.h"
#include "UnicodeNames.h"

namespace {

namespace fs = std::filesystem;
using pcache_test::RunPcache;
using zrtest::Quoted;
using zrtest::RunResult;

struct Case {
  std::size_t index;  // in UnicodeNames()
  const char* environment;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char* environment : {"LC_ALL=C.UTF-8 ", "LC_ALL=C "}) {
    for (std::size_t i = 0; i < zrtest::UnicodeNames("").size(); ++i) {
      cases.push_back({i, environment});
    }
  }
  return cases;
}

std::string Label(const ::testing::TestParamInfo<Case>& info) {
  const bool c = std::string(info.param.environment) == "LC_ALL=C ";
  return std::string(zrtest::UnicodeNames("")[info.param.index].label) + (c ? "_C" : "_utf8");
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

class UnicodeProgramPath : public pcache_test::Pcache, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    name_ = zrtest::UnicodeNames(Dir())[GetParam().index];
    folder_ = Path(name_.folder);
    ASSERT_TRUE(fs::create_directories(folder_));
    file_ = folder_ + "/" + name_.stem;  // without its extension
  }

  RunResult Pcache(const std::vector<std::string>& args) {
    return RunPcache(args, {Dir(), GetParam().environment});
  }

  zrtest::UnicodeName name_;
  std::string folder_;
  std::string file_;
};

// Each command reads the cache by its name; each output is written under
// a name of the same folder and read back, the same positions.
TEST_P(UnicodeProgramPath, PcacheReadsAndWritesIt) {
  const std::string cache = file_ + ".pc2";
  Make(name_.folder + "/" + name_.stem + ".pc2", pcache_test::SmallPc2(0));
  ASSERT_TRUE(fs::exists(cache));
  const RunResult info = Pcache({"info", cache});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("file          " + cache + "\n"), std::string::npos) << info.out;

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", cache, "--json"},
           {"check", cache, "--points", "2"},
           {"dump", cache, "--sample", "1"},
           {"diff", cache, cache},
       }) {
    const RunResult run = Pcache(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << "\n" << run.err;
  }
  for (const char* extension :
       {".out.pc2", ".pts", ".mdd", ".glb", ".gltf", ".usda", ".usdc", ".%04d.obj"}) {
    const std::string out = file_ + extension;
    const RunResult made = Pcache({"convert", cache, out});
    EXPECT_EQ(made.exitCode, 0) << extension << "\n" << made.err;
    const RunResult back = Pcache({"diff", cache, out});
    EXPECT_EQ(back.exitCode, 0) << extension << "\n" << back.out << back.err;
  }
  EXPECT_TRUE(fs::exists(file_ + ".bin")) << "the .gltf's buffer beside it";
  EXPECT_TRUE(fs::exists(file_ + ".0001.obj"));
  const RunResult plot = Pcache({"plot", cache, "--point", "1", "-o", file_ + ".svg"});
  EXPECT_EQ(plot.exitCode, 0) << plot.err;
  EXPECT_GT(fs::file_size(file_ + ".svg"), 0u);
  const RunResult preview = Pcache({"preview", cache, "-o", file_ + ".html"});
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_GT(fs::file_size(file_ + ".html"), 0u);
}

// The wave of a 2 x 2 grid of size 10 at a whole frame, as the script's
// deform makes it: y = 0.7 sin(2 pi (x - 0.4 frame) / 3).
std::string ExpectWave(const std::string& object, int frame) {
  const double pi = std::acos(-1.0);
  std::string lines;
  for (int p = 0; p < 4; ++p) {
    const double x = p % 2 == 0 ? -5.0 : 5.0;
    const double z = p < 2 ? -5.0 : 5.0;
    const double y = 0.7 * std::sin(2 * pi * (x - 0.4 * frame) / 3);
    lines += "expect point " + object + " " + std::to_string(frame) + " " + std::to_string(p) +
             " " + Number(x) + " " + Number(y) + " " + Number(z) + " 1e-5\n";
  }
  return lines;
}

// standin-host, its script naming every file: both recorders write the
// wave under the name, the operator plays it in each load option, and
// applying from the folder finds an object's cache there.
TEST_P(UnicodeProgramPath, TheHostRecordsPlaysAndAppliesIt) {
  const std::string cache = file_ + ".pc2";
  // Point p of the one sample at (p, 2p, 3p), Z-up: the scene sees (p, 3p, -2p).
  zrtest::Sample sample;
  for (int p = 0; p < 4; ++p) sample.insert(sample.end(), {1.0 * p, 2.0 * p, 3.0 * p});
  zrtest::WriteFile(folder_ + "/applied.pc2", zrtest::Pc2File(4, 1.0f, 1.0f, {sample}));

  std::string script = "load " + Quoted(ZR_PLUGIN_LIBRARY) +
                       "\n"
                       "grid wave 2 2\n"
                       "deform wave wave 0.7 3 0.4\n"
                       "grid player 2 2\n"
                       "grid applied 2 2\n"
                       "run ZR_PC_Record " +
                       Quoted(cache) +
                       " wave 1 4 1 1 false\n"
                       "expect return true\n"
                       "run ZR_PC_RecordMany " +
                       Quoted(folder_) +
                       " wave 1 4 1 1 false\n"
                       "expect return true\n"
                       "select player\n"
                       "menu ZE_VazarErore\n"
                       "set player FileName " +
                       Quoted(cache) + "\n";
  for (const char* loadOption : {"stream", "frame", "memory"}) {
    script += "set player LoadOption " + std::string(loadOption) + "\n";
    for (int frame = 1; frame <= 4; ++frame) script += ExpectWave("player", frame);
  }
  script += "run ZR_PC_ApplyFromFolder " + Quoted(folder_) + " applied\nexpect return true\n";
  for (int p = 0; p < 4; ++p) {
    script += "expect point applied 1 " + std::to_string(p) + " " + Number(p) + " " +
              Number(3 * p) + " " + Number(-2 * p) + "\n";
  }
  const std::string path = Path("run.host");
  zrtest::WriteFile(path, zrtest::Bytes(script));
  const RunResult run =
      zrtest::RunProgram(ZR_STANDIN_HOST, {path}, {Dir(), GetParam().environment});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("[warning]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;

  // What both recorders wrote, read by pcache: the same cache.
  const RunResult same = Pcache({"diff", cache, folder_ + "/wave.pc2"});
  EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
  EXPECT_NE(same.out.find("equal, bit for bit"), std::string::npos) << same.out;
}

INSTANTIATE_TEST_SUITE_P(Names, UnicodeProgramPath, ::testing::ValuesIn(Cases()), Label);

}  // namespace
