// No command writes over a file it reads: an output that is an input by the
// same name, by another name of the same file, through a link to it or
// through a linked folder is refused before anything is written.

#include <algorithm>
#include <filesystem>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

namespace fs = std::filesystem;

// One command line under test. The test creates every file that any row reads, so a new row may
// name only a.pc2, rest.obj, f.1.obj or f.2.obj unless the test makes more.
struct Writer {
  const char* name;
  std::string risked;  // the input that the output may be, in the folder
  // The command that reads the files of `dir` and writes `out`.
  std::vector<std::string> (*args)(const std::string& dir, const std::string& out);
};

// Lets a row whose output is a pattern keep the folder that the way chose while replacing the file
// name.
std::string FolderOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

// `dir` is where the inputs are read, and `out` is the path a Way returned, which leads to the
// same file as `risked`. The lambdas capture nothing, so they convert to the plain function
// pointer in Writer.
const Writer kWriters[] = {
    {"convert", "a.pc2",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"convert", dir + "/a.pc2", out, "--layout", "pc2", "--start", "5"};
     }},
    {"convert_to_mdd", "a.pc2",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"convert", dir + "/a.pc2", out, "--layout", "mdd"};
     }},
    {"convert_a_sequence", "f.1.obj",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"convert", dir + "/f.%d.obj", out, "--layout", "pts"};
     }},
    {"convert_to_a_sequence_over_its_mesh", "f.1.obj",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       // The input at risk is the mesh, not the cache: the pattern covers f.1.obj, the very file
       // given to --mesh.
       return {"convert", dir + "/a.pc2", FolderOf(out) + "/f.%d.obj", "--mesh", dir + "/f.1.obj"};
     }},
    {"convert_a_sequence_to_a_sequence", "f.1.obj",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       // For same_name the input and output patterns are equal; for hard_link they differ in
       // folder, and only f.1.obj is shared.
       return {"convert", dir + "/f.%d.obj", FolderOf(out) + "/f.%d.obj"};
     }},
    {"plot", "a.pc2",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"plot", dir + "/a.pc2", "--point", "0", "-o", out};
     }},
    {"preview", "a.pc2",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"preview", dir + "/a.pc2", "-o", out};
     }},
    {"preview_over_its_mesh", "rest.obj",
     [](const std::string& dir, const std::string& out) -> std::vector<std::string> {
       return {"preview", dir + "/a.pc2", "--mesh", dir + "/rest.obj", "-o", out};
     }},
};

// How the output leads to the input: the path to write, made in `dir`.
struct Way {
  const char* name;
  // Called once the inputs exist, since the links need `risked` in place; returns the path that
  // the command is told to write.
  std::string (*make)(const std::string& dir, const std::string& risked);
};

const Way kWays[] = {
    {"same_name",
     [](const std::string& dir, const std::string& risked) { return dir + "/" + risked; }},
    {"hard_link",
     [](const std::string& dir, const std::string& risked) {
       // A hard link is a second name of equal standing, so resolving paths does not reveal it;
       // the identity of the file has to be compared.
       fs::create_directories(dir + "/hard");
       fs::create_hard_link(dir + "/" + risked, dir + "/hard/" + risked);
       return dir + "/hard/" + risked;
     }},
#ifndef _WIN32
    {"symbolic_link",
     [](const std::string& dir, const std::string& risked) {
       fs::create_directories(dir + "/link");
       // A relative target is resolved from the link's own folder, so ../a.pc2 inside link leads
       // back to a.pc2 in `dir`.
       fs::create_symlink("../" + risked, dir + "/link/" + risked);
       return dir + "/link/" + risked;
     }},
    {"linked_folder",
     [](const std::string& dir, const std::string& risked) {
       // The link points at the folder that holds it, so linked/a.pc2 is a.pc2 itself though no
       // file is a link.
       fs::create_directory_symlink(".", dir + "/linked");
       return dir + "/linked/" + risked;
     }},
#endif
};

class OwnInput : public Pcache, public ::testing::WithParamInterface<Writer> {};

TEST_P(OwnInput, IsNeverWrittenOver) {
  const Writer& writer = GetParam();
  const std::string mesh = "v 0 0 0\nv 1 0 0\n";  // the cache's two points
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    // Each way gets its own folder, so the links of one cannot change the listing of the next.
    const std::string dir = Path(way.name);
    fs::create_directories(dir);
    Make(std::string(way.name) + "/a.pc2", SmallPc2());
    for (const char* name : {"rest.obj", "f.1.obj", "f.2.obj"}) {
      Make(std::string(way.name) + "/" + name, mesh);
    }
    const std::string out = way.make(dir, writer.risked);
    const std::string before = ReadFile(dir + "/" + writer.risked);
    // Taken after the way has made its links; otherwise they would count as files the command
    // wrote.
    const std::vector<std::string> listing = zrtest::FolderListing(dir);

    const RunResult run = RunPcache(writer.args(dir, out));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(": would replace the input "), std::string::npos) << run.err;
    // Exactly one line on stderr: the refusal comes without further notes or errors.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadFile(dir + "/" + writer.risked), before);
    // Unchanged contents are not enough: a leftover temporary file or other frames of a sequence
    // would show up here.
    EXPECT_EQ(zrtest::FolderListing(dir), listing);
  }
}

// The row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, OwnInput, ::testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pcache_test
