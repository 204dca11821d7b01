#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "PathConversion.h"

namespace {

// Converts into a buffer of kPathBufferSize bytes that sits between guard
// bytes, and reports whether a guard was touched.
struct Converted {
  bool ok;
  std::string text;
  bool guardsIntact;
};

Converted Convert(const std::wstring& wide) {
  char space[kPathBufferSize + 32];
  std::memset(space, '#', sizeof space);
  char* buffer = space + 16;
  const bool ok = ConvertWidePath(wide.c_str(), buffer, kPathBufferSize);
  bool guards = true;
  for (int i = 0; i < 16; ++i) {
    guards = guards && space[i] == '#' && space[16 + kPathBufferSize + i] == '#';
  }
  return {ok, std::string(buffer, strnlen(buffer, kPathBufferSize)), guards};
}

class PathConversion : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PathConversion, FitsOrIsRefusedWhole) {
#ifdef _WIN32
  // The Windows C runtime has no UTF-8 character type; a double-byte code
  // page gives the same two bytes per character.
  ASSERT_NE(std::setlocale(LC_ALL, ".932"), nullptr);
  const std::wstring e249(249, L'\u4e2d');  // 498 bytes in code page 932
#else
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const std::wstring e249(249, L'\u00e9');  // 498 bytes in UTF-8
#endif
  struct Case {
    std::wstring wide;
    bool ok;
    std::size_t length;
  } const cases[] = {
      {L"", true, 0},
      {L"/tmp/a.pc2", true, 10},
      {std::wstring(499, L'a'), true, 499},
      {std::wstring(500, L'a'), false, 0},
      {e249 + L"a", true, 499},
      {e249 + e249[0], false, 0},  // would end on the last byte, with no room for the zero
      {std::wstring(2000, L'a'), false, 0},
  };
  for (const Case& c : cases) {
    const Converted got = Convert(c.wide);
    EXPECT_EQ(got.ok, c.ok) << c.wide.size();
    EXPECT_EQ(got.text.size(), c.length) << c.wide.size();
    EXPECT_TRUE(got.guardsIntact) << c.wide.size();
  }
}

TEST_F(PathConversion, CharacterWithoutMultibyteFormIsRefused) {
  std::setlocale(LC_ALL, "C");
#ifdef _WIN32
  // The Windows C locale gives U+0001..U+00FF a byte each; nothing above.
  const Converted got = Convert(L"/tmp/caf\u0101.pc2");
#else
  // Plain ASCII: no form for e-acute.
  const Converted got = Convert(L"/tmp/caf\u00e9.pc2");
#endif
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.text, "");
  EXPECT_TRUE(got.guardsIntact);
}

// The kept conversion gives what a fresh one gives, and converts again when
// the text or the locale's character type changes under it.
TEST_F(PathConversion, KeptConversionFollowsTheTextAndTheLocale) {
#ifdef _WIN32
  const std::wstring beyondAscii = L"/tmp/\u4e2d.pc2";
  const char* const local = ".932";
#else
  const std::wstring beyondAscii = L"/tmp/caf\u00e9.pc2";
  const char* const local = "C.UTF-8";
#endif
  std::setlocale(LC_ALL, "C");
  KeptPathConversion kept;
  EXPECT_TRUE(kept.Convert(L"/tmp/a.pc2"));
  EXPECT_STREQ(kept.Path(), "/tmp/a.pc2");
  EXPECT_TRUE(kept.Convert(nullptr));
  EXPECT_STREQ(kept.Path(), "");
  EXPECT_FALSE(kept.Convert(beyondAscii.c_str()));
  EXPECT_STREQ(kept.Path(), "");
  EXPECT_FALSE(kept.Convert(beyondAscii.c_str()));

  ASSERT_NE(std::setlocale(LC_ALL, local), nullptr);
  char fresh[kPathBufferSize];
  ASSERT_TRUE(ConvertWidePath(beyondAscii.c_str(), fresh));
  EXPECT_TRUE(kept.Convert(beyondAscii.c_str()));
  EXPECT_STREQ(kept.Path(), fresh);
  EXPECT_TRUE(kept.Convert(L"/tmp/b.pc2"));
  EXPECT_STREQ(kept.Path(), "/tmp/b.pc2");
  EXPECT_FALSE(kept.Convert(std::wstring(500, L'a').c_str()));
}

}  // namespace
