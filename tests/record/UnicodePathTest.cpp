// Every name a user can give a folder or cache (tests/support/UnicodeNames.h)
// recorded by both record commands, played in every load option and applied
// from its folder, under a UTF-8 locale and under the C locale of a farm
// node started without LANG: a name the locale cannot encode is taken as
// UTF-8, the encoding of file names on Linux.

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "CacheCodes.h"
#include "RecordHostFixture.h"
#include "UnicodeNames.h"

namespace {

namespace fs = std::filesystem;
using V = XSI::CValue;

struct Case {
  std::size_t index;  // in UnicodeNames()
  const char* locale;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char* locale : {"C.UTF-8", "C"}) {
    for (std::size_t i = 0; i < zrtest::UnicodeNames("").size(); ++i) cases.push_back({i, locale});
  }
  return cases;
}

std::string Label(const ::testing::TestParamInfo<Case>& info) {
  const std::string locale = std::string(info.param.locale) == "C" ? "C" : "utf8";
  return std::string(zrtest::UnicodeNames("")[info.param.index].label) + "_" + locale;
}

class UnicodePath : public RecordCommand, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  RecordRun RunCommand(const char* command, std::initializer_list<V> args) {
    XSI::CValueArray values;
    for (const V& v : args) values.Add(v);
    RecordRun run;
    run.status = host_.RunCommand(command, values, run.returnValue);
    return run;
  }

  // Frames 1 to 4 of the wave, in object space, as a PC2 file.
  RecordRun RecordWave(const std::string& file) { return Record(file, "wave", 1, 4, 1, 1, false); }

  // The points an object shows at a frame.
  std::vector<double> At(const std::string& object, double frame) {
    const XSI::MATH::CVector3Array points = host_.EvaluatePoints(object, frame);
    std::vector<double> values;
    for (int i = 0; i < points.GetCount(); ++i) {
      values.insert(values.end(), {points[i].GetX(), points[i].GetY(), points[i].GetZ()});
    }
    return values;
  }

  // The object shows the wave's points at its samples, within the floats
  // a cache keeps them in.
  void ExpectPlaysTheWave(const std::string& object, const std::string& what) {
    for (double frame : {1.0, 2.0, 3.0, 4.0}) {
      const std::vector<double> got = At(object, frame);
      const std::vector<double> wave = At("wave", frame);
      ASSERT_EQ(got.size(), wave.size()) << what;
      for (std::size_t j = 0; j < got.size(); ++j) {
        EXPECT_NEAR(got[j], wave[j], 1e-5) << what << ", frame " << frame << ", value " << j;
      }
    }
  }

  // Nothing was warned or refused.
  void ExpectQuiet(const std::string& what) {
    for (const standin::LogEntry& e : host_.GetLog()) {
      EXPECT_NE(e.severity, XSI::siErrorMsg) << what << ": " << e.message;
      EXPECT_NE(e.severity, XSI::siWarningMsg) << what << ": " << e.message;
    }
    host_.ClearLog();
  }
};

TEST_P(UnicodePath, RecordsPlaysAndAppliesByItsName) {
  const zrtest::UnicodeName name = zrtest::UnicodeNames(scratch_.Dir())[GetParam().index];
  ASSERT_NE(std::setlocale(LC_ALL, GetParam().locale), nullptr);
  host_.AddGrid("wave", 2, 2);
  standin::Deformation wave;
  wave.amplitude = 0.7;
  wave.wavelength = 3;
  wave.speed = 0.4;
  host_.AddDeformation("wave", wave);
  host_.AddGrid("player", 2, 2);
  host_.AddGrid("applied", 2, 2);

  // What the recorders write under a plain name.
  ASSERT_TRUE(static_cast<bool>(RecordWave(PathOf("plain.pc2")).returnValue));
  const std::string plain = ReadBytes(PathOf("plain.pc2")).str();
  ASSERT_FALSE(plain.empty());
  ExpectQuiet("plain");

  const std::string folder = PathOf(name.folder);
  const std::string file = folder + "/" + name.stem + ".pc2";
  ASSERT_TRUE(fs::create_directories(folder));

  const RecordRun one = RecordWave(file);
  EXPECT_EQ(one.status.GetCode(), 0u);
  EXPECT_TRUE(static_cast<bool>(one.returnValue));
  EXPECT_EQ(ReadBytes(file).str(), plain) << "ZR_PC_Record";
  ExpectQuiet("ZR_PC_Record");

  const RecordRun many = RunCommand("ZR_PC_RecordMany", {V(XSI::FromUtf8(folder)), V("wave"),
                                                         V(1.0), V(4.0), V(1.0), V(1), V(false)});
  EXPECT_EQ(many.status.GetCode(), 0u);
  EXPECT_TRUE(static_cast<bool>(many.returnValue));
  EXPECT_EQ(ReadBytes(folder + "/wave.pc2").str(), plain) << "ZR_PC_RecordMany";
  ExpectQuiet("ZR_PC_RecordMany");

  host_.Select({"player"});
  ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  host_.SetParameter("player", 0, "FileName", V(XSI::FromUtf8(file)));
  for (int loadOption : zrtest::kLoadOptions) {
    host_.SetParameter("player", 0, "LoadOption", V(loadOption));
    ExpectPlaysTheWave("player", "load option " + std::to_string(loadOption));
  }
  ExpectQuiet("playback");

  fs::copy_file(file, folder + "/applied.pc2");
  const RecordRun applied =
      RunCommand("ZR_PC_ApplyFromFolder", {V(XSI::FromUtf8(folder)), V("applied")});
  EXPECT_EQ(applied.status.GetCode(), 0u);
  EXPECT_TRUE(static_cast<bool>(applied.returnValue));
  ExpectPlaysTheWave("applied", "applied from the folder");
  for (const standin::LogEntry& e : host_.GetLog()) {
    EXPECT_EQ(e.severity, XSI::siInfoMsg) << e.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, UnicodePath, ::testing::ValuesIn(Cases()), Label);

// The note that a name was looked for by its UTF-8 form comes only with a
// file that does not open: in the C locale, a missing "café" says so, once.
TEST_F(UnicodePath, AMissingFileTakenAsUtf8SaysSo) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  host_.AddGrid("player", 2, 2);
  host_.Select({"player"});
  ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  host_.ClearLog();
  for (const std::string& name : {std::string("caf\xC3\xA9.pc2"), std::string("cafe.pc2")}) {
    host_.SetParameter("player", 0, "FileName", V(XSI::FromUtf8(PathOf(name))));
    At("player", 1);
    const std::vector<standin::LogEntry> warnings = LogOf(XSI::siWarningMsg);
    ASSERT_EQ(warnings.size(), 1u) << name;
    const bool noted =
        warnings[0].message.find("looked for by its UTF-8 form") != std::string::npos;
    EXPECT_EQ(noted, name != "cafe.pc2") << warnings[0].message;
    host_.ClearLog();
  }
}

}  // namespace
