// ZR_PC_RecordMany as the host runs it: many objects over one range in one
// pass over time, a file each, the same bytes as ZR_PC_Record's for each,
// refused before anything is written where two would share a file, and all
// or nothing where one object fails.

#include <clocale>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RecordHostFixture.h"
#include "Utf8Locale.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using V = XSI::CValue;
// The status where the objects themselves cannot be found: the return value is then empty. Bad
// frames, clashing names and failed recordings keep status 0 and return false instead.
constexpr unsigned kInvalidArgument = 0x80070057;

using zrtest::Utf8Locale;

class RecordMany : public RecordCommand {
 protected:
  // `files` is the target folder and `names` a comma-separated list, where an empty list takes the
  // selection. `rest` holds start, end, step, pcType and world by position; a shorter `rest`
  // leaves the trailing ones to the command's defaults.
  RecordRun Run(const std::string& files, const std::string& names, std::vector<V> rest) {
    XSI::CValueArray values;
    values.Add(V(XSI::FromUtf8(files)));
    values.Add(V(XSI::FromUtf8(names)));
    for (const V& v : rest) values.Add(v);
    RecordRun run;
    run.status = host_.RunCommand("ZR_PC_RecordMany", values, run.returnValue);
    return run;
  }

  // Returns the path, so a test can create and name the folder in one step; a folder that already
  // exists is no error.
  std::string Folder(const std::string& name) {
    fs::create_directories(PathOf(name));
    return PathOf(name);
  }

  // Every entry of a folder with its bytes ("<folder>" for one).
  static std::map<std::string, std::string> Snapshot(const std::string& dir) {
    // Keyed by name because directory_iterator gives no fixed order. A leftover temporary shows up
    // as an extra key, so comparing two snapshots also proves that none stayed behind.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
      entries[entry.path().filename().string()] =
          entry.is_directory() ? "<folder>" : ReadBytes(entry.path().string()).str();
    }
    return entries;
  }

  // Animated in shape and place, so that object and world space differ.
  void AddAnimatedObjects() {
    // The keys at frames 1 and 9 differ, so the placement changes over the sampled ranges as well
    // as the shape.
    host_.AddGrid("wave", 5, 4, 8);
    standin::Deformation wave;
    wave.amplitude = 0.7;
    wave.wavelength = 3;
    wave.speed = 0.4;
    host_.AddDeformation("wave", wave);
    host_.AddKey("wave", {1, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}});
    host_.AddKey("wave", {9, {-4, 6, 0.5}, {10, 70, -20}, {1, 2, 0.5}});
    host_.AddGrid("twist", 3, 6, 4);
    standin::Deformation twist;
    twist.kind = standin::Deformation::Kind::Twist;
    twist.degreesPerFrame = 13;
    host_.AddDeformation("twist", twist);
    host_.AddKey("twist", {2, {0, 0, 0}, {0, 0, 45}, {3, 3, 3}});
    AddPointObject("dot", 0.1, -0.2, 0.3);
  }
};

// Records the objects one by one into one folder and together into another, then compares the two
// snapshots. File names must therefore agree as well as contents.
TEST_F(RecordMany, EachFileHoldsTheBytesZrPcRecordWritesForItsObject) {
  AddAnimatedObjects();
  const char* objects[] = {"wave", "twist", "dot"};
  struct Case {
    int pcType;
    bool world;
    double start, end, step;
  };
  // The layout 0 cases keep whole frames and steps, because that layout refuses a step of 0.5 (see
  // the refusal test below). From 1 to 6 by 2 the quotient 2.5 rounds up to 3, which gives 4
  // samples at 1, 3, 5 and 7, the last past the end.
  const Case cases[] = {
      {1, false, 1.5, 4, 0.5}, {1, true, 1.5, 4, 0.5}, {1, true, -2, 7, 0.3},
      {0, false, 1, 6, 1},     {0, true, 1, 6, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("pcType " + std::to_string(c.pcType) + " world " + std::to_string(c.world) +
                 " step " + std::to_string(c.step));
    // Both folders take the same number, and n is raised only in the second name, so files of one
    // case never enter the snapshot of the next.
    const std::string one = Folder("one" + std::to_string(n));
    const std::string many = Folder("many" + std::to_string(n++));
    // ZR_PC_RecordMany is given only a folder and picks the extension from pcType itself; the
    // single recordings must be named to match.
    const char* extension = c.pcType == 1 ? ".pc2" : ".pts";
    for (const char* object : objects) {
      ASSERT_TRUE(static_cast<bool>(
          Record(one + "/" + object + extension, object, c.start, c.end, c.step, c.pcType, c.world)
              .returnValue));
    }
    // Drops what the single recordings logged, so the count of three below covers the batch alone.
    host_.ClearLog();
    // The blank after the first comma is deliberate: it must not become part of the name "twist".
    const RecordRun run =
        Run(many, "wave, twist,dot", {V(c.start), V(c.end), V(c.step), V(c.pcType), V(c.world)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_TRUE(static_cast<bool>(run.returnValue));
    EXPECT_EQ(Snapshot(many), Snapshot(one));
    const auto told = LogOf(XSI::siInfoMsg);
    // One info message per object, in the order named, so index 1 is "twist". The assert guards
    // that index.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[1].message.find("recorded \"twist\" to \"" + many + "/twist" + extension),
              std::string::npos)
        << told[1].message;
  }
}

// At every sample time the scene is evaluated once, for all the objects;
// ZR_PC_Record evaluates its own object at each.
TEST_F(RecordMany, TheSceneIsEvaluatedOncePerSampleTime) {
  AddAnimatedObjects();
  // The empty name list below makes the command take this selection.
  host_.Select({"dot", "wave", "twist"});
  host_.ClearEvaluations();
  ASSERT_TRUE(static_cast<bool>(
      Run(Folder("many"), "", {V(1.0), V(3.0), V(0.5), V(1), V(true)}).returnValue));
  // From 1 to 3 by 0.5 makes 5 samples. Halves are exact in binary, so the frames can be compared
  // with ==.
  const double times[] = {1, 1.5, 2, 2.5, 3};
  const auto& evaluations = host_.GetEvaluations();
  ASSERT_EQ(evaluations.size(), 5u);
  for (std::size_t i = 0; i < evaluations.size(); ++i) {
    EXPECT_EQ(evaluations[i].item, "Scene_Root");
    EXPECT_EQ(evaluations[i].frame, times[i]);
  }
  // Files() lists the scratch folder itself, so this shows that nothing was written beside the
  // target folder.
  EXPECT_EQ(Files(), std::vector<std::string>{"many"});
  EXPECT_EQ(Snapshot(PathOf("many")).size(), 3u);

  host_.ClearEvaluations();
  ASSERT_TRUE(static_cast<bool>(Record(PathOf("dot.pc2"), "dot", 1, 3, 0.5, 1, true).returnValue));
  ASSERT_EQ(host_.GetEvaluations().size(), 5u);
  EXPECT_EQ(host_.GetEvaluations()[4].item, "dot");
}

// Names that would land on one file, here or on Windows, are refused
// before anything is written, naming both objects.
TEST_F(RecordMany, TwoObjectsOnOneFileAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* first;
    const char* second;
    const char* earlier;  // a file already there, which must stay as it was
  };
  const Case cases[] = {
      {"a:b", "a*b", "a_b.pc2"},
      {"Arm", "arm", "arm.pc2"},
      {"leg.", "leg_", "leg_.pc2"},
      {"CON", "_CON", "_CON.pc2"},
#ifndef _WIN32
      // Fullwidth, Armenian and Latin Extended-B capitals and their small
      // letters (beyond the Windows C locale, which has a byte for U+00FF
      // at most).
      {"\xEF\xBC\xA1rm", "\xEF\xBD\x81rm", "\xEF\xBD\x81rm.pc2"},
      {"\xD4\xB1", "\xD5\xA1", "\xD5\xA1.pc2"},
      {"\xC6\x87", "\xC6\x88", "\xC6\x87.pc2"},
#endif
  };
  const Utf8Locale utf8;
  const std::string folder = Folder("caches");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    AddPointObject(c.first);
    AddPointObject(c.second);
    AddPointObject(std::string(c.first) + "_bystander");
    zrtest::WriteFile(folder + "/" + c.earlier, zrtest::Bytes("earlier"));
    const auto before = Snapshot(folder);
    host_.ClearLog();
    const RecordRun run =
        Run(folder, std::string(c.first) + "_bystander," + c.first + "," + c.second,
            {V(1.0), V(4.0), V(1.0)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_FALSE(static_cast<bool>(run.returnValue));
    EXPECT_EQ(Snapshot(folder), before);
    ASSERT_EQ(host_.GetLog().size(), 1u);
    const std::string& message = host_.GetLog()[0].message;
    EXPECT_EQ(host_.GetLog()[0].severity, XSI::siErrorMsg);
    for (const std::string& word : {std::string("\"") + c.first + "\" and \"" + c.second + "\"",
                                    std::string("were not recorded")}) {
      EXPECT_NE(message.find(word), std::string::npos) << word << " in " << message;
    }
  }
}

// One object that cannot be recorded stops the run: every file of the
// folder is as it was, none half-written, and the log says, object by
// object, what became of each.
TEST_F(RecordMany, AFailureOfOneObjectLeavesEveryEarlierFileAsItWas) {
  struct Case {
    const char* name;
    // Builds the failing object "b" and may alter the folder; lambdas without captures convert to
    // this plain pointer.
    void (*make)(standin::Host& host, const std::string& folder);
    const char* cause;
  };
  const Case cases[] = {
      {"point count changes at frame 3",
       [](standin::Host& host, const std::string&) {
         std::vector<standin::Mesh> frames(3);
         for (int f = 0; f < 3; ++f) {
           // The sequence starts at frame 1, so index 2 is frame 3, the first with 5 points. Two
           // samples succeed before the failure, so the run is already under way when it stops.
           frames[f].points.Resize(f < 2 ? 4 : 5);
           for (int i = 0; i < frames[f].points.GetCount(); ++i) frames[f].points[i].Set(i, f, 0);
         }
         host.AddMeshSequence("b", frames, 1);
       },
       "changed from 4 to 5 at frame 3"},
      {"a point at no finite position",
       [](standin::Host& host, const std::string&) {
         standin::Mesh mesh;
         mesh.points.Resize(2);
         mesh.points[1].Set(1, std::nan(""), 0);
         host.AddMesh("b", mesh);
       },
       "point 1 of \"b\" lies at (1, nan, 0) at frame 1"},
      {"a folder where its file would go",
       [](standin::Host& host, const std::string& folder) {
         host.AddGrid("b", 2, 2);
         // The old b.pc2 written by the loop below is still there, and a directory cannot be
         // created over a file.
         fs::remove(folder + "/b.pc2");
         fs::create_directory(folder + "/b.pc2");
       },
       "is a directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::Host& host = host_;
    // A scene of its own for each case: objects keep their names.
    if (n++ > 0) {
      // Frees the three names for new objects. n has already been raised, so the second case
      // renames "a" to "a_old2" and the suffixes stay distinct.
      for (const char* name : {"a", "b", "c"})
        host.GetObject(name).PutName(
            XSI::CString((std::string(name) + "_old" + std::to_string(n)).c_str()));
    }
    host.AddGrid("a", 3, 3);
    host.AddGrid("c", 2, 3);
    const std::string folder = Folder("caches" + std::to_string(n));
    for (const char* name : {"a", "b", "c"}) {
      zrtest::WriteFile(folder + "/" + name + ".pc2", zrtest::Bytes(std::string("old ") + name));
    }
    c.make(host, folder);
    // Taken after make, so that the directory the last case puts at b.pc2 counts as part of the
    // state to keep.
    const auto before = Snapshot(folder);
    host.ClearLog();
    // The failing object sits in the middle, so one object before it and one after it are both
    // checked.
    const RecordRun run = Run(folder, "a,b,c", {V(1.0), V(5.0), V(1.0)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_FALSE(static_cast<bool>(run.returnValue));
    EXPECT_EQ(Snapshot(folder), before) << "no file changed, no temporary left";
    const auto errors = LogOf(XSI::siErrorMsg);
    // The failed object is reported first, then "a" and "c" in the order named. The equal size of
    // the whole log shows that no success was announced.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(host.GetLog().size(), 3u);
    // rfind with position 0 matches only at the start of the message.
    EXPECT_EQ(errors[0].message.rfind("RO_Rezed: \"b\": ", 0), 0u) << errors[0].message;
    EXPECT_NE(errors[0].message.find(c.cause), std::string::npos) << errors[0].message;
    for (int i : {1, 2}) {
      const std::string& message = errors[i].message;
      const std::string file = folder + "/" + (i == 1 ? "a" : "c") + ".pc2";
      EXPECT_NE(message.find("\"" + file + "\" was not written"), std::string::npos) << message;
      EXPECT_NE(message.find("\"b\" failed"), std::string::npos) << message;
    }
  }
}

// Missing folders are made for the files, parents too; a run that fails
// removes again those it made, and one that cannot be made is refused in
// words that name it.
TEST_F(RecordMany, MissingFoldersAreMadeAndGoAgainWhenNothingIsRecorded) {
  host_.AddGrid("grid", 2, 2);
  standin::Mesh broken;
  broken.points.Resize(2);
  broken.points[1].Set(1, std::nan(""), 0);
  host_.AddMesh("broken", broken);
  zrtest::WriteFile(PathOf("afile"), zrtest::Bytes("a file"));
  struct Case {
    const char* given;               // below the scratch folder
    const char* names;               // objects
    std::vector<const char*> files;  // recorded; none: the run fails
    const char* gone;                // made by the run and removed again
    const char* refusal;             // in the error; null for none
  };
  const Case cases[] = {
      {"new/deeper", "grid", {"new/deeper/grid.pc2"}, nullptr, nullptr},
      {"slash/", "grid", {"slash/grid.pc2"}, nullptr, nullptr},
      {"each/{object}/v1.pc2",
       "grid, broken2",
       {"each/grid/v1.pc2", "each/broken2/v1.pc2"},
       nullptr,
       nullptr},
      {"fails/deep", "grid, broken", {}, "fails", nullptr},
      {"afile/sub", "grid", {}, nullptr, "cannot make the folder"},
  };
  host_.AddGrid("broken2", 2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    host_.ClearLog();
    const RecordRun run = Run(PathOf(c.given), c.names, {V(1.0), V(2.0), V(1.0)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(static_cast<bool>(run.returnValue), !c.files.empty());
    for (const char* file : c.files) {
      EXPECT_TRUE(fs::is_regular_file(PathOf(file))) << file;
    }
    if (c.gone != nullptr) {
      EXPECT_FALSE(fs::exists(PathOf(c.gone)));
    }
    if (c.refusal != nullptr) {
      const auto errors = LogOf(XSI::siErrorMsg);
      ASSERT_EQ(errors.size(), 1u);
      const std::string folder = PathOf("afile/sub/");
      EXPECT_NE(errors[0].message.find(c.refusal + std::string(" \"") + folder + "\": "),
                std::string::npos)
          << errors[0].message;
      EXPECT_TRUE(fs::is_regular_file(PathOf("afile")));
    }
  }
}

// The frames, step, layout and space are refused as ZR_PC_Record refuses
// them, in the same words, before anything is written.
TEST_F(RecordMany, RefusesTheArgumentsZrPcRecordRefuses) {
  host_.AddGrid("grid", 2, 2);
  const std::vector<V> cases[] = {
      {V(1.0), V(10.0)},  // the step 0 left out
      {V(8.0), V(2.0), V(1.0)},
      {V(1.0), V(10.0), V(0.5), V(0)},
      {V(1.0), V(10.0), V(1.0), V(2.5)},
      {V("one"), V(10.0), V(1.0)},
      {V(1.0), V(10.0), V(1.0), V(1), V("yes")},
  };
  const std::string folder = Folder("caches");
  for (const std::vector<V>& rest : cases) {
    std::string trace;
    for (const V& v : rest) trace += " " + XSI::ToUtf8(v.GetAsText());
    SCOPED_TRACE(trace);
    host_.ClearLog();
    // The same arguments, with the layout ZR_PC_RecordMany takes by default
    // where none is given.
    XSI::CValueArray values;
    values.Add(V(XSI::FromUtf8(PathOf("grid.pc2"))));
    values.Add(V("grid"));
    for (std::size_t i = 0; i < rest.size(); ++i) values.Add(rest[i]);
    for (std::size_t i = rest.size(); i < 4; ++i) values.Add(i < 3 ? V(0.0) : V(1));
    XSI::CValue returned;
    host_.RunCommand("ZR_PC_Record", values, returned);
    ASSERT_EQ(LogOf(XSI::siErrorMsg).size(), 1u);
    const std::string alone = LogOf(XSI::siErrorMsg)[0].message;
    const std::string cause = alone.substr(alone.find("was not recorded: ") + 18);

    host_.ClearLog();
    const RecordRun run = Run(folder, "grid", rest);
    EXPECT_EQ(run.status, 0u);
    EXPECT_FALSE(static_cast<bool>(run.returnValue));
    ASSERT_EQ(host_.GetLog().size(), 1u);
    EXPECT_NE(host_.GetLog()[0].message.find("were not recorded: " + cause), std::string::npos)
        << host_.GetLog()[0].message << "\nas ZR_PC_Record says: " << cause;
    EXPECT_TRUE(Snapshot(folder).empty());
  }
}

TEST_F(RecordMany, ObjectsThatAreNotThereOrNotChosenAreTheCallersError) {
  host_.AddGrid("grid", 2, 2);
  struct Case {
    const char* names;
    std::vector<std::string> selected;
    std::vector<std::string> words;
  };
  // A list of only blanks and commas counts as empty and falls back to the selection. In the last
  // case "grid" exists, yet the two missing names stop it from being recorded as well.
  const Case cases[] = {
      {"", {}, {"nothing is selected", "ZR_PC_RecordMany"}},
      {" , ", {}, {"nothing is selected"}},
      {"grid,nobody, ghost", {"grid"}, {"no objects \"nobody\" and \"ghost\" in the scene"}},
  };
  const std::string folder = Folder("caches");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    host_.Select(c.selected);
    host_.ClearLog();
    const RecordRun run = Run(folder, c.names, {V(1.0), V(4.0), V(1.0)});
    EXPECT_EQ(run.status, kInvalidArgument);
    EXPECT_TRUE(run.returnValue.IsEmpty());
    ASSERT_EQ(host_.GetLog().size(), 1u);
    for (const std::string& word : c.words) {
      EXPECT_NE(host_.GetLog()[0].message.find(word), std::string::npos)
          << word << " in " << host_.GetLog()[0].message;
    }
    EXPECT_TRUE(Snapshot(folder).empty());
  }
  // Named twice, or named and selected, an object is recorded once.
  host_.Select({"grid"});
  host_.ClearLog();
  EXPECT_TRUE(static_cast<bool>(Run(folder, "grid,grid", {V(1.0), V(4.0), V(1.0)}).returnValue));
  EXPECT_EQ(LogOf(XSI::siInfoMsg).size(), 1u);
}

#ifndef _WIN32
// A thousand objects in a host that may hold 128 descriptors: their files
// wait closed between samples, each written through the batch's one folder.
TEST_F(RecordMany, AThousandObjectsNeedNoDescriptorEach) {
  const std::string folder = Folder("caches");
  // The lowered limit applies to the child alone; the test process keeps its own. The objects also
  // exist only in the child, so the parent judges by the exit code and the files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{128, 128};
    // Exit code 10 means the limit could not be set, 11 that the run failed. _exit skips
    // destructors, so the child's copy of the fixture does not act on the scratch folder the
    // parent reads next.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
      names.push_back("o" + std::to_string(i));
      AddPointObject(names.back(), i, 0, 0);
    }
    host_.Select(names);
    const RecordRun run = Run(folder, "", {V(1.0), V(3.0), V(1.0), V(1), V(false)});
    _exit(run.status == 0u && static_cast<bool>(run.returnValue) ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
  // fail here first.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Snapshot(folder).size(), 1000u);
  const zrtest::Bytes last = ReadBytes(folder + "/o999.pc2");
  // A 32-byte header, then three samples of one point, each point three 4-byte floats: 68 bytes.
  // The third sample starts at 32 + 24 = 56, and object o999 was placed at x = 999.
  ASSERT_EQ(last.size(), 32u + 3 * 12);
  EXPECT_EQ(ValueAt<float>(last, 32 + 24), 999.0f) << "the third sample's x";
}
#endif

}  // namespace
