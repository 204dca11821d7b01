#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "PathConversion.h"

namespace {

// A buffer of a caller's own size, smaller than the longest name.
constexpr std::size_t kBufferSize = 500;

// Converts into a buffer of kBufferSize bytes that sits between guard
// bytes, and reports whether a guard was touched.
struct Converted {
  bool ok;
  std::string text;
  bool guardsIntact;
};

Converted Convert(const std::wstring& wide) {
  char space[kBufferSize + 32];
  std::memset(space, '#', sizeof space);
  char* buffer = space + 16;
  const bool ok = ConvertWidePath(wide.c_str(), buffer, kBufferSize);
  bool guards = true;
  for (int i = 0; i < 16; ++i) {
    guards = guards && space[i] == '#' && space[16 + kBufferSize + i] == '#';
  }
  return {ok, std::string(buffer, strnlen(buffer, kBufferSize)), guards};
}

class PathConversion : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PathConversion, FitsOrIsRefusedWhole) {
#ifndef _WIN32
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
#endif
  const std::wstring e249(249, L'\u00e9');  // 498 bytes in UTF-8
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

// The longest name is the system's own; one byte more is refused, and the
// reason names the limit.
TEST_F(PathConversion, TheLongestNameIsTheSystems) {
  const std::size_t longest = kPathBufferSize - 1;
  std::string path;
  EXPECT_EQ(ConvertWidePath(std::wstring(longest, L'a').c_str(), path), L"");
  EXPECT_EQ(path.size(), longest);
  // 2 bytes a character in UTF-8: the limit counts bytes, not characters.
  const std::wstring over = std::wstring(longest - 1, L'a') + L"\u00e9";
  EXPECT_EQ(ConvertWidePath(over.c_str(), path),
            L"the name is " + std::to_wstring(longest + 1) + L" bytes long, longer than the " +
                std::to_wstring(longest) + L" bytes this system takes");
  EXPECT_EQ(path, "");
#ifndef _WIN32
  EXPECT_EQ(kPathBufferSize, 4096u);
#endif
}

// A name the locale has no form for (every name beyond ASCII in the C
// locale of a farm node) is taken as UTF-8, the encoding of file names on
// every current system; Windows takes UTF-8 whatever the locale.
TEST_F(PathConversion, ANameBeyondTheLocaleIsTakenAsUtf8) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  } const cases[] = {
      {L"/tmp/caf\u00e9.pc2", "/tmp/caf\xC3\xA9.pc2"},
      {L"/tmp/\u30ad\u30e3\u30c3\u30b7\u30e5/\u00fc.pc2",
       "/tmp/\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA5/\xC3\xBC.pc2"},
      {L"/tmp/\U0001F98A.pc2", "/tmp/\xF0\x9F\xA6\x8A.pc2"},  // a surrogate pair on Windows
      {L"/tmp/\u07ff\u0800\uffff\U0010FFFF",
       "/tmp/\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // the edges of each length
  };
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const Case& c : cases) {
      std::string path;
      bool tookUtf8 = true;
      EXPECT_EQ(ConvertWidePath(c.wide.c_str(), path, &tookUtf8), L"") << locale;
      EXPECT_EQ(path, c.utf8) << locale;
#ifdef _WIN32
      EXPECT_FALSE(tookUtf8) << "UTF-8 is the only form";
#else
      EXPECT_EQ(tookUtf8, std::string(locale) != "C.UTF-8") << locale;
#endif
      const Converted buffered = Convert(c.wide);
      EXPECT_TRUE(buffered.ok);
      EXPECT_EQ(buffered.text, c.utf8);
    }
  }
  // ASCII has a form everywhere.
  std::setlocale(LC_ALL, "C");
  std::string path;
  bool tookUtf8 = true;
  EXPECT_EQ(ConvertWidePath(L"/tmp/a.pc2", path, &tookUtf8), L"");
  EXPECT_EQ(path, "/tmp/a.pc2");
  EXPECT_FALSE(tookUtf8);
}

// A wide string that holds no text (a surrogate without its partner, or a
// value past U+10FFFF) names no file: refused whole, with where and why.
TEST_F(PathConversion, AValueThatIsNoCharacterIsRefused) {
  struct Case {
    std::wstring wide;
    std::wstring reason;
  };
  std::vector<Case> cases = {
      {std::wstring(L"/a") + wchar_t(0xD800) + L"b",
       L"the name holds a lone surrogate U+D800 as its character 3, which stands for no "
       L"character"},
      {std::wstring(L"/a") + wchar_t(0xDFFF),
       L"the name holds a lone surrogate U+DFFF as its character 3, which stands for no "
       L"character"},
  };
#ifdef _WIN32
  // A low surrogate before its high one pairs with nothing.
  cases.push_back({std::wstring(L"/") + wchar_t(0xDC00) + wchar_t(0xD800),
                   L"the name holds a lone surrogate U+DC00 as its character 2, which stands "
                   L"for no character"});
#else
  cases.push_back({std::wstring(L"/") + wchar_t(0x110000),
                   L"the name holds the value 0x110000 as its character 2, past U+10FFFF, the "
                   L"last character there is"});
  // UTF-32 has no pairs: each half alone is refused.
  cases.push_back({std::wstring(L"/") + wchar_t(0xD83E) + wchar_t(0xDD8A),
                   L"the name holds a lone surrogate U+D83E as its character 2, which stands "
                   L"for no character"});
#endif
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const Case& c : cases) {
      std::string path = "left over";
      EXPECT_EQ(ConvertWidePath(c.wide.c_str(), path), c.reason) << locale;
      EXPECT_EQ(path, "");
      const Converted buffered = Convert(c.wide);
      EXPECT_FALSE(buffered.ok);
      EXPECT_EQ(buffered.text, "");
      EXPECT_TRUE(buffered.guardsIntact);
    }
  }
}

// The kept conversion gives what a fresh one gives, and converts again when
// the text or the locale's character type changes under it.
TEST_F(PathConversion, KeptConversionFollowsTheTextAndTheLocale) {
  const std::wstring beyondAscii = L"/tmp/caf\u00e9.pc2";
#ifdef _WIN32
  const char* const local = ".932";
#else
  const char* const local = "C.UTF-8";
#endif
  std::setlocale(LC_ALL, "C");
  KeptPathConversion kept;
  EXPECT_TRUE(kept.Convert(L"/tmp/a.pc2"));
  EXPECT_STREQ(kept.Path(), "/tmp/a.pc2");
  EXPECT_TRUE(kept.Convert(nullptr));
  EXPECT_STREQ(kept.Path(), "");
  const std::wstring lone = std::wstring(L"/tmp/") + wchar_t(0xD800);
  EXPECT_FALSE(kept.Convert(lone.c_str()));
  EXPECT_STREQ(kept.Path(), "");
  EXPECT_NE(kept.Problem(), L"");
  EXPECT_TRUE(kept.Convert(beyondAscii.c_str()));
  EXPECT_STREQ(kept.Path(), "/tmp/caf\xC3\xA9.pc2");
  EXPECT_EQ(kept.Problem(), L"");
#ifndef _WIN32
  EXPECT_TRUE(kept.TookUtf8());
#endif

  ASSERT_NE(std::setlocale(LC_ALL, local), nullptr);
  std::string fresh;
  ASSERT_EQ(ConvertWidePath(beyondAscii.c_str(), fresh), L"");
  EXPECT_TRUE(kept.Convert(beyondAscii.c_str()));
  EXPECT_EQ(kept.Path(), fresh);
  EXPECT_FALSE(kept.TookUtf8());
  EXPECT_TRUE(kept.Convert(L"/tmp/b.pc2"));
  EXPECT_STREQ(kept.Path(), "/tmp/b.pc2");
  EXPECT_FALSE(kept.Convert(std::wstring(kPathBufferSize, L'a').c_str()));
  EXPECT_NE(kept.Problem().find(L"longer than"), std::wstring::npos);
}

}  // namespace
