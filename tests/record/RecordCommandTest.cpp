// The record command as the host runs it: the plug-in loaded by path, a
// scene built through the host, the written bytes read back.

#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordHostFixture.h"

namespace {

constexpr unsigned kInvalidArgument = 0x80070057;
const char kNoFileMessage[] = "RO_Rezed: no point cache file specified";

TEST_F(RecordCommand, HeaderFieldsOfBothLayouts) {
  host_.AddGrid("grid", 2, 2);
  // Start 1, end 10, step 2: six samples, 1 to 11.
  const RecordRun pc2 = Record(PathOf("a.pc2"), "grid", 1, 10, 2, 1, true);
  const RecordRun pts = Record(PathOf("a.pts"), "grid", 1, 10, 2, 0, true);
  EXPECT_EQ(pc2.status, 0u);
  EXPECT_TRUE(static_cast<bool>(pc2.returnValue));
  EXPECT_TRUE(static_cast<bool>(pts.returnValue));

  const auto a = ReadBytes(PathOf("a.pc2"));
  ASSERT_EQ(a.size(), 32u + 6 * 4 * 12);
  EXPECT_EQ(zrtest::Bytes(a).CutTo(12), zrtest::Pc2Magic());
  EXPECT_EQ(ValueAt<int>(a, 12), 1);
  EXPECT_EQ(ValueAt<int>(a, 16), 4);
  EXPECT_EQ(ValueAt<float>(a, 20), 1.0f);
  EXPECT_EQ(ValueAt<float>(a, 24), 2.0f);
  EXPECT_EQ(ValueAt<int>(a, 28), 6);

  const auto b = ReadBytes(PathOf("a.pts"));
  ASSERT_EQ(b.size(), 12u + 6 * 4 * 12 + 6 * 4);
  EXPECT_EQ(ValueAt<int>(b, 0), -100);
  EXPECT_EQ(ValueAt<int>(b, 4), 2);
  EXPECT_EQ(ValueAt<int>(b, 8), 6);
  EXPECT_EQ(ValueAt<int>(b, b.size() - 4), 4);
  EXPECT_TRUE(host_.GetLog().empty());
}

TEST_F(RecordCommand, PointsAreWrittenXMinusZYInEitherSpace) {
  struct Case {
    bool world;
    bool translated;
    float x, y, z;
  };
  const Case cases[] = {
      {false, false, 1, -3, 2},
      {true, false, 1, -3, 2},
      {false, true, 1, -3, 2},
      {true, true, 11, -33, 22},  // moved by (10, 20, 30)
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "point" + std::to_string(n++);
    AddPointObject(name);
    if (c.translated) {
      standin::TransformKey key;
      key.translation.Set(10, 20, 30);
      host_.AddKey(name, key);
    }
    ASSERT_TRUE(static_cast<bool>(Record(PathOf(name), name, 1, 2, 1, 1, c.world).returnValue));
    const auto bytes = ReadBytes(PathOf(name));
    SCOPED_TRACE("world " + std::to_string(c.world) + " translated " +
                 std::to_string(c.translated));
    EXPECT_EQ(ValueAt<float>(bytes, 32), c.x);
    EXPECT_EQ(ValueAt<float>(bytes, 36), c.y);
    EXPECT_EQ(ValueAt<float>(bytes, 40), c.z);
  }
}

TEST_F(RecordCommand, SampleTimesFollowTheStepWithoutRounding) {
  // The object's x is the frame number, so each sample shows its time.
  AddPointObject("moving", 0, 0, 0);
  standin::TransformKey key;
  host_.AddKey("moving", key);
  key.frame = 100;
  key.translation.Set(100, 0, 0);
  host_.AddKey("moving", key);

  ASSERT_TRUE(
      static_cast<bool>(Record(PathOf("t.pc2"), "moving", 1.5, 3, 0.5, 1, true).returnValue));
  const auto bytes = ReadBytes(PathOf("t.pc2"));
  ASSERT_EQ(ValueAt<int>(bytes, 28), 4);
  ASSERT_EQ(bytes.size(), 32u + 4 * 12);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ValueAt<float>(bytes, 32 + 12 * k), 1.5f + 0.5f * k);
}

TEST_F(RecordCommand, UnknownObjectIsRefusedBeforeThePathIsLookedAt) {
  for (const char* path : {"", "x.pc2"}) {
    const RecordRun run =
        Record(std::string(path).empty() ? path : PathOf(path), "nobody", 1, 5, 1, 1, true);
    EXPECT_EQ(run.status, kInvalidArgument);
    EXPECT_TRUE(run.returnValue.IsEmpty());
    const auto errors = LogOf(XSI::siErrorMsg);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("no object \"nobody\""), std::string::npos)
        << errors[0].message;
    EXPECT_NE(errors[0].message.find(path), std::string::npos) << errors[0].message;
    host_.ClearLog();
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(RecordCommand, EmptyPathLogsOnceAndAnswersFalse) {
  host_.AddGrid("grid", 2, 2);
  const RecordRun run = Record("", "grid", 1, 5, 1, 1, true);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.returnValue.GetType(), XSI::CValue(false).GetType());
  EXPECT_FALSE(static_cast<bool>(run.returnValue));
  ASSERT_EQ(host_.GetLog().size(), 1u);
  EXPECT_EQ(host_.GetLog()[0].message, kNoFileMessage);
  EXPECT_EQ(host_.GetLog()[0].severity, XSI::siErrorMsg);
  EXPECT_TRUE(Files().empty());
}

// Every argument the command refuses, and the edges of the ranges it takes:
// the answer, the words of the one message, and the folder afterwards. Each
// run finds an earlier file at its path; a refusal must leave it as it was.
TEST_F(RecordCommand, ArgumentsThatMakeNoPlayableCacheAreRefusedAndTheEarlierFileKept) {
  host_.AddGrid("grid", 2, 2);
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  using V = XSI::CValue;
  struct Case {
    const char* file;
    std::vector<V> args;             // from objName on; fewer take their defaults
    int samples;                     // recorded with this many samples; 0: refused
    std::vector<std::string> words;  // of the error (refused) or the one warning
  };
  const Case cases[] = {
      // Ranges and steps that give no sample, or no cache that plays.
      {"a.pc2", {V("grid")}, 0, {"was not recorded", "step 0", "positive"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(0.0), V(1)}, 0, {"step 0"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(-1.0), V(1)}, 0, {"step -1", "positive"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(nan), V(1)}, 0, {"step nan"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(inf), V(1)}, 0, {"step inf", "finite"}},
      {"a.pc2", {V("grid"), V(nan), V(10.0), V(1.0), V(1)}, 0, {"start frame nan", "finite"}},
      {"a.pc2", {V("grid"), V(-inf), V(10.0), V(1.0), V(1)}, 0, {"start frame -inf"}},
      {"a.pc2", {V("grid"), V(1.0), V(inf), V(1.0), V(1)}, 0, {"end frame inf", "finite"}},
      // A range that runs backwards is refused, not widened.
      {"a.pc2", {V("grid"), V(8.0), V(2.0), V(1.0), V(1)}, 0, {"end frame 2 comes before", "8"}},
      {"a.pc2", {V("grid"), V(1.0), V(0.999), V(1.0), V(1)}, 0, {"end frame 0.999"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1e-12), V(1)}, 0, {"1e-12", "2147483647"}},
      {"a.pc2", {V("grid"), V(1e39), V(1e39), V(1.0), V(1)}, 0, {"1e+39", "32-bit"}},
      {"a.pts",
       {V("grid"), V(1.0), V(10.0), V(0.5), V(0)},
       0,
       {"PTS", "0.5", "stored as 0", "PC2"}},
      {"a.pts", {V("grid"), V(1.0), V(10.0), V(3e9), V(0)}, 0, {"3000000000", "stored as 0"}},
      // Arguments that are not of their kind, named with their values.
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1.0), V(0.5)}, 0, {"pcType is 0.5", "neither"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1.0), V(3e9)}, 0, {"pcType is 3000000000"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1.0), V("pc2")}, 0, {"pcType is \"pc2\""}},
      {"a.pc2", {V("grid"), V("one"), V(10.0), V(1.0), V(1)}, 0, {"startFrame is \"one\""}},
      {"a.pc2", {V("grid"), V(1.0), V(true), V(1.0), V(1)}, 0, {"endFrame is true"}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(""), V(1)}, 0, {"sampling is \"\""}},
      {"a.pc2",
       {V("grid"), V(1.0), V(10.0), V(1.0), V(1), V("yes")},
       0,
       {"globalCoords is \"yes\""}},
      // Accepted: the sample counts of the command's own arithmetic.
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1.0), V(1)}, 10, {}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(2.0), V(1)}, 6, {}},
      {"a.pc2", {V("grid"), V(1.0), V(3.0), V(0.5), V(1)}, 5, {}},
      {"a.pc2", {V("grid"), V(1.0), V(2.5), V(1.0), V(1)}, 3, {}},
      // Under a frame, forwards, the range is widened to one frame.
      {"a.pc2", {V("grid"), V(5.0), V(5.0), V(1.0), V(1)}, 2, {}},
      {"a.pc2", {V("grid"), V(5.0), V(5.5), V(1.0), V(1)}, 2, {}},
      {"a.pts", {V("grid"), V(1.0), V(10.0), V(1.0), V(0)}, 10, {}},
      // Any other whole layout type records PTS, as it has always been
      // read, and says so (LayoutTypeTest.cpp).
      {"a.pts", {V("grid"), V(1.0), V(10.0), V(1.0), V(2)}, 10, {"pcType is 2", "as PTS"}},
      // Numbers and booleans given as text, and a whole layout as a double.
      {"a.pc2", {V("grid"), V(" 1"), V("1e1"), V("+1"), V("1"), V("False")}, 10, {}},
      {"a.pc2", {V("grid"), V(1.0), V(10.0), V(1.0), V(1.0), V(0)}, 10, {}},
      // A PTS step above 1 that is not whole records, and says what it stores.
      {"a.pts",
       {V("grid"), V(1.0), V(10.0), V(1.5), V(0)},
       7,
       {"stores 1; plays one sample per frame, not per 1.5 frames", "PC2"}},
      {"a.pts", {V("grid"), V(1.0), V(10.0), V(2.5), V(0)}, 5, {"stores 2", "per 2 frames"}},
  };
  const zrtest::Bytes earlier("an earlier cache");
  for (const Case& c : cases) {
    const std::string path = PathOf(c.file);
    std::string trace = c.file;
    for (const V& v : c.args) trace += " " + XSI::ToUtf8(v.GetAsText());
    SCOPED_TRACE(trace);
    for (const std::string& name : Files()) std::filesystem::remove(PathOf(name));
    zrtest::WriteFile(path, earlier);
    host_.ClearLog();

    std::vector<V> args = {V(XSI::FromUtf8(path))};
    args.insert(args.end(), c.args.begin(), c.args.end());
    XSI::CValueArray values;
    for (const V& v : args) values.Add(v);
    RecordRun run;
    run.status = host_.RunCommand("ZR_PC_Record", values, run.returnValue);

    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.returnValue.GetType(), V(false).GetType());
    EXPECT_EQ(static_cast<bool>(run.returnValue), c.samples > 0);
    EXPECT_EQ(Files(), std::vector<std::string>{c.file});
    const auto errors = LogOf(XSI::siErrorMsg);
    const auto warnings = LogOf(XSI::siWarningMsg);
    EXPECT_EQ(errors.size(), c.samples > 0 ? 0u : 1u);
    EXPECT_EQ(warnings.size(), c.samples > 0 && !c.words.empty() ? 1u : 0u);
    EXPECT_EQ(host_.GetLog().size(), c.words.empty() ? 0u : 1u);
    if (!host_.GetLog().empty()) {
      const std::string& message = host_.GetLog()[0].message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
      for (const std::string& word : c.words)
        EXPECT_NE(message.find(word), std::string::npos) << word << " in " << message;
    }
    const zrtest::Bytes bytes = ReadBytes(path);
    if (c.samples == 0) {
      EXPECT_EQ(bytes, earlier);
    } else {
      const bool pc2 = std::string(c.file).find(".pc2") != std::string::npos;
      EXPECT_EQ(ValueAt<int>(bytes, pc2 ? 28 : 8), c.samples);
    }
  }
}

TEST_F(RecordCommand, RecordedCachePlaysBackAsTheSourceAnimation) {
  host_.AddGrid("wave", 8, 8);
  standin::Deformation wave;
  wave.amplitude = 1.5;
  wave.wavelength = 4;
  wave.speed = 0.3;
  host_.AddDeformation("wave", wave);
  std::vector<standin::Mesh> source;
  for (int frame = 1; frame <= 10; ++frame) source.push_back(host_.Evaluate("wave", frame));

  ASSERT_TRUE(
      static_cast<bool>(Record(PathOf("wave.pc2"), "wave", 1, 10, 1, 1, false).returnValue));
  host_.Select({"wave"});
  ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore"), 0u);
  host_.SetParameter("wave", 0, "FileName", XSI::CValue(XSI::FromUtf8(PathOf("wave.pc2"))));

  for (int frame = 1; frame <= 10; ++frame) {
    const standin::Mesh played = host_.Evaluate("wave", frame);
    const standin::Mesh& want = source[frame - 1];
    ASSERT_EQ(played.points.GetCount(), want.points.GetCount());
    for (int i = 0; i < want.points.GetCount(); ++i) {
      const XSI::MATH::CVector3 &p = played.points[i], &q = want.points[i];
      // The cache holds floats: equal to float precision, no more.
      EXPECT_NEAR(p.GetX(), q.GetX(), 1e-6) << "frame " << frame << " point " << i;
      EXPECT_NEAR(p.GetY(), q.GetY(), 1e-6) << "frame " << frame << " point " << i;
      EXPECT_NEAR(p.GetZ(), q.GetZ(), 1e-6) << "frame " << frame << " point " << i;
    }
  }
}

TEST_F(RecordCommand, MenuEntryPutsOneOperatorOnEachSelectedObject) {
  EXPECT_EQ(host_.GetMenuItemLabels(),
            (std::vector<std::string>{"ZE_VazarErore", "ZE_VazarErore from Folder..."}));
  host_.AddGrid("a", 2, 2);
  host_.AddGrid("b", 2, 2);
  host_.Select({});
  EXPECT_EQ(host_.RunMenuItem("ZE_VazarErore"), kInvalidArgument);
  host_.Select({"a", "b"});
  EXPECT_EQ(host_.RunMenuItem("ZE_VazarErore"), 0u);
  for (const char* name : {"a", "b"}) {
    const auto ops = host_.GetOperators(name);
    ASSERT_EQ(ops.size(), 1u) << name;
    EXPECT_EQ(ops[0].type, "ZE_VazarErore");
  }
}

// --- Failures that must not pass for success, and must not lose a cache.

TEST_F(RecordCommand, FileThatCannotBeCreatedIsReported) {
  host_.AddGrid("grid", 2, 2);
  const std::string path = PathOf("missing/folder.pc2");
  const RecordRun run = Record(path, "grid", 1, 5, 1, 1, true);
  EXPECT_EQ(run.status, 0u);
  EXPECT_FALSE(static_cast<bool>(run.returnValue));
  const auto errors = LogOf(XSI::siErrorMsg);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find(path), std::string::npos) << errors[0].message;
  EXPECT_TRUE(Files().empty());
}

#ifndef _WIN32
TEST_F(RecordCommand, FullDiskIsReported) {
  const std::string full = scratch_.MakeFullDevice("full");
  if (full.empty()) GTEST_SKIP() << "only root makes a device";
  // More than one write buffer, so the failure comes part way.
  host_.AddGrid("grid", 64, 64);
  const RecordRun run = Record(full, "grid", 1, 10, 1, 1, true);
  EXPECT_EQ(run.status, 0u);
  EXPECT_FALSE(static_cast<bool>(run.returnValue));
  const auto errors = LogOf(XSI::siErrorMsg);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find(full), std::string::npos) << errors[0].message;
  EXPECT_NE(errors[0].message.find("No space left on device"), std::string::npos)
      << errors[0].message;
}
#endif

TEST_F(RecordCommand, ChangingPointCountStopsAndKeepsTheEarlierCache) {
  host_.AddGrid("grid", 2, 2);
  const std::string path = PathOf("kept.pc2");
  ASSERT_TRUE(static_cast<bool>(Record(path, "grid", 1, 3, 1, 1, true).returnValue));
  const auto before = ReadBytes(path);

  // Four points at frames 1 and 2, six from frame 3 on.
  std::vector<standin::Mesh> frames(4);
  for (int f = 0; f < 4; ++f) {
    frames[f].points.Resize(f < 2 ? 4 : 6);
    for (int i = 0; i < frames[f].points.GetCount(); ++i) frames[f].points[i].Set(i, f, 0);
  }
  host_.AddMeshSequence("growing", frames, 1);
  const RecordRun run = Record(path, "growing", 1, 4, 1, 1, true);
  EXPECT_EQ(run.status, 0u);
  EXPECT_FALSE(static_cast<bool>(run.returnValue));
  const auto errors = LogOf(XSI::siErrorMsg);
  ASSERT_EQ(errors.size(), 1u);
  for (const char* part : {"from 4 to 6", "frame 3", "kept.pc2"})
    EXPECT_NE(errors[0].message.find(part), std::string::npos) << errors[0].message;
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(Files(), std::vector<std::string>{"kept.pc2"});  // no temporary left behind
}

// An object that gives nothing a cache can play back: no points, or a
// position that is no finite number (the scene's own, or one beyond the
// 32-bit floats a cache stores). Each is refused, naming the frame and the
// point, and the earlier cache stays.
TEST_F(RecordCommand, ObjectWithoutPointsOrWithPositionsNoCacheHoldsIsRefused) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  struct Case {
    const char* name;
    std::vector<std::vector<double>> frames;  // x, y, z of each point, frame by frame from 1
    bool world;
    std::vector<std::string> words;
  } const cases[] = {
      // Refused before any file is made.
      {"no points",
       {{}, {}, {}},
       true,
       {"\"no points\" has no points at frame 1", "kept.pc2\" was not recorded"}},
      // Refused part way: the write is given up.
      {"not a number at frame 2",
       {{0, 0, 0, 1, 1, 1}, {0, 0, 0, nan, 1, 1}, {0, 0, 0, 1, 1, 1}},
       false,
       {"point 1 of", "(nan, 1, 1) at frame 2", "not a finite position",
        "recording stopped and the point cache file", "kept.pc2\" was not written"}},
      {"infinite in world space",
       {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, {0, -inf, 0, 1, 1, 1}},
       true,
       {"point 0 of", "(0, -inf, 0) at frame 3", "kept.pc2\" was not written"}},
      {"beyond a float",
       {{1e39, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       false,
       {"(1e+39, 0, 0) at frame 1", "beyond the 32-bit floats", "kept.pc2\" was not written"}},
  };
  const zrtest::Bytes earlier("an earlier cache");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<standin::Mesh> frames;
    for (const std::vector<double>& xyz : c.frames) {
      standin::Mesh mesh;
      mesh.points.Resize(static_cast<int>(xyz.size() / 3));
      for (int i = 0; i < mesh.points.GetCount(); ++i) {
        mesh.points[i].Set(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
      }
      frames.push_back(mesh);
    }
    host_.AddMeshSequence(c.name, frames, 1);
    const std::string path = PathOf("kept.pc2");
    zrtest::WriteFile(path, earlier);
    host_.ClearLog();
    const RecordRun run = Record(path, c.name, 1, 3, 1, 1, c.world);
    EXPECT_EQ(run.status, 0u);
    EXPECT_FALSE(static_cast<bool>(run.returnValue));
    const auto errors = LogOf(XSI::siErrorMsg);
    ASSERT_EQ(errors.size(), 1u);
    for (const std::string& word : c.words)
      EXPECT_NE(errors[0].message.find(word), std::string::npos)
          << word << " in " << errors[0].message;
    EXPECT_EQ(ReadBytes(path), earlier);
    EXPECT_EQ(Files(), std::vector<std::string>{"kept.pc2"});  // no temporary left behind
  }
}

// A name past the system's limit, or a wide string that holds no text,
// has no file name: nothing is written, and the command says why.
TEST_F(RecordCommand, PathThatDoesNotFitOrConvertIsRefused) {
  std::setlocale(LC_ALL, "C");
  host_.AddGrid("grid", 2, 2);
#ifdef _WIN32
  // The UTF-8 of the longest name of the extended form, 32767 UTF-16 units.
  const std::string longest = std::to_string(32767 * 3);
#else
  const std::string longest = "4095";  // PATH_MAX less its terminator
#endif
  const XSI::CString tooLong = XSI::FromUtf8(PathOf(std::string(std::stoul(longest) + 1, 'a')));
  const XSI::CString lone(
      (XSI::FromUtf8(PathOf("a")).GetWideString() + std::wstring(1, wchar_t(0xD800))).c_str());
  const struct {
    XSI::CString path;
    std::string why;
  } cases[] = {
      {tooLong,
       "bytes long, longer than the " + longest + " bytes this system takes; nothing was written"},
      {lone, "the name holds a lone surrogate U+D800"},
  };
  for (const auto& c : cases) {
    host_.ClearLog();
    const RecordRun run =
        Record({XSI::CValue(c.path), XSI::CValue("grid"), XSI::CValue(1.0), XSI::CValue(3.0),
                XSI::CValue(1.0), XSI::CValue(1), XSI::CValue(true)});
    EXPECT_EQ(run.status, 0u);
    EXPECT_FALSE(static_cast<bool>(run.returnValue));
    const auto errors = LogOf(XSI::siErrorMsg);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("has no file name on this system: "), std::string::npos)
        << errors[0].message;
    EXPECT_NE(errors[0].message.find(c.why), std::string::npos) << errors[0].message;
  }
  EXPECT_TRUE(Files().empty());
}

}  // namespace
