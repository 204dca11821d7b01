// Where the caches of many objects go: folder or pattern, names made safe
// for Linux and Windows alike, and the key on which two files are one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CacheFileNames.h"
#include "CaseFolding.h"

namespace {

// Unsafe characters become underscores one for one: the seven after the c in the fifth row give
// seven underscores. Dots and spaces are replaced only at the end of a name, so `.hidden` keeps
// its dot. Device names instead gain a leading underscore, whatever their case, and are matched on
// the part before the dot: `con.left` counts, `CONSOLE` and `COM10` do not.
TEST(CacheFileNames, UnsafeNamesBecomeSafeTheSameWayEveryTime) {
  struct Case {
    const wchar_t* name;
    const wchar_t* safe;
  };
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
    // A failure prints the length of the raw name, which narrows down the row without always
    // settling it: `a/b` and `a\b` both print 3.
    EXPECT_EQ(SafeFileName(c.name), c.safe) << static_cast<int>(std::wstring(c.name).size());
    // A second pass must change nothing. `_CON`, for example, is no device name any more and gains
    // no further underscore.
    EXPECT_EQ(SafeFileName(SafeFileName(c.name)), SafeFileName(c.name)) << "already safe";
  }
}

// Text that holds `{object}` is kept whole, extension included, so the `.mdd` row ignores the
// `.pc2` passed in. Other text is taken as a folder and gets a slash only if it lacks one. Empty
// text stays empty in both steps.
TEST(CacheFileNames, AFolderBecomesAPatternAndAPatternStays) {
  struct Case {
    const wchar_t* given;
    const wchar_t* pattern;
    const wchar_t* forArm;
  };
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
    // The object name is made safe as it is filled in, at every `{object}`. In `arm__v2` the first
    // underscore stands for the question mark and the second comes from the pattern.
    EXPECT_EQ(CacheFileFor(pattern, L"arm?"), c.forArm);
  }
  EXPECT_EQ(CachePattern(L"caches", LayoutExtension(0)), L"caches/{object}.pts");
  EXPECT_EQ(CachePattern(L"caches", LayoutExtension(1)), L"caches/{object}.pc2");
}

TEST(CacheFileNames, FilesThatDifferInCaseAloneShareAKey) {
  // Whatever the C library's locale, every script's capitals and small
  // letters, as Unicode's simple case folding pairs them.
  const struct {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    // The false rows catch folding that is too broad: U+00D7 and U+00F7 lie 0x20 apart, just as
    // Latin-1 letter pairs do, yet are not letters.
    bool same;
  } cases[] = {
      {"Latin", L"c/Arm.PC2", L"c/arm.pc2", true},
      {"Latin-1 and Extended-A", L"\u00c9paule \u0141okie\u0106 \u0178",
       L"\u00e9paule \u0142okie\u0107 \u00ff", true},
      {"Greek and Cyrillic", L"\u0394\u0416\u0401", L"\u03b4\u0436\u0451", true},
      {"fullwidth Latin", L"\uff21rm", L"\uff41rm", true},
      {"Armenian", L"\u0531\u0532", L"\u0561\u0562", true},
      {"Latin Extended-B", L"\u0187", L"\u0188", true},
      {"Georgian Mtavruli", L"\u1c90", L"\u10d0", true},
      {"Cherokee, whose capitals are the folded letters", L"\u13a0", L"\uab70", true},
      {"Kelvin sign", L"\u212a", L"k", true},
      {"capital sharp s", L"\u1e9e", L"\u00df", true},
      {"Deseret, beyond the first 65536", L"\U00010400", L"\U00010428", true},
      {"Adlam", L"\U0001E900", L"\U0001E922", true},
      {"times and divided by", L"\u00d7", L"\u00f7", false},
      {"a name that differs in more than case", L"c/arm.pc2", L"c/arm_.pc2", false},
      {"another folder", L"c/arm.pc2", L"d/arm.pc2", false},
      {"Deseret and the letter before its small one", L"\U00010400", L"\U00010427", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys are compared only with each other, so the test does not fix which letter of a pair the
    // key holds.
    EXPECT_EQ(SameFileKey(c.a) == SameFileKey(c.b), c.same);
    // Simple folding never expands: capital sharp s folds to the single small one, not to "ss".
    EXPECT_EQ(SameFileKey(c.a).size(), std::wstring(c.a).size()) << "one character for one";
  }
  // The folder keeps its closing slash, and a bare file name gives an empty folder, so folder plus
  // file name is the path again.
  EXPECT_EQ(FolderOf(L"shot/c/arm.pc2"), L"shot/c/");
  EXPECT_EQ(FolderOf(L"arm.pc2"), L"");
}

// Each run of the folding table as a whole, against characters that lie
// between its members and just outside it.
TEST(CacheFileNames, CaseFoldingFollowsItsRuns) {
  // Runs differ in their step: Armenian adds 0x30 (0x0531 to 0x0561), Deseret 0x28, Adlam 0x22,
  // while from 0x0100 capitals and small letters alternate. 0x0130 sits among those pairs but
  // folds to itself.
  const struct {
    char32_t c, folded;
  } cases[] = {
      {U'@', U'@'},         {U'A', U'a'},       {U'Z', U'z'},       {U'[', U'['},
      {U'a', U'a'},         {0x00D7, 0x00D7},   {0x00DE, 0x00FE},   {0x0100, 0x0101},
      {0x0101, 0x0101},     {0x012E, 0x012F},   {0x0130, 0x0130},   {0x0531, 0x0561},
      {0x0556, 0x0586},     {0x0557, 0x0557},   {0xFF21, 0xFF41},   {0xFF3A, 0xFF5A},
      {0xFF3B, 0xFF3B},     {0x10400, 0x10428}, {0x1E921, 0x1E943}, {0x1E922, 0x1E922},
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    // The casts make a failure show code points as numbers.
    EXPECT_EQ(static_cast<unsigned long>(SimpleCaseFold(c.c)), static_cast<unsigned long>(c.folded))
        << std::hex << static_cast<unsigned long>(c.c);
  }
}

TEST(CacheFileNames, NamesSplitAtCommas) {
  // Spaces and tabs around a name go, and pieces left empty are dropped, here the one between the
  // double commas and the one after the last.
  EXPECT_EQ(SplitNames(L" arm, leg ,,head\t,"),
            (std::vector<std::wstring>{L"arm", L"leg", L"head"}));
  EXPECT_EQ(SplitNames(L"torso"), std::vector<std::wstring>{L"torso"});
  // Blank pieces are dropped after trimming, so the list is empty rather than holding two empty
  // names.
  EXPECT_TRUE(SplitNames(L" , ").empty());
  EXPECT_TRUE(SplitNames(L"").empty());
}

}  // namespace
