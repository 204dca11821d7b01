// Every command reads every input that convert reads (PC2, PTS and MDD
// files whole or cut short, OBJ sequences, glTF assets, USD layers), through
// the core's recogniser; files that are none of them are named as what they
// are (exit 2), never read as a cache.

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

struct NotACache {
  std::string name;
  zrtest::Bytes bytes;
  std::string says;  // after "pcache: FILE: "
};

std::vector<NotACache> NotCaches() {
  zrtest::Bytes pc2LookAlike = zrtest::Bytes(SmallPc2());
  pc2LookAlike.PutInt(8, 0x58324548);  // "HE2X": the magic's zero byte is an X
  zrtest::Bytes binary;
  for (int i = 0; i < 300; ++i) binary.Int(i * 2654435761u);
  return {
      {"README", zrtest::Bytes("# Caches\n\nThe shots' caches live here.\n"),
       "is text, no point cache"},
      {"mesh.obj", zrtest::Bytes("# exported\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
       "is an OBJ file, no point cache (pcache reads a sequence of OBJ files through a pattern "
       "such as f.%04d.obj)"},
      {"shot.blend", zrtest::Bytes("BLENDER-v304RENDH").Zeros(200),
       "is no point cache: it is a Blender scene (.blend)"},
      {"look_alike.pc2", pc2LookAlike,
       "is no point cache: it begins with \"POINTCACHE2\", but its twelfth byte is not the zero "
       "of the PC2 magic"},
      {"noise.bin", binary,
       "is no point cache: it does not begin with the PC2 magic, and its counts describe no PTS "
       "or MDD file of 1200 bytes"},
      {"short", zrtest::Bytes("hi"), "is text, no point cache"},
  };
}

// Every command, reading `in`; outputs go to `out` and its kin.
std::vector<std::vector<std::string>> EveryCommand(const std::string& in, const std::string& out) {
  return {
      {"info", in},
      {"info", in, "--json"},
      {"check", in},
      {"dump", in, "--sample", "0"},
      {"dump", in, "--frame", "1"},
      {"plot", in, "--point", "0", "-o", out + ".svg"},
      {"preview", in, "-o", out + ".html"},
      {"diff", in, in},
      {"convert", in, out + ".pc2"},
  };
}

TEST_F(Pcache, EveryCommandNamesWhatIsNoPointCache) {
  for (const NotACache& file : NotCaches()) {
    const std::string path = scratch_.Write(file.name, file.bytes);
    for (const auto& args : EveryCommand(path, Path("out"))) {
      const RunResult run = RunPcache(args);
      EXPECT_EQ(run.exitCode, 2) << args[0] << " " << file.name;
      EXPECT_EQ(run.err, "pcache: " + path + ": " + file.says + "\n") << args[0];
      EXPECT_EQ(run.out, "") << args[0] << " " << file.name;
    }
  }
  EXPECT_EQ(zrtest::FolderListing(Dir()).size(), NotCaches().size());
}

// A cache cut short inside its header is still a cache: check names what is
// missing. A PTS file without its trailer still is one too.
TEST_F(Pcache, ACacheCutShortIsStillACache) {
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"empty.pc2", ""},
           {"magic_cut.pc2", kMagic.substr(0, 7)},
           {"pts_cut.pts", SmallPts().substr(0, 3)},
           {"no_trailer.pts", SmallPts().substr(0, 84)},
           {"mdd_cut.mdd", std::string(3, '\0')}}) {
    const RunResult run = RunPcache({"check", Make(name, bytes)});
    EXPECT_EQ(run.exitCode, 1) << name << ": " << run.err;
    EXPECT_EQ(run.out.find("no point cache"), std::string::npos) << run.out;
  }
}

// What a command says on stderr, but for the note on glTF's axes that every
// read of an asset gives.
std::string Said(const RunResult& run) {
  std::string said;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": note: axes: ") == std::string::npos) said += line + "\n";
  }
  return said;
}

struct Input {
  const char* name;
  std::string path;    // in the test's folder
  const char* layout;  // as info names it
  // What check finds, beyond "ok": the operator's words of a cache that
  // plays cut short.
  const char* note;
};

class EveryInput : public Pcache {
 protected:
  // walk.pc2 and what convert makes of it, and an MDD and a PC2 file cut
  // short in their third sample, named as what they are.
  std::vector<Input> Inputs() {
    const std::string walk = Make("walk.pc2", SmallPc2());
    for (const char* out : {"walk.mdd", "seq/f.%04d.obj", "walk.glb", "walk.usda"}) {
      const RunResult run = RunPcache({"convert", walk, Path(out)});
      EXPECT_EQ(run.exitCode, 0) << out << ": " << run.err;
    }
    const std::string mdd = ReadFile(Path("walk.mdd"));
    Make("cut.mdd", mdd.substr(0, mdd.size() - 13));
    Make("cut.pc2", SmallPc2().substr(0, 32 + 48 + 13));
    const char* cutShort =
        "plays only the first 2 of its 3 samples: the file is cut short, and later frames hold "
        "the last of them";
    return {
        {"pc2", "walk.pc2", "PC2, version 1", nullptr},
        {"mdd", "walk.mdd", "MDD", nullptr},
        {"obj_sequence", "seq/f.%04d.obj", "OBJ sequence", nullptr},
        {"glb", "walk.glb", "glTF binary", nullptr},
        {"usda", "walk.usda", "USD text", nullptr},
        {"mdd_cut_short", "cut.mdd", "MDD", cutShort},
        {"pc2_cut_short", "cut.pc2", "PC2, version 1", cutShort},
    };
  }
};

// Each command reads each input the same way: the same points at the same
// frames, a file cut short playing the samples it holds whole, in the
// operator's words; only convert and diff, which would copy what is
// missing, refuse a file cut short, naming what it is.
TEST_F(EveryInput, IsReadByEveryCommand) {
  for (const Input& input : Inputs()) {
    const std::string path = Path(input.path);
    const std::string note = input.note ? std::string(input.note) : "";

    RunResult run = RunPcache({"info", path});
    EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.err;
    EXPECT_NE(run.out.find("\nlayout        " + std::string(input.layout) + "\npoints        2\n" +
                           "samples       3\nstart frame   1"),
              std::string::npos)
        << input.name << ": " << run.out;

    run = RunPcache({"check", path});
    EXPECT_EQ(run.exitCode, input.note ? 1 : 0) << input.name << ": " << run.out << run.err;
    EXPECT_EQ(run.out,
              input.note
                  ? path + ": " + note + "\n"
                  : path + ": ok (" +
                        std::string(input.layout).substr(0, std::string(input.layout).find(',')) +
                        ", 2 points, 3 samples)\n")
        << input.name;

    run = RunPcache({"dump", path, "--sample", "0"});
    EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "0 0 0.5 -0\n1 1 1.5 -1\n") << input.name;

    // Frame 1.5, between the first two samples, which every input holds.
    run = RunPcache({"dump", path, "--frame", "1.5"});
    EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "0 5 5.5 -5\n1 6 6.5 -6\n") << input.name;
    EXPECT_EQ(Said(run), input.note ? "pcache: " + path + ": note: " + note + "\n" : "")
        << input.name;

    run = RunPcache({"plot", path, "--point", "1", "-o", Path("out.svg")});
    EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.err;
    EXPECT_EQ(Said(run), input.note ? "pcache: " + path + ": note: " + note + "\n" : "")
        << input.name;

    run = RunPcache({"preview", path, "-o", Path("out.html")});
    EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.err;
    EXPECT_EQ(Said(run), input.note ? "pcache: " + path + ": note: " + note + "\n" : "")
        << input.name;

    run = RunPcache({"diff", path, Path("walk.pc2")});
    const RunResult convert = RunPcache({"convert", path, Path("out.pc2")});
    if (input.note) {
      // Its two whole samples are compared and converted, and said to be.
      const std::string kept = "pcache: " + path + ": note: is " +
                               (input.layout[0] == 'M' ? "an MDD" : "a PC2") +
                               " file cut short at sample 2 of 3: its first 2 sample(s), the "
                               "whole ones, are read\n";
      const std::string rate = input.layout[0] == 'M'
                                   ? "pcache: " + path +
                                         ": note: its times in seconds lie 1/25 s apart: read "
                                         "at 25 frames per second (--fps gives another)\n"
                                   : "";
      EXPECT_EQ(run.exitCode, 1) << input.name << ": " << run.out;
      for (const char* line : {"header: the sample counts differ (2, 3)\n",
                               "positions: the same bits in 2 samples\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
      }
      EXPECT_EQ(run.err, kept + rate);
      EXPECT_EQ(convert.exitCode, 0) << input.name;
      EXPECT_EQ(convert.err, kept + rate + KeptAxes(Path("out.pc2")));
      run = RunPcache({"diff", Path("out.pc2"), Path("walk.pc2"), "--json"});
      EXPECT_NE(run.out.find("\"differences\":[\"the sample counts differ (2, 3)\"]"),
                std::string::npos)
          << run.out;
    } else {
      EXPECT_EQ(run.exitCode, 0) << input.name << ": " << run.out << run.err;
      EXPECT_EQ(convert.exitCode, 0) << input.name << ": " << convert.err;
    }
  }
}

}  // namespace
}  // namespace pcache_test
