// Files that are no point cache are named so by every command that reads a
// cache (exit 2), with what they look like instead, and never read as PTS.

#include <algorithm>
#include <filesystem>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

struct NotACache {
  std::string name;
  zrtest::Bytes bytes;
  std::string says;  // after "not a point cache: "
};

std::vector<NotACache> NotCaches() {
  zrtest::Bytes pc2LookAlike = zrtest::Bytes(SmallPc2());
  pc2LookAlike.PutInt(8, 0x58324548);  // "HE2X": the magic's zero byte is an X
  zrtest::Bytes binary;
  for (int i = 0; i < 300; ++i) binary.Int(i * 2654435761u);
  return {
      {"scene.mdd", zrtest::MddFile(2, {0, 0.04f}, {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}),
       "it is an MDD file (2 frames of 2 points), which pcache convert reads"},
      {"README", zrtest::Bytes("# Caches\n\nThe shots' caches live here.\n"), "it is text"},
      {"mesh.obj", zrtest::Bytes("# exported\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
       "it is text, an OBJ mesh by its lines"},
      {"shot.blend", zrtest::Bytes("BLENDER-v304RENDH").Zeros(200), "it is a Blender scene"},
      {"look_alike.pc2", pc2LookAlike, "its twelfth byte is not the zero of the PC2 magic"},
      {"noise.bin", binary, "its counts describe no PTS or MDD file of 1200 bytes"},
      {"short", zrtest::Bytes("hi"), "it is text"},
  };
}

TEST_F(Pcache, EveryReaderNamesWhatIsNoPointCache) {
  const std::string svg = Path("out.svg");
  const std::string html = Path("out.html");
  for (const NotACache& file : NotCaches()) {
    const std::string path = scratch_.Write(file.name, file.bytes);
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},
        {"info", path, "--json"},
        {"check", path},
        {"dump", path, "--sample", "0"},
        {"dump", path, "--frame", "1"},
        {"plot", path, "--point", "0", "-o", svg},
        {"preview", path, "-o", html},
        {"diff", path, path},
        {"convert", path, Path("out.pc2")},
    };
    for (const auto& args : commands) {
      if (args[0] == "diff" || args[0] == "convert") {
        if (file.name == "scene.mdd") continue;  // these read MDD files
      }
      const RunResult run = RunPcache(args);
      EXPECT_EQ(run.exitCode, 2) << args[0] << " " << file.name;
      EXPECT_EQ(run.err.rfind("pcache: " + path + ": not a point cache: ", 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(file.says), std::string::npos) << args[0] << ": " << run.err;
      EXPECT_EQ(run.out, "") << args[0] << " " << file.name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(svg));
  EXPECT_FALSE(std::filesystem::exists(html));
  EXPECT_FALSE(std::filesystem::exists(Path("out.pc2")));
}

// A cache cut short inside its header is still a cache: check names what is
// missing. A PTS file without its trailer still is one too.
TEST_F(Pcache, ACacheCutShortIsStillACache) {
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"empty.pc2", ""},
           {"magic_cut.pc2", kMagic.substr(0, 7)},
           {"pts_cut.pts", SmallPts().substr(0, 3)},
           {"no_trailer.pts", SmallPts().substr(0, 84)}}) {
    const RunResult run = RunPcache({"check", Make(name, bytes)});
    EXPECT_EQ(run.exitCode, 1) << name << ": " << run.err;
    EXPECT_EQ(run.out.find("not a point cache"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace pcache_test
