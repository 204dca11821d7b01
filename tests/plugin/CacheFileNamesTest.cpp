// Where the caches of many objects go: folder or pattern, names made safe
// for Linux and Windows alike, and the key on which two files are one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CacheFileNames.h"

namespace {

TEST(CacheFileNames, UnsafeNamesBecomeSafeTheSameWayEveryTime) {
  struct Case {
    const wchar_t* name;
    const wchar_t* safe;
  };
  // Each unsafe character turns into one underscore, so the length stays. A device name instead
  // gains one in front, even with an extension, and an empty name becomes a lone underscore. Only
  // the whole part before the dot counts as a device, so COM10 and CONSOLE stay.
  const Case cases[] = {
      {L"arm_L", L"arm_L"},
      {L"\u00e9paule \u8155", L"\u00e9paule \u8155"},  // letters of any script stay
      {L"a/b", L"a_b"},
      {L"a\\b", L"a_b"},
      {L"c:*?\"<>|", L"c_______"},
      {L"tab\there\x01\x7f", L"tab_here__"},
      {L"trailing. .", L"trailing___"},
      {L".hidden", L".hidden"},
      {L".", L"_"},
      {L"..", L"__"},
      {L"", L"_"},
      {L"CON", L"_CON"},
      {L"con.left", L"_con.left"},
      {L"Nul ", L"Nul_"},  // Windows would drop the space: no longer a device
      {L"COM1", L"_COM1"},
      {L"lpt9.x", L"_lpt9.x"},
      {L"COM\u00b9", L"_COM\u00b9"},
      {L"COM10", L"COM10"},
      {L"CONSOLE", L"CONSOLE"},
      {L"AUXILIARY.x", L"AUXILIARY.x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeFileName(c.name), c.safe) << static_cast<int>(std::wstring(c.name).size());
    // Cleaning must be stable: _CON may not grow into __CON on a second pass.
    EXPECT_EQ(SafeFileName(SafeFileName(c.name)), SafeFileName(c.name)) << "already safe";
  }
}

TEST(CacheFileNames, AFolderBecomesAPatternAndAPatternStays) {
  struct Case {
    const wchar_t* given;
    const wchar_t* pattern;
    // The path for the object "arm?", whose question mark turns into an underscore before it
    // replaces {object}.
    const wchar_t* forArm;
  };
  // The extension joins only a plain folder, so the .mdd pattern keeps its own. Empty input stays
  // empty rather than becoming a pattern in the root folder.
  const Case cases[] = {
      {L"caches", L"caches/{object}.pc2", L"caches/arm_.pc2"},
      {L"caches/", L"caches/{object}.pc2", L"caches/arm_.pc2"},
      {L"/", L"/{object}.pc2", L"/arm_.pc2"},
      {L"shot/{object}_v2.pc2", L"shot/{object}_v2.pc2", L"shot/arm__v2.pc2"},
      {L"{object}/{object}.mdd", L"{object}/{object}.mdd", L"arm_/arm_.mdd"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    const std::wstring pattern = CachePattern(c.given, L".pc2");
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(CacheFileFor(pattern, L"arm?"), c.forArm);
  }
  EXPECT_EQ(CachePattern(L"caches", LayoutExtension(0)), L"caches/{object}.pts");
  EXPECT_EQ(CachePattern(L"caches", LayoutExtension(1)), L"caches/{object}.pc2");
}

TEST(CacheFileNames, FilesThatDifferInCaseAloneShareAKey) {
  // Whatever the C library's locale: capitals of Latin, Latin-1, Latin
  // Extended-A, Greek and Cyrillic.
  EXPECT_EQ(SameFileKey(L"c/Arm.PC2"), SameFileKey(L"c/arm.pc2"));
  EXPECT_EQ(SameFileKey(L"\u00c9paule \u0141okie\u0106 \u0178"),
            SameFileKey(L"\u00e9paule \u0142okie\u0107 \u00ff"));
  EXPECT_EQ(SameFileKey(L"\u0394\u0416\u0401"), SameFileKey(L"\u03b4\u0436\u0451"));
  // The two signs are also 0x20 apart, so shifting the whole Latin-1 range would wrongly merge
  // them.
  EXPECT_NE(SameFileKey(L"\u00d7"), SameFileKey(L"\u00f7")) << "times and divided by";
  EXPECT_NE(SameFileKey(L"c/arm.pc2"), SameFileKey(L"c/arm_.pc2"));
  EXPECT_NE(SameFileKey(L"c/arm.pc2"), SameFileKey(L"d/arm.pc2"));
  // The closing slash is kept, so folder plus file name gives the path again.
  EXPECT_EQ(FolderOf(L"shot/c/arm.pc2"), L"shot/c/");
  EXPECT_EQ(FolderOf(L"arm.pc2"), L"");
}

TEST(CacheFileNames, NamesSplitAtCommas) {
  // Five pieces, two of them empty and dropped; spaces and tabs around the others go.
  EXPECT_EQ(SplitNames(L" arm, leg ,,head\t,"),
            (std::vector<std::wstring>{L"arm", L"leg", L"head"}));
  EXPECT_EQ(SplitNames(L"torso"), std::vector<std::wstring>{L"torso"});
  EXPECT_TRUE(SplitNames(L" , ").empty());
  EXPECT_TRUE(SplitNames(L"").empty());
}

}  // namespace
