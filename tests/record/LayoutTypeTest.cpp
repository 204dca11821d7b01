// The record commands' "pcType" as scripts have always passed it: 1 records
// PC2, any other whole number PTS; a value other than 1 and 0 is recorded
// as PTS with one warning that says so, whatever the number of objects.
// A file named for another layout than the one recorded is recorded all
// the same, with one warning that the name and the layout disagree.

#include <filesystem>
#include <string>
#include <vector>

#include "RecordHostFixture.h"

namespace {

using V = XSI::CValue;

class RecordLayoutType : public RecordCommand {
 protected:
  // A PTS file of `samples` samples of the 2 x 2 grid's 4 points, whole.
  void ExpectPts(const std::string& path, int samples) {
    const zrtest::Bytes bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 12u + samples * 4 * 12 + samples * 4) << path;
    EXPECT_EQ(ValueAt<int>(bytes, 0), -100) << path;
    EXPECT_EQ(ValueAt<int>(bytes, 8), samples) << path;
    EXPECT_EQ(ValueAt<int>(bytes, bytes.size() - 4), 4) << path;
  }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> messages;
    for (const standin::LogEntry& entry : LogOf(XSI::siWarningMsg)) {
      messages.push_back(entry.message);
    }
    return messages;
  }
};

TEST_F(RecordLayoutType, EveryWholeNumberButOneRecordsPtsAndAnyButZeroSaysSo) {
  host_.AddGrid("grid", 2, 2);
  host_.AddGrid("other", 2, 2);
  struct Case {
    V pcType;
    const char* shown;  // as the warning names it; null: no warning
  };
  const Case cases[] = {
      {V(0), nullptr},
      {V(2), "2"},
      {V(-1), "-1"},
      {V(7.0), "7"},
      {V("3"), "3"},
      {V(2147483647), "2147483647"},
      {V(-2147483647 - 1), "-2147483648"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(XSI::ToUtf8(c.pcType.GetAsText()));
    const std::string one = PathOf("one" + std::to_string(n) + ".pts");
    host_.ClearLog();
    const RecordRun run =
        Record({V(XSI::FromUtf8(one)), V("grid"), V(1.0), V(3.0), V(1.0), c.pcType, V(true)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_TRUE(static_cast<bool>(run.returnValue));
    ExpectPts(one, 3);

    // Many objects at once: still one warning.
    const std::string folder = PathOf("many" + std::to_string(n++));
    std::filesystem::create_directories(folder);
    XSI::CValueArray many;
    for (const V& v :
         {V(XSI::FromUtf8(folder)), V("grid, other"), V(1.0), V(3.0), V(1.0), c.pcType, V(true)}) {
      many.Add(v);
    }
    const std::vector<std::string> single = Warnings();
    host_.ClearLog();
    XSI::CValue returned;
    EXPECT_EQ(host_.RunCommand("ZR_PC_RecordMany", many, returned), 0u);
    EXPECT_TRUE(static_cast<bool>(returned));
    ExpectPts(folder + "/grid.pts", 3);
    ExpectPts(folder + "/other.pts", 3);
    const std::vector<std::string> multiple = Warnings();

    for (const auto* warnings : {&single, &multiple}) {
      if (c.shown == nullptr) {
        EXPECT_TRUE(warnings->empty());
        continue;
      }
      ASSERT_EQ(warnings->size(), 1u);
      const std::string& message = warnings->front();
      for (const std::string& word :
           {"pcType is " + std::string(c.shown) + ",", std::string("recorded as PTS")}) {
        EXPECT_NE(message.find(word), std::string::npos) << word << " in " << message;
      }
    }
  }
}

// The layout stays what pcType says (stored scripts rely on it); the name
// only decides whether the log warns.
TEST_F(RecordLayoutType, ANameOfAnotherLayoutIsRecordedAsPcTypeSaysWithOneWarning) {
  host_.AddGrid("grid", 2, 2);
  host_.AddGrid("other", 2, 2);
  struct Case {
    const char* name;  // the file, or for many objects the pattern
    bool many;
    V pcType;           // V() : left out
    int signature;      // of the file written: -100 PTS, else PC2's first 4 bytes
    const char* named;  // the layout the warning says the name is of; null: no warning
  };
  constexpr int kPc2Signature = 0x4e494f50;  // "POIN"
  const Case cases[] = {
      {"a.pc2", false, V(), -100, "PC2"},
      {"b.PC2", false, V(0), -100, "PC2"},
      {"c.pc2", false, V(1), kPc2Signature, nullptr},
      {"d.pts", false, V(1), kPc2Signature, "PTS"},
      {"e.pts", false, V(), -100, nullptr},
      {"f.mdd", false, V(0), -100, "MDD"},
      {"g.cache", false, V(), -100, nullptr},
      {"h/{object}.pts", true, V(), kPc2Signature, "PTS"},
      {"i/{object}.pc2", true, V(0), -100, "PC2"},
      {"j/{object}.pc2", true, V(), kPc2Signature, nullptr},
      {"k", true, V(0), -100, nullptr},  // a folder: named by the layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string given = PathOf(c.name);
    std::filesystem::create_directories(std::filesystem::path(given).parent_path());
    if (c.many && std::string(c.name).find('/') == std::string::npos) {
      std::filesystem::create_directories(given);
    }
    XSI::CValueArray args;
    for (const V& v :
         {V(XSI::FromUtf8(given)), V(c.many ? "grid, other" : "grid"), V(1.0), V(3.0), V(1.0)}) {
      args.Add(v);
    }
    if (!c.pcType.IsEmpty()) args.Add(c.pcType);
    host_.ClearLog();
    XSI::CValue returned;
    EXPECT_EQ(host_.RunCommand(c.many ? "ZR_PC_RecordMany" : "ZR_PC_Record", args, returned), 0u);
    EXPECT_TRUE(static_cast<bool>(returned));
    std::string file = given;
    if (c.many) {
      const std::string pattern(c.name);
      file = pattern.find('{') == std::string::npos
                 ? given + "/grid.pts"
                 : PathOf(pattern.substr(0, pattern.find('{')) + "grid" +
                          pattern.substr(pattern.find('}') + 1));
    }
    const zrtest::Bytes bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(ValueAt<int>(bytes, 0), c.signature);

    const std::vector<std::string> warnings = Warnings();
    if (c.named == nullptr) {
      EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings.front());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << "once, whatever the number of objects";
    const std::string recorded = c.signature == -100 ? "PTS" : "PC2";
    for (const std::string& word :
         {std::string(" ") + c.named + " file's name", "records it as " + recorded}) {
      EXPECT_NE(warnings.front().find(word), std::string::npos)
          << word << " in " << warnings.front();
    }
  }
}

}  // namespace
