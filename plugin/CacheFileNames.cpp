/*
 * Turns object names into cache file paths and finds the paths that become one where file names
 * ignore case. CachePattern makes a folder into a pattern, and CacheFileFor then puts the
 * SafeFileName of an object in place of each placeholder. SameFileKey reduces a path to a key for
 * comparison, by which OneFilePairs groups its input. The functions work on text and never ask
 * whether a path exists.
 */
#include "CacheFileNames.h"

#include <algorithm>

#include "CaseFolding.h"
#include "PointCacheFormat.h"

namespace {

bool IsSeparator(wchar_t c) {
#ifdef _WIN32
  return c == L'/' || c == L'\\';
#else
  return c == L'/';
#endif
}

wchar_t Upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// The names Windows keeps for devices, whatever follows their first dot.
bool IsDeviceName(const std::wstring& name) {
  // With no dot, find gives npos and the whole name is the stem; "con .txt" gives "con", once its
  // space is dropped.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = Upper(c);
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  // The size is tested first, so that stem[3] below exists: "COM1" goes on to the digit, "COM10"
  // is an ordinary name.
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0)) {
    return false;
  }
  const wchar_t digit = stem[3];
  // Windows takes the superscript digits for digits here too.
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

}  // namespace

namespace {

constexpr std::array<const wchar_t*, pcformat::kLayoutCount> PlayedExtensions() {
  std::array<const wchar_t*, pcformat::kLayoutCount> extensions = {};
  // The order is that of kLayoutCodecs: rearranging that table changes which file ChooseFile
  // prefers.
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    extensions[i] = pcformat::kLayoutCodecs[i]->wideExtension;
  }
  return extensions;
}

}  // namespace

const std::array<const wchar_t*, pcformat::kLayoutCount> kPlayedExtensions = PlayedExtensions();

const wchar_t* LayoutExtension(int pcType) {
  const pcformat::LayoutCodec* codec = pcformat::FindCodec(pcType);
  return codec != nullptr ? codec->wideExtension : L"";
}

std::wstring CachePattern(const std::wstring& given, const wchar_t* extension) {
  if (given.empty() || given.find(kObjectPlaceholder) != std::wstring::npos) return given;
  std::wstring pattern = given;
  const wchar_t last = pattern.back();
#ifdef _WIN32
  // A bare "C:" gets no slash, which would turn the drive's current folder into its root.
  const bool ended = IsSeparator(last) || (pattern.size() == 2 && last == L':');
#else
  const bool ended = IsSeparator(last);
#endif
  if (!ended) pattern += L'/';
  return pattern + kObjectPlaceholder + extension;
}

std::wstring SafeFileName(const std::wstring& name) {
  if (name.empty()) return L"_";
  std::wstring safe = name;
  // Different names can meet here: "a:b" and "a?b" both become "a_b".
  for (wchar_t& c : safe) {
    // The cast keeps a negative value, where wchar_t is signed, from counting as a control
    // character.
    const bool control = static_cast<unsigned long>(c) < 0x20 || c == 0x7F;
    if (control || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
        c == L'<' || c == L'>' || c == L'|') {
      c = L'_';
    }
  }
  // Windows drops dots and spaces at the end of a name.
  for (std::size_t end = safe.size(); end > 0 && (safe[end - 1] == L'.' || safe[end - 1] == L' ');
       --end) {
    safe[end - 1] = L'_';
  }
  // Tested after the replacements, on the name as it will be used: "NUL." is "NUL_" by now and
  // needs no prefix, "nul.a" becomes "_nul.a".
  if (IsDeviceName(safe)) safe.insert(safe.begin(), L'_');
  return safe;
}

std::wstring CacheFileFor(const std::wstring& pattern, const std::wstring& objectName) {
  const std::wstring placeholder = kObjectPlaceholder;
  const std::wstring safe = SafeFileName(objectName);
  std::wstring file;
  std::size_t at = 0;
  for (std::size_t found = pattern.find(placeholder); found != std::wstring::npos;
       found = pattern.find(placeholder, at)) {
    file.append(pattern, at, found - at);
    file += safe;
    // The search goes on in the pattern, not in the result, so an object name that itself holds
    // {object} is not expanded again.
    at = found + placeholder.size();
  }
  file.append(pattern, at, std::wstring::npos);
  return file;
}

std::wstring SameFileKey(const std::wstring& path) {
  std::wstring key;
  key.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) {
      key += L'/';
      continue;
    }
    char32_t c = static_cast<char32_t>(path[i]);
    // Where wchar_t holds UTF-16, a character beyond the first 65536 comes
    // as a pair of surrogates; one left alone stays as it is.
    const bool pair = sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() &&
                      path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF;
    if (pair) {
      // D801 DC00 gives 0x10000 + (1 << 10) + 0 = 0x10400; its folded form 0x10428 is split below
      // into D801 DC28.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(path[i + 1]) - 0xDC00);
      ++i;
    }
    const char32_t folded = SimpleCaseFold(c);
    if (folded >= 0x10000 && sizeof(wchar_t) == 2) {
      key += static_cast<wchar_t>(0xD800 + ((folded - 0x10000) >> 10));
      key += static_cast<wchar_t>(0xDC00 + ((folded - 0x10000) & 0x3FF));
    } else {
      key += static_cast<wchar_t>(folded);
    }
  }
  return key;
}

std::vector<std::pair<std::size_t, std::size_t>> OneFilePairs(
    const std::vector<std::wstring>& paths) {
  std::vector<std::pair<std::wstring, std::size_t>> keys;
  keys.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) keys.emplace_back(SameFileKey(paths[i]), i);
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // An index into the sorted keys, not into `paths`. For "b", "a", "B", "b" the pairs are (0, 2)
  // and (0, 3), with none for 2 and 3.
  std::size_t first = 0;
  for (std::size_t k = 1; k < keys.size(); ++k) {
    if (keys[k].first != keys[first].first) {
      first = k;
      continue;
    }
    // Sorted by key and then position, the first of a file comes first.
    pairs.emplace_back(keys[first].second, keys[k].second);
  }
  // Until here the pairs follow the order of the keys; this puts them in the order of the caller's
  // paths.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::wstring FolderOf(const std::wstring& path) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
#ifdef _WIN32
    // Only a colon in second place ends a folder: "C:walk.pc2" gives "C:".
    if (IsSeparator(path[i]) || (i == 1 && path[i] == L':')) length = i + 1;
#else
    if (IsSeparator(path[i])) length = i + 1;
#endif
  }
  return path.substr(0, length);
}

std::vector<std::wstring> SplitNames(const std::wstring& names) {
  std::vector<std::wstring> split;
  std::size_t at = 0;
  // At names.size() one more pass finds an empty item, which is dropped, and `at` then moves past
  // the end and stops the loop.
  while (at <= names.size()) {
    std::size_t end = names.find(L',', at);
    if (end == std::wstring::npos) end = names.size();
    std::size_t first = at;
    std::size_t last = end;
    while (first < last && (names[first] == L' ' || names[first] == L'\t')) ++first;
    while (last > first && (names[last - 1] == L' ' || names[last - 1] == L'\t')) --last;
    if (last > first) split.push_back(names.substr(first, last - first));
    at = end + 1;
  }
  return split;
}
