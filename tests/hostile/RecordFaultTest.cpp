// Recording through the stand-in host program onto paths where the file
// cannot be written: the command answers false, the log says which file and
// why, and whatever was on disk before is still there, byte for byte.

#include <filesystem>
#include <map>
#include <sstream>

#include "HostileSupport.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

// Every file below `dir` with its bytes, folders as empty entries.
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
  std::map<std::string, Bytes> files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string path = it->path().string();
    files[path] = it->is_regular_file(ignored) ? ReadFile(path) : Bytes();
  }
  return files;
}

struct FaultCase {
  const char* name;
  // Sets up the place to record to in `files`; returns the path to record.
  std::string (*make)(const Scratch& files);
  // Shell text before the host's command line.
  const char* shellPrefix = "";
  bool needsNonRoot = false;  // run as an ordinary user, even when the test is root
};

std::string PreviousCache(const Scratch& files, const std::string& name) {
  const std::string path = files.Path(name);
  WriteFile(path, Pc2());
  return path;
}

const FaultCase kCases[] = {
    // A device that takes no data; empty, and the case skipped, where one
    // cannot be made.
    {"full_disk", [](const Scratch& files) { return files.MakeFullDevice("full"); }},
    // The disk fills part way through: a limit on the size of files this
    // process writes, and a recording larger than that limit over a cache
    // smaller than it.
    {"disk_fills_while_writing",
     [](const Scratch& files) { return PreviousCache(files, "kept.pc2"); },
     "trap '' XFSZ; ulimit -f 4; "},
    {"read_only_folder",
     [](const Scratch& files) {
       const std::string path = PreviousCache(files, "kept.pc2");
       chmod(files.Dir().c_str(), 0555);
       return path;
     },
     "", true},
    // A "folder" that not even root may create files in: a file.
    {"folder_nobody_can_write",
     [](const Scratch& files) { return PreviousCache(files, "plain.pc2") + "/cache.pc2"; }},
    {"missing_folder", [](const Scratch& files) { return files.Path("missing/cache.pc2"); }},
    {"path_names_a_directory",
     [](const Scratch& files) {
       const std::string path = files.Path("folder.pc2");
       mkdir(path.c_str(), 0700);
       WriteFile(path + "/inside.pc2", Pc2());
       return path;
     }},
};

// Test names and failure messages show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class RecordFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RecordFault, AnswersFalseNamesTheFileAndKeepsWhatWasThere) {
  const FaultCase& c = GetParam();
  std::string user;
  if (c.needsNonRoot && !UnprivilegedPrefix(user)) GTEST_SKIP() << "root writes in any folder";
  Scratch host, files;
  ASSERT_FALSE(host.Dir().empty());
  ASSERT_FALSE(files.Dir().empty());
  if (!user.empty()) chmod(host.Dir().c_str(), 0755);
  const std::string path = c.make(files);
  if (path.empty()) GTEST_SKIP() << "only root makes a device";
  const bool existed = fs::exists(path);
  const auto before = Snapshot(files.Dir());

  // 400 points over 3 frames: well over one write buffer and the file
  // size limit, in both layouts.
  std::string script = PlaybackPrelude() + "grid big 20 20\n";
  for (int pcType : {pcformat::kPc2, pcformat::kPts}) {
    script += "run ZR_PC_Record " + Quoted(path) + " big 1 3 1 " + std::to_string(pcType) +
              " true\n"
              "expect status OK\n"
              "expect return false\n";
  }
  const zrtest::RunResult run = RunHost(host, script, c.shellPrefix + user);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

  // One error for each run, naming the file.
  std::istringstream log(run.err);
  int errors = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("[error] ", 0) != 0) continue;
    ++errors;
    EXPECT_NE(line.find(path), std::string::npos) << line;
  }
  EXPECT_EQ(errors, 2) << run.err;

  chmod(files.Dir().c_str(), 0700);
  EXPECT_EQ(Snapshot(files.Dir()), before) << "files changed or left behind";
  EXPECT_EQ(fs::exists(path), existed);
}

INSTANTIATE_TEST_SUITE_P(Faults, RecordFault, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

// A file with a second name is written in place, and so emptied when the
// recording begins: a recording that stops part way (the object's point
// count changes at frame 2) says that its earlier content is lost, never
// that it was not written, and both names show what is left of it.
TEST(RecordFault, ARecordingInPlaceThatStopsSaysWhatTheFileLost) {
  Scratch host;
  ASSERT_FALSE(host.Dir().empty());
  host.Write("f.1.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"));
  host.Write("f.2.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\n"));
  const std::string cache = host.Write("cache.pc2", Pc2());
  fs::create_hard_link(cache, host.Path("twin.pc2"));
  const zrtest::RunResult run =
      RunHost(host, PlaybackPrelude() + "objseq seq " + Quoted(host.Path("f.%d.obj")) +
                        " 1 2\n"
                        "run ZR_PC_Record " +
                        Quoted(cache) +
                        " seq 1 2 1 1 true\n"
                        "expect return false\n");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("[error] RO_Rezed: the point count of \"seq\" changed from 4 to 3 at "
                         "frame 2; recording stopped and the point cache file \"" +
                         cache +
                         "\" could not be written whole (the file has more than one name, so "
                         "it was written in place, and that stopped part way; its earlier "
                         "content is lost, and it is empty)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(cache), Bytes());
  EXPECT_EQ(ReadFile(host.Path("twin.pc2")), Bytes());
}

// After a failed recording the command still records where it can.
TEST(RecordFault, ASoundPathRecordsAfterAFailure) {
  Scratch host;
  ASSERT_FALSE(host.Dir().empty());
  const std::string good = host.Path("good.pc2");
  const zrtest::RunResult run =
      RunHost(host, PlaybackPrelude() + "run ZR_PC_Record " + Quoted(host.Path("no/such.pc2")) +
                        " g 1 3 1 1 true\n"
                        "expect return false\n"
                        "run ZR_PC_Record " +
                        Quoted(good) +
                        " g 1 3 1 1 true\n"
                        "expect return true\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(good).size(), 32u + 3 * kPoints * 12);
}

}  // namespace
}  // namespace hostile
