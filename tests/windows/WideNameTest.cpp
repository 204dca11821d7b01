// How the core's Windows half turns a UTF-8 name into the wide name of its
// file calls, and a wide name back into a message's words. A name whose full
// form passes the plain calls' limit takes the extended form, made absolute
// and normalised as the system would have done, since that form turns the
// system's own normalisation off; a short name stays as given.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "WindowsFiles.h"

namespace {

using windows_files::WidePath;

std::wstring Wide(const char* utf8) {
  const WidePath path(utf8);
  return path.IsValid() ? std::wstring(path.Get()) : L"<" + std::to_wstring(path.Error()) + L">";
}

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  std::wstring text(folder, length);
  if (!text.empty() && text.back() != L'\\') text += L'\\';
  return text;
}

TEST(WindowsWideNames, ShortNamesStayAsGivenAndLongOnesTakeTheExtendedForm) {
  const std::string longPart(300, 'x');
  const std::wstring wideLongPart(300, L'x');
  struct Case {
    std::string utf8;
    std::wstring wide;
  } const cases[] = {
      {"a/b.pc2", L"a/b.pc2"},
      {"NUL", L"NUL"},  // a device's name keeps its meaning
      {"\xE3\x82\xAD/\xC3\xBC.pc2", L"\u30AD/\u00FC.pc2"},
      {"\xF0\x9F\x90\x99.pc2", L"\U0001F419.pc2"},  // a surrogate pair
      {"C:/" + longPart + "/../" + longPart + "/./c.pc2",
       L"\\\\?\\C:\\" + wideLongPart + L"\\c.pc2"},
      {"\\\\server\\share\\" + longPart + "/d.pc2",
       L"\\\\?\\UNC\\server\\share\\" + wideLongPart + L"\\d.pc2"},
      {"\\\\?\\C:\\" + longPart + "\\..\\e.pc2", L"\\\\?\\C:\\" + wideLongPart + L"\\..\\e.pc2"},
      {longPart + "/f.pc2", L"\\\\?\\" + CurrentFolder() + wideLongPart + L"\\f.pc2"},
      {"caf\xE9.pc2", L"<" + std::to_wstring(EILSEQ) + L">"},       // Latin-1, no UTF-8
      {"\xED\xA0\x80.pc2", L"<" + std::to_wstring(EILSEQ) + L">"},  // a lone surrogate's bytes
      {std::string(40000, 'y'), L"<" + std::to_wstring(ENAMETOOLONG) + L">"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wide(c.utf8.c_str()), c.wide) << c.utf8;
    // A wide name given as such takes the same form.
    wchar_t given[1024];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.c_str(), -1, given, 1024) > 0) {
      const WidePath path(given);
      ASSERT_TRUE(path.IsValid()) << c.utf8;
      EXPECT_EQ(std::wstring(path.Get()), c.wide) << c.utf8;
    }
  }
}

TEST(WindowsWideNames, MessagesNameFilesInUtf8WithoutTheExtendedPrefix) {
  struct Case {
    std::wstring wide;
    int size;
    std::string utf8;
  } const cases[] = {
      {L"\\\\?\\C:\\\u30AD\\\u00FC.pc2", 64, "C:\\\xE3\x82\xAD\\\xC3\xBC.pc2"},
      {L"\\\\?\\UNC\\server\\share\\a.pc2", 64, "\\\\server\\share\\a.pc2"},
      {L"\U0001F419 cache.pc2", 64, "\xF0\x9F\x90\x99 cache.pc2"},
      // Cut at a character's boundary, never inside one.
      {L"ab\u00FC\u00FC\u00FC.pc2", 9, "ab\xC3\xBC..."},
  };
  for (const Case& c : cases) {
    char out[64];
    windows_files::NarrowForMessage(c.wide.c_str(), out, c.size);
    EXPECT_EQ(std::string(out), c.utf8);
  }
}

}  // namespace
