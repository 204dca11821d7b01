// The pieces of the plug-in's log messages.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "MessageText.h"

namespace {

TEST(MessageText, NumbersInTheirShortestExactForm) {
  const struct {
    double value;
    const wchar_t* text;
  } cases[] = {
      {0, L"0"},
      {3, L"3"},
      {-2.5, L"-2.5"},
      {0.1, L"0.1"},
      {10, L"10"},
      {-300, L"-300"},
      {123456.5, L"123456.5"},
      {1e20, L"1e+20"},

      {1.0 / 3.0, L"0.3333333333333333"},
      {2147483647, L"2147483647"},
      {std::numeric_limits<double>::infinity(), L"inf"},
      {-std::numeric_limits<double>::infinity(), L"-inf"},
      {std::nan(""), L"nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(MessageText, NarrowTextBecomesWide) {
  EXPECT_EQ(WideText("No space left on device"), L"No space left on device");
  EXPECT_EQ(WideText(""), L"");
  EXPECT_EQ(WideText(nullptr), L"");
#ifndef _WIN32
  // In the C locale a byte above 127 has no character (on Windows each byte
  // is one of the code page's).
  EXPECT_EQ(WideText("caf\xC3\xA9"), L"caf??");
#endif
  EXPECT_EQ(Quoted(L"a.pc2"), L"\"a.pc2\"");
}

// A name or path in a message: control characters escaped, so that no name
// breaks a line of the log or moves a terminal's cursor; every other
// character as it is.
TEST(MessageText, QuotedTextEscapesControlCharacters) {
  const struct {
    std::wstring text;
    const wchar_t* quoted;
  } cases[] = {
      {L"arm", L"\"arm\""},
      {L"\u00e9paule \u8155 \uff21rm", L"\"\u00e9paule \u8155 \uff21rm\""},
      {L"C:\\caches\\arm.pc2", L"\"C:\\caches\\arm.pc2\""},
      {L"a\nb\tc\rd", L"\"a\\nb\\tc\\rd\""},
      {L"\x1b[31mred", L"\"\\x1b[31mred\""},
      {std::wstring(L"a\0b", 3), L"\"a\\x00b\""},
      {L"\x01\x1f\x7f", L"\"\\x01\\x1f\\x7f\""},
      {L"\u0085\u009b", L"\"\\u0085\\u009b\""},
      {L" \u00a0~", L"\" \u00a0~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted);
}

}  // namespace
