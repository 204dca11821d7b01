// Windows file names as artists type them: a drive letter, backslashes and
// spaces. The plug-in turns the host's wide path into the C locale's
// multibyte form and the cache code opens that name; both must keep it whole.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CacheCodes.h"
#include "Scratch.h"
#include "standin/Host.h"

namespace fs = std::filesystem;

namespace {

// A folder with spaces in the scratch folder, named by its drive letter and
// backslashes (C:\users\NAME\Temp\... on Windows and under wine alike).
std::string MakeSpacedFolder(const zrtest::Scratch& scratch) {
  const std::string dir = fs::u8path(scratch.Path("zr windows paths")).make_preferred().u8string();
  std::error_code error;
  fs::create_directories(fs::u8path(dir + "\\cache files"), error);
  return error ? std::string() : dir;
}

bool IsDriveLetterPath(const std::string& path) {
  return path.size() > 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

class WindowsPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "");  // the user's code page, as the host program takes it
    dir_ = MakeSpacedFolder(scratch_);
    ASSERT_TRUE(IsDriveLetterPath(dir_)) << dir_;
    host_.emplace();
    host_->LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_->AddGrid("source", 3, 3, 2.0);
    standin::Deformation wave;
    wave.amplitude = 0.5;
    wave.wavelength = 2.0;
    wave.speed = 0.25;
    host_->AddDeformation("source", wave);
    host_->AddGrid("player", 3, 3, 2.0);
    host_->Select({"player"});
    ASSERT_EQ(host_->RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  }

  void TearDown() override {
    host_.reset();  // closes the caches, so that the folder can go
    std::setlocale(LC_ALL, "C");
  }

  // Records frames 1 to 4 of the source to `path` (UTF-8) in object space.
  bool Record(const std::string& path, int pcType) {
    XSI::CValueArray args;
    args.Add(XSI::CValue(XSI::FromUtf8(path)));
    args.Add(XSI::CValue("source"));
    args.Add(XSI::CValue(1.0));
    args.Add(XSI::CValue(4.0));
    args.Add(XSI::CValue(1.0));
    args.Add(XSI::CValue(pcType));
    args.Add(XSI::CValue(false));
    XSI::CValue returned;
    const XSI::CStatus status = host_->RunCommand("ZR_PC_Record", args, returned);
    return status.GetCode() == 0 && static_cast<bool>(returned);
  }

  // Plays `path` on the player and compares it with the source at a frame.
  void ExpectPlaysBack(const std::string& path, int loadOption, int offset) {
    host_->SetParameter("player", 0, "FileName", XSI::CValue(XSI::FromUtf8(path)));
    host_->SetParameter("player", 0, "LoadOption", XSI::CValue(loadOption));
    host_->SetParameter("player", 0, "Offset", XSI::CValue(offset));
    const XSI::MATH::CVector3Array source = host_->EvaluatePoints("source", 3);
    const XSI::MATH::CVector3Array played = host_->EvaluatePoints("player", 3);
    const XSI::MATH::CVector3Array still = host_->EvaluatePoints("source", 0);
    ASSERT_EQ(played.GetCount(), source.GetCount());
    bool moved = false;
    for (int i = 0; i < source.GetCount(); ++i) {
      EXPECT_NEAR(played[i].GetX(), source[i].GetX(), 1e-6) << path << ", point " << i;
      EXPECT_NEAR(played[i].GetY(), source[i].GetY(), 1e-6) << path << ", point " << i;
      EXPECT_NEAR(played[i].GetZ(), source[i].GetZ(), 1e-6) << path << ", point " << i;
      moved = moved || std::fabs(source[i].GetY() - still[i].GetY()) > 1e-3;
    }
    EXPECT_TRUE(moved) << "the source should move between frames 0 and 3";
  }

  std::optional<standin::Host> host_;
  zrtest::Scratch scratch_;
  std::string dir_;
};

TEST_F(WindowsPaths, CachesWithSpacesAndDriveLettersAreWrittenAndPlayedWhereNamed) {
  struct Case {
    std::string path;
    int pcType;
    int offset;  // a PTS cache starts at frame 0
  } const cases[] = {
      {dir_ + "\\cache files\\wave cache.pc2", pcformat::kPc2, 0},
      {dir_ + "\\cache files\\wave cache.pts", pcformat::kPts, 1},
      {dir_ + "/cache files/forward slashes.pc2", pcformat::kPc2, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Record(c.path, c.pcType)) << c.path;
    std::error_code error;
    EXPECT_GT(fs::file_size(fs::u8path(c.path), error), 0u) << c.path;
    for (int loadOption : zrtest::kLoadOptions) ExpectPlaysBack(c.path, loadOption, c.offset);
  }
  // Nothing but the caches: no temporary file left beside them.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::u8path(dir_ + "\\cache files"))) {
    ++files;
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path().u8string();
  }
  EXPECT_EQ(files, 3);
}

TEST_F(WindowsPaths, NameOutsideAsciiReachesTheFileInTheUsersCodePage) {
  const std::string name = "caf\xC3\xA9 cache.pc2";  // U+00E9 in UTF-8
  if (std::wcstombs(nullptr, L"\u00e9", 0) != 1) {
    GTEST_SKIP() << "this code page has no single-byte form for U+00E9";
  }
  const std::string path = dir_ + "\\" + name;
  ASSERT_TRUE(Record(path, pcformat::kPc2));
  EXPECT_TRUE(fs::exists(fs::u8path(path))) << "the file should carry the wide name";
  ExpectPlaysBack(path, 0, 0);
}

TEST(WindowsPluginLoading, LoadsFromAFolderWithSpacesByItsDriveLetterPath) {
  const zrtest::Scratch scratch;
  const std::string dir = MakeSpacedFolder(scratch);
  ASSERT_TRUE(IsDriveLetterPath(dir)) << dir;
  const std::string copy = dir + "\\plug-in folder\\ZE_VazarErore.dll";
  fs::create_directories(fs::u8path(dir + "\\plug-in folder"));
  fs::copy_file(fs::u8path(ZR_PLUGIN_LIBRARY), fs::u8path(copy));
  {
    standin::Host host;
    host.LoadPlugin(copy);
    const std::vector<std::string> labels = host.GetMenuItemLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "ZE_VazarErore"), labels.end());
  }
}

}  // namespace
