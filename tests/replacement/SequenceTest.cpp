// Files written together, through the core's FileReplacementBatch and the
// OBJ sequences of pcache convert built on it: every target keeps its earlier
// content until all the new files are complete, then all show the new; a
// failure part way leaves every earlier file exactly as it was, with no
// temporary file and no folder of the batch's left behind. And what every
// writer does to the temporaries it finds in its folder: those of writers
// that died go, a live writer's and a live batch's stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FileReplacement.h"
#include "ProgramRun.h"
#include "ProjectWriters.h"
#include "Scratch.h"

namespace {

namespace fs = std::filesystem;
using zrtest::Bytes;
using zrtest::FolderListing;
using zrtest::ReadFile;
using zrtest::RunResult;
using zrtest::Scratch;

// Every entry below `dir` with what it holds: a file's bytes, "<folder>".
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(dir).generic_string();
    entries[name] = it->is_directory() ? "<folder>" : ReadFile(it->path().string()).str();
  }
  return entries;
}

// The entries of `dir` named as temporaries are.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (zrtest::IsTemporaryName(name)) names.push_back(name);
  }
  return names;
}

bool Add(FileReplacementBatch& batch, const std::string& path, const std::string& text) {
  FileReplacement file;
  const bool added = file.WriteWhole(path.c_str(), text.data(), text.size(), batch);
  EXPECT_TRUE(added) << path << ": " << file.ErrorText();
  return added;
}

// ---------------------------------------------------------------- the core's batch

TEST(ReplacementBatch, ReplacesEveryFileAtCommitAndNoneBefore) {
  Scratch scratch;
  const std::string dir = scratch.Dir();
  scratch.Write("a", Bytes("old a"));
  scratch.Write("b", Bytes("old b"));
  scratch.Write("twin", Bytes("old twin"));
  fs::create_hard_link(scratch.Path("twin"), scratch.Path("twin.alias"));
  const auto before = Snapshot(dir);

  FileReplacementBatch batch;
  for (const char* name : {"a", "b", "c", "twin"}) {
    ASSERT_TRUE(Add(batch, scratch.Path(name), std::string("new ") + name));
  }
  EXPECT_EQ(batch.Count(), 4u);
  // Nothing shows yet but the batch's one folder, which holds the new files.
  auto waiting = Snapshot(dir);
  const std::vector<std::string> staging = Temporaries(dir);
  ASSERT_EQ(staging.size(), 1u);
  for (auto it = waiting.begin(); it != waiting.end();) {
    it = it->first.rfind(staging[0], 0) == 0 ? waiting.erase(it) : std::next(it);
  }
  EXPECT_EQ(waiting, before);

  ASSERT_TRUE(batch.Commit()) << batch.ErrorText();
  EXPECT_EQ(batch.Replaced(), 4u);
  const std::map<std::string, std::string> after = {{"a", "new a"},
                                                    {"b", "new b"},
                                                    {"c", "new c"},
                                                    {"twin", "new twin"},
                                                    {"twin.alias", "new twin"}};
  EXPECT_EQ(Snapshot(dir), after);  // the two names of twin are one file still
}

TEST(ReplacementBatch, LeavesEveryFileAsItWasUntilItCommits) {
  struct Case {
    const char* name;
    void (*end)(FileReplacementBatch& batch);
  };
  const Case cases[] = {
      {"abandoned", [](FileReplacementBatch& batch) { batch.Abandon(); }},
      {"destroyed", [](FileReplacementBatch&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.Write("a", Bytes("old a"));
    fs::create_directory(scratch.Path("folder"));
    const auto before = Snapshot(scratch.Dir());
    {
      FileReplacementBatch batch;
      ASSERT_TRUE(Add(batch, scratch.Path("a"), "new a"));
      ASSERT_TRUE(Add(batch, scratch.Path("b"), "new b"));
      FileReplacement file;
      EXPECT_FALSE(file.Begin(scratch.Path("folder").c_str(), batch));
      EXPECT_STREQ(file.ErrorText(), "is a directory");
      c.end(batch);
    }
    EXPECT_EQ(Snapshot(scratch.Dir()), before);
  }
}

// Files of a batch written side by side, each waiting closed between its
// writes: each goes on at its end, and all take their places at the
// batch's commit, which then tells each one's fate. A file of no batch
// cannot wait closed, and is left as it was.
TEST(ReplacementBatch, FilesWaitClosedBetweenTheirWrites) {
  Scratch scratch;
  scratch.Write("a", Bytes("old a"));
  const auto before = Snapshot(scratch.Dir());
  {
    FileReplacement alone;
    ASSERT_TRUE(alone.Begin(scratch.Path("a").c_str()));
    EXPECT_FALSE(alone.Suspend());
    EXPECT_STREQ(alone.ErrorText(), "only a file of a batch can wait closed");
    alone.Abandon();
  }
  EXPECT_EQ(Snapshot(scratch.Dir()), before);

  FileReplacementBatch batch;
  FileReplacement files[2];
  const char* const names[] = {"a", "b"};
  const char* const parts[][2] = {{"hel", "lo"}, {"wor", "ld"}};
  for (int part = 0; part < 2; ++part) {
    for (int i = 0; i < 2; ++i) {
      if (part == 0) {
        ASSERT_TRUE(files[i].Begin(scratch.Path(names[i]).c_str(), batch));
      }
      ASSERT_TRUE(files[i].Write(parts[i][part], std::string(parts[i][part]).size()));
      ASSERT_TRUE(files[i].Suspend()) << files[i].ErrorText();
      EXPECT_TRUE(files[i].IsOpen()) << "waiting closed, not done";
    }
  }
  for (FileReplacement& file : files) ASSERT_TRUE(file.Commit()) << file.ErrorText();
  EXPECT_EQ(ReadFile(scratch.Path("a")).str(), "old a") << "not before the batch's commit";
  ASSERT_TRUE(batch.Commit()) << batch.ErrorText();
  EXPECT_TRUE(batch.WasReplaced(0));
  EXPECT_TRUE(batch.WasReplaced(1));
  EXPECT_FALSE(batch.WasReplaced(2));
  const std::map<std::string, std::string> after = {{"a", "hello"}, {"b", "world"}};
  EXPECT_EQ(Snapshot(scratch.Dir()), after);
}

// ---------------------------------------------------------------- temporaries found

// Another writer's temporary in the folder of a write: one whose writer is
// alive (this process holds it open, writing) stays, as does a live batch's
// folder; one whose writer died (a file that nobody holds, as the system
// leaves it when it ends a process) goes, and so does a dead batch's folder
// of complete files. Only names of exactly the temporaries' shape are
// touched. Every writer of the project sweeps so.
TEST(FoundTemporaries, ThoseOfDeadWritersGoThoseOfLiveOnesStay) {
  Scratch work, place;
  ASSERT_TRUE(zrtest::writers::MakeSources(work.Dir()));
  const char* const kLookAlikes[] = {".zr-abcdefg.tmp", ".zr-abcdefghi.tmp", ".zr-abcdefgw.tmp",
                                     "x.zr-abcdefgh.tmp", ".zr-abcdefgh.tmpx"};
  for (const zrtest::Writer& writer : zrtest::kWriters) {
    SCOPED_TRACE(writer.name);
    FileReplacement live;
    ASSERT_TRUE(live.Begin(place.Path("live").c_str()));
    ASSERT_TRUE(live.Write("part, ", 6));
    FileReplacementBatch batch;
    ASSERT_TRUE(Add(batch, place.Path("frame"), "a frame"));
    const std::vector<std::string> alive = [&] {
      std::vector<std::string> names = Temporaries(place.Dir());
      std::sort(names.begin(), names.end());
      return names;
    }();
    ASSERT_EQ(alive.size(), 2u);

    place.Write(".zr-0123abcd.tmp", Bytes("a dead writer's"));
    fs::create_directory(place.Path(".zr-4567abcd.tmp"));
    place.Write(".zr-4567abcd.tmp/.zr-aaaaaaaa.tmp", Bytes("a dead batch's"));
    for (const char* name : kLookAlikes) place.Write(name, Bytes("mine"));

    const zrtest::WriterRun run = writer.run({work.Dir(), place.Path("out"), "", false});
    ASSERT_TRUE(run.succeeded) << run.message;
    std::vector<std::string> left = Temporaries(place.Dir());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, alive);
    for (const char* name : kLookAlikes) EXPECT_TRUE(fs::exists(place.Path(name))) << name;

    ASSERT_TRUE(live.Write("the rest", 8));
    ASSERT_TRUE(live.Commit()) << live.ErrorText();
    EXPECT_EQ(ReadFile(place.Path("live")), Bytes("part, the rest"));
    ASSERT_TRUE(batch.Commit()) << batch.ErrorText();
    EXPECT_EQ(ReadFile(place.Path("frame")), Bytes("a frame"));
    EXPECT_TRUE(Temporaries(place.Dir()).empty());
  }
}

// ---------------------------------------------------------------- pcache's OBJ sequences

// One point over `samples` samples from frame 1: point (s, 10 s, 100 s) at
// sample s, or (s, NaN, 100 s) at `badSample`.
Bytes OnePointCache(int samples, int badSample = -1, double offset = 0) {
  std::vector<zrtest::Sample> body;
  for (int s = 0; s < samples; ++s) {
    body.push_back({s + offset, s == badSample ? std::nan("") : 10.0 * s, 100.0 * s});
  }
  return zrtest::Pc2File(1, 1, 1, body);
}

RunResult Convert(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), args.begin(), args.end());
  RunResult run = zrtest::RunProgram(PCACHE_EXE, all);
  run.err.erase(std::remove(run.err.begin(), run.err.end(), '\r'), run.err.end());
  return run;
}

class ObjSequenceOutput : public zrtest::ScratchTest {
 public:
  std::string Pattern() const { return scratch.Path("seq/f.%04d.obj"); }
  std::string Frame(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "seq/f.%04d.obj", frame);
    return scratch.Path(name);
  }
};

// A conversion that fails at frame 4 of 5 (a value an OBJ file cannot hold,
// a frame whose name is a folder) writes none of the new sequence: the
// earlier one is exactly as it was, and the message says so.
TEST_F(ObjSequenceOutput, AFailurePartWayLeavesTheEarlierSequenceExactlyAsItWas) {
  const std::string earlier = scratch.Write("earlier.pc2", OnePointCache(5));
  const std::string good = scratch.Write("good.pc2", OnePointCache(5, -1, 0.5));
  const std::string bad = scratch.Write("bad.pc2", OnePointCache(5, 3, 0.5));
  struct Case {
    const char* name;
    std::string source;
    void (*prepare)(const ObjSequenceOutput& test);
    const char* says;
  };
  const Case cases[] = {
      {"a_value_an_obj_file_cannot_hold", bad, nullptr,
       "point 0 of sample 3 has y = nan, and an OBJ file holds finite numbers only; no file of "
       "the sequence has changed"},
      {"a_frame_that_is_a_folder", good,
       [](const ObjSequenceOutput& test) {
         fs::remove(test.Frame(4));
         fs::create_directory(test.Frame(4));
       },
       "not written: is a directory; no file of the sequence has changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch.Path("seq"));
    ASSERT_EQ(Convert({earlier, Pattern()}).exitCode, 0);
    if (c.prepare != nullptr) c.prepare(*this);
    const auto before = Snapshot(scratch.Path("seq"));
    ASSERT_EQ(before.size(), 5u);

    const RunResult run = Convert({c.source, Pattern()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(Frame(4)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(scratch.Path("seq")), before);
  }
}

// The folder that a conversion makes for its sequence goes again when the
// sequence is not written.
TEST_F(ObjSequenceOutput, AFolderMadeForASequenceThatFailsGoesAgain) {
  const std::string bad = scratch.Write("bad.pc2", OnePointCache(5, 3));
  const RunResult run = Convert({bad, scratch.Path("new/deeper/f.%d.obj")});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_FALSE(fs::exists(scratch.Path("new")));
}

// A new sequence shorter than the one it replaces says how many older
// frames remain beyond it, which a reader of the sequence would take for
// its own.
TEST_F(ObjSequenceOutput, AShorterSequenceSaysHowManyOlderFramesRemainBeyondIt) {
  ASSERT_EQ(Convert({scratch.Write("long.pc2", OnePointCache(8)), Pattern()}).exitCode, 0);
  const std::string earlierSix = ReadFile(Frame(6)).str();
  const RunResult run = Convert({scratch.Write("short.pc2", OnePointCache(5, -1, 0.5)), Pattern()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "pcache: " + Pattern() +
                ": note: 3 older frame(s) of a longer sequence remain beyond its last "
                "frame, from " +
                Frame(6) + " to " + Frame(8) + "; they join it when it is read\n" +
                "pcache: " + Pattern() +
                ": note: axes: (x, y, z) written as (x, z, -y), the cache's Z up to the OBJ "
                "sequence's Y up; scale kept\n");
  // The cache's Z-up (4.5, 40, 400), Y up as importers take an OBJ.
  EXPECT_NE(ReadFile(Frame(5)).str().find("v 4.5 400 -40"), std::string::npos);
  EXPECT_EQ(ReadFile(Frame(6)).str(), earlierSix);
}

#ifndef _WIN32
// A thousand frames under a limit of 32 descriptors: the batch holds one for
// its folder, never one per frame.
TEST_F(ObjSequenceOutput, AThousandFramesHoldADescriptorForTheFolderNotForEachFrame) {
  const std::string source = scratch.Write("many.pc2", OnePointCache(1000));
  const RunResult run =
      zrtest::RunProgram(PCACHE_EXE, {"convert", source, Pattern()}, {"", "prlimit --nofile=32 "});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FolderListing(scratch.Path("seq")).size(), 1000u);
  EXPECT_NE(ReadFile(Frame(1000)).str().find("v 999 99900 -9990"), std::string::npos);
}
#endif

}  // namespace
