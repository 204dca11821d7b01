// ZR_PC_ApplyFromFolder and the menu entry "ZE_VazarErore from Folder...":
// each object plays the cache of a folder that bears its name, in any layout
// the operator plays; the objects that get none are listed in one warning,
// and an object that has the operator already gets its FileName changed.

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordHostFixture.h"
#include "Utf8Locale.h"

namespace {

namespace fs = std::filesystem;
using V = XSI::CValue;
constexpr unsigned kInvalidArgument = 0x80070057;

using zrtest::Utf8Locale;

class ApplyFromFolder : public RecordCommand {
 protected:
  void SetUp() override {
    RecordCommand::SetUp();
    folder_ = PathOf("caches");
    fs::create_directories(folder_);
  }

  RecordRun Apply(const std::string& given, const std::string& names) {
    XSI::CValueArray values;
    values.Add(V(XSI::FromUtf8(given)));
    values.Add(V(XSI::FromUtf8(names)));
    RecordRun run;
    run.status = host_.RunCommand("ZR_PC_ApplyFromFolder", values, run.returnValue);
    return run;
  }

  // A cache of `points` points, one sample, in the layout of `file`'s
  // extension.
  void WriteCache(const std::string& file, int points) {
    const zrtest::Sample sample(3 * static_cast<std::size_t>(points), 0.5);
    const std::string extension = fs::path(file).extension().string();
    const zrtest::Bytes bytes = extension == ".pc2"   ? zrtest::Pc2File(points, 1, 1, {sample})
                                : extension == ".pts" ? zrtest::PtsFile(points, 25, {sample})
                                                      : zrtest::MddFile(points, {0.0f}, {sample});
    fs::create_directories(fs::path(folder_ + "/" + file).parent_path());
    zrtest::WriteFile(folder_ + "/" + file, bytes);
  }

  // The FileName of each operator the object has, in the order applied.
  std::vector<std::string> PlayedFiles(const std::string& object) const {
    std::vector<std::string> files;
    const auto operators = host_.GetOperators(object);
    for (std::size_t i = 0; i < operators.size(); ++i) {
      EXPECT_EQ(operators[i].type, "ZE_VazarErore");
      for (const standin::ParameterInfo& p : host_.GetParameters(object, static_cast<int>(i))) {
        if (p.name == "FileName") files.push_back(XSI::ToUtf8(p.value.GetAsText()));
      }
    }
    return files;
  }

  std::string folder_;
};

// One folder, every case at once: the layouts, the one that wins, a name
// made safe, an operator that is there already, and the objects that get
// nothing, listed in one warning.
TEST_F(ApplyFromFolder, EachObjectPlaysTheFileThatBearsItsName) {
  host_.AddGrid("both", 2, 2);      // both.pc2 and both.mdd: PC2 wins
  host_.AddGrid("motion", 2, 2);    // motion.mdd alone
  host_.AddGrid("plain", 2, 2);     // plain.pts
  host_.AddGrid("arm:left", 2, 2);  // arm_left.pc2, its name made safe
  host_.AddGrid("played", 2, 2);    // has the operator already
  host_.AddGrid("bigger", 3, 3);    // bigger.pc2 holds 4 points, not 9
  host_.AddGrid("absent", 2, 2);    // no file
  for (const char* file :
       {"both.pc2", "both.mdd", "motion.mdd", "plain.pts", "arm_left.pc2", "played.pc2"}) {
    WriteCache(file, 4);
  }
  WriteCache("bigger.pc2", 4);
  WriteCache("old/played.pc2", 4);
  host_.Select({"played"});
  ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore"), 0u);
  host_.SetParameter("played", 0, "FileName", V(XSI::FromUtf8(folder_ + "/old/played.pc2")));
  host_.ClearLog();

  const RecordRun run = Apply(folder_, "both,motion,plain,arm:left,played,bigger,absent");
  EXPECT_EQ(run.status, 0u);
  EXPECT_FALSE(static_cast<bool>(run.returnValue)) << "two objects got no cache";

  const struct {
    const char* object;
    std::vector<std::string> files;
  } expected[] = {
      {"both", {folder_ + "/both.pc2"}},
      {"motion", {folder_ + "/motion.mdd"}},
      {"plain", {folder_ + "/plain.pts"}},
      {"arm:left", {folder_ + "/arm_left.pc2"}},
      {"played", {folder_ + "/played.pc2"}},
      {"bigger", {}},
      {"absent", {}},
  };
  for (const auto& e : expected) EXPECT_EQ(PlayedFiles(e.object), e.files) << e.object;

  const auto warnings = LogOf(XSI::siWarningMsg);
  ASSERT_EQ(warnings.size(), 1u) << "the objects that got nothing, in one message";
  for (const std::string& word :
       {std::string("2 of the 7 objects got no point cache"),
        std::string("\"bigger\": it has 9 points, and \"") + folder_ + "/bigger.pc2\" holds 4",
        std::string("\"absent\": there is no \"") + folder_ + "/absent.pc2\", \"" + folder_ +
            "/absent.pts\" or \"" + folder_ + "/absent.mdd\""}) {
    EXPECT_NE(warnings[0].message.find(word), std::string::npos)
        << word << " in " << warnings[0].message;
  }
  const auto told = LogOf(XSI::siInfoMsg);
  ASSERT_EQ(told.size(), 5u);
  EXPECT_NE(told[0].message.find("both.mdd\" is there too"), std::string::npos) << told[0].message;
  EXPECT_NE(told[4].message.find("in the operator it had, in place of \"" + folder_ +
                                 "/old/played.pc2\""),
            std::string::npos)
      << told[4].message;

  // Run again, nothing is stacked: each keeps its one operator.
  host_.ClearLog();
  Apply(folder_, "both,played");
  EXPECT_EQ(PlayedFiles("both"), std::vector<std::string>{folder_ + "/both.pc2"});
  EXPECT_EQ(PlayedFiles("played"), std::vector<std::string>{folder_ + "/played.pc2"});
  EXPECT_TRUE(LogOf(XSI::siWarningMsg).empty());
}

// A file that cannot be opened gives the core's reason, and what mends it
// where a command of the toolbox can.
TEST_F(ApplyFromFolder, AFileThatCannotBeOpenedSaysWhy) {
  host_.AddGrid("unclosed", 2, 2);
  const zrtest::Sample sample(12, 0.5);
  zrtest::WriteFile(folder_ + "/unclosed.pts", zrtest::PtsFile(4, 25, {sample}).CutBy(4));
  EXPECT_FALSE(static_cast<bool>(Apply(folder_, "unclosed").returnValue));
  const auto warnings = LogOf(XSI::siWarningMsg);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].message.find("/unclosed.pts\" cannot be opened: is a PTS file of 1 "
                                     "samples without its trailer"),
            std::string::npos)
      << warnings[0].message;
  EXPECT_NE(warnings[0].message.find("; pcache convert --pts-points N saves its whole samples"),
            std::string::npos)
      << warnings[0].message;
}

// The operator plays the file it was given: the cache's point shows.
TEST_F(ApplyFromFolder, TheChosenCachePlays) {
  host_.AddGrid("g", 2, 2);
  zrtest::WriteFile(folder_ + "/g.pc2",
                    zrtest::Pc2File(4, 1, 1, {zrtest::Sample{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}}));
  ASSERT_TRUE(static_cast<bool>(Apply(folder_ + "/{object}.pc2", "g").returnValue));
  const XSI::MATH::CVector3Array points = host_.EvaluatePoints("g", 1);
  ASSERT_EQ(points.GetCount(), 4);
  EXPECT_NE(points[0].GetY(), 0.0) << "the grid's own points lie at y = 0";
}

TEST_F(ApplyFromFolder, APatternNamesTheFiles) {
  host_.AddGrid("g", 2, 2);
  WriteCache("g_v2.pts", 4);
  WriteCache("g.pc2", 4);
  host_.Select({"g"});
  EXPECT_TRUE(static_cast<bool>(Apply(folder_ + "/{object}_v2.pts", "").returnValue));
  EXPECT_EQ(PlayedFiles("g"), std::vector<std::string>{folder_ + "/g_v2.pts"});
}

// The menu entry asks for the folder; a cancelled dialog changes nothing.
TEST_F(ApplyFromFolder, TheMenuEntryAsksForTheFolder) {
  host_.AddGrid("a", 2, 2);
  host_.AddGrid("b", 2, 2);
  WriteCache("a.pc2", 4);
  WriteCache("b.mdd", 4);
  const std::string entry = "ZE_VazarErore from Folder...";

  host_.Select({});
  EXPECT_EQ(host_.RunMenuItem(entry), kInvalidArgument);
  host_.Select({"a", "b"});
  EXPECT_EQ(host_.RunMenuItem(entry), 0u) << "cancelled";
  EXPECT_TRUE(host_.GetOperators("a").empty());
  EXPECT_TRUE(host_.GetOperators("b").empty());

  host_.SetFolderChoice(folder_);
  EXPECT_EQ(host_.RunMenuItem(entry), 0u);
  EXPECT_EQ(PlayedFiles("a"), std::vector<std::string>{folder_ + "/a.pc2"});
  EXPECT_EQ(PlayedFiles("b"), std::vector<std::string>{folder_ + "/b.mdd"});
}

// Two objects whose files are one, here or on Windows, each play it, and
// one warning names them: the file was recorded for one of them at most.
TEST_F(ApplyFromFolder, ObjectsThatPlayOneFileAreNamed) {
  const struct {
    const char* a;
    const char* b;
    const char* fileA;  // their files, made safe as the recorder makes them
    const char* fileB;
    bool one;
  } cases[] = {
      {"Arm", "arm", "Arm.pc2", "arm.pc2", true},
      {"a:b", "a*b", "a_b.pc2", "a_b.pc2", true},
      {"leg", "leg_", "leg.pc2", "leg_.pc2", false},
#ifndef _WIN32
      // Beyond ASCII, which the Windows C locale and its file names do not
      // encode alike: times and divided by, fullwidth, Armenian and Latin
      // Extended-B.
      {"\xC3\x97", "\xC3\xB7", "\xC3\x97.pc2", "\xC3\xB7.pc2", false},
      {"\xEF\xBC\xA1rm", "\xEF\xBD\x81rm", "\xEF\xBC\xA1rm.pc2", "\xEF\xBD\x81rm.pc2", true},
      {"\xD4\xB1", "\xD5\xA1", "\xD4\xB1.pc2", "\xD5\xA1.pc2", true},
      {"\xC6\x87", "\xC6\x88", "\xC6\x87.pc2", "\xC6\x88.pc2", true},
#endif
  };
  const Utf8Locale utf8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    host_.AddGrid(c.a, 2, 2);
    host_.AddGrid(c.b, 2, 2);
    WriteCache(c.fileA, 4);
    WriteCache(c.fileB, 4);
    host_.ClearLog();
    const RecordRun run = Apply(folder_, std::string(c.a) + "," + c.b);
    EXPECT_TRUE(static_cast<bool>(run.returnValue)) << "each object got its cache";
    EXPECT_EQ(PlayedFiles(c.a), std::vector<std::string>{folder_ + "/" + c.fileA});
    EXPECT_EQ(PlayedFiles(c.b), std::vector<std::string>{folder_ + "/" + c.fileB});
    const auto warnings = LogOf(XSI::siWarningMsg);
    ASSERT_EQ(warnings.size(), c.one ? 1u : 0u);
    if (!c.one) continue;
    const std::string names = "\"" + std::string(c.a) + "\" and \"" + c.b + "\" play one file";
    EXPECT_NE(warnings[0].message.find(names), std::string::npos) << warnings[0].message;
    const std::string why = std::string(c.fileA) == c.fileB
                                ? ", \"" + folder_ + "/" + c.fileA + "\""
                                : " are one on Windows";
    EXPECT_NE(warnings[0].message.find(why), std::string::npos) << warnings[0].message;
  }
}

// A name that leads to a loop of symbolic links is named so, not taken for
// a name that is not there; in a folder, the next layout that is there
// plays, and the loop is told.
TEST_F(ApplyFromFolder, ALoopOfSymbolicLinksIsNamed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  fs::create_symlink("self.pc2", folder_ + "/self.pc2");
  fs::create_symlink("round_b.pc2", folder_ + "/round_a.pc2");
  fs::create_symlink("round_a.pc2", folder_ + "/round_b.pc2");
  fs::create_symlink("other.pc2", folder_ + "/other.pts");
  fs::create_symlink("other.pts", folder_ + "/other.pc2");
  WriteCache("other.mdd", 4);
  const std::string loop = " is a loop of symbolic links";
  const struct {
    const char* object;
    std::string given;
    std::vector<std::string> played;
    std::string words;  // in the warning, or in the line told of the object
  } cases[] = {
      {"self", folder_ + "/{object}.pc2", {}, "\"self\": \"" + folder_ + "/self.pc2\"" + loop},
      {"round_a",
       folder_,
       {},
       "\"round_a\": there is no \"" + folder_ + "/round_a.pts\" or \"" + folder_ +
           "/round_a.mdd\", and \"" + folder_ + "/round_a.pc2\"" + loop},
      {"other",
       folder_,
       {folder_ + "/other.mdd"},
       "plays \"" + folder_ + "/other.mdd\"; \"" + folder_ + "/other.pc2\"" + loop + "; \"" +
           folder_ + "/other.pts\"" + loop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    host_.AddGrid(c.object, 2, 2);
    host_.ClearLog();
    const RecordRun run = Apply(c.given, c.object);
    EXPECT_EQ(static_cast<bool>(run.returnValue), !c.played.empty());
    EXPECT_EQ(PlayedFiles(c.object), c.played);
    ASSERT_EQ(host_.GetLog().size(), 1u);
    const std::string& message = host_.GetLog()[0].message;
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
    EXPECT_EQ(message.find("there is no \"" + folder_ + "/" + c.object + ".pc2"), std::string::npos)
        << message;
  }
#endif
}

// A control character in an object's name is escaped wherever the name is
// logged: by the commands that work on many objects and by the operator.
TEST_F(ApplyFromFolder, ControlCharactersInObjectNamesAreEscaped) {
  const std::string name = "arm\n\x1b[2J\tleft";
  const std::string told = "\"arm\\n\\x1b[2J\\tleft\"";
  host_.AddGrid(name, 2, 2);
  XSI::CValueArray record;
  for (const V& v : {V(XSI::FromUtf8(folder_)), V(XSI::FromUtf8(name)), V(1.0), V(2.0), V(1.0)}) {
    record.Add(v);
  }
  V recorded;
  host_.RunCommand("ZR_PC_RecordMany", record, recorded);
  ASSERT_TRUE(static_cast<bool>(recorded));
  host_.Select({name});
  ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore"), 0u);
  host_.SetParameter(name, 0, "FileName", V(XSI::FromUtf8(folder_ + "/gone.pc2")));
  host_.EvaluatePoints(name, 1);
  Apply(folder_ + "/{object}_v2.pc2", name);
  const auto& log = host_.GetLog();
  ASSERT_GE(log.size(), 3u) << "recorded, the operator's warning, no file to apply";
  for (const standin::LogEntry& entry : log) {
    EXPECT_NE(entry.message.find(told), std::string::npos) << entry.message;
    for (const char c : entry.message) {
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << entry.message;
    }
  }
}

TEST_F(ApplyFromFolder, ObjectsThatAreNotThereOrNoFolderAreRefused) {
  host_.AddGrid("g", 2, 2);
  struct Case {
    std::string given;
    const char* names;
    unsigned status;
    const char* words;
  };
  const Case cases[] = {
      {folder_, "", kInvalidArgument, "nothing is selected"},
      {folder_, "g,ghost", kInvalidArgument, "there is no object \"ghost\" in the scene"},
      {"", "g", 0u, "no folder of point cache files specified for \"g\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    host_.ClearLog();
    const RecordRun run = Apply(c.given, c.names);
    EXPECT_EQ(run.status, c.status);
    ASSERT_EQ(LogOf(XSI::siErrorMsg).size(), 1u);
    EXPECT_NE(LogOf(XSI::siErrorMsg)[0].message.find(c.words), std::string::npos)
        << LogOf(XSI::siErrorMsg)[0].message;
    EXPECT_TRUE(host_.GetOperators("g").empty());
  }
}

}  // namespace
