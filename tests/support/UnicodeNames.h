#pragma once

// Names users give their folders and caches, in UTF-8 (this file's own
// encoding, and the compilers' for narrow literals): what every path test
// plays, records, applies and converts on every target. Each is a folder
// (which may be nested) and a file stem; a test puts them under its scratch
// folder and adds the extension, so the same table serves the recorder of
// one file (FOLDER/STEM.pc2), of many (FOLDER/{object}.pc2) and applying
// from a folder (FOLDER).

#include <cstddef>
#include <string>
#include <vector>

namespace zrtest {

struct UnicodeName {
  const char* label;  // one word, for test names and messages
  std::string folder;
  std::string stem;
  // Windows takes no '"' in a file name; such a name is tried elsewhere only.
  bool windowsTakesIt;
};

// A folder that makes `root`/FOLDER/STEM.pc2 exactly `total` bytes long,
// in components short enough for any file system (255 bytes at most), the
// last holding a letter beyond ASCII so that the long path needs the same
// conversion as the others. `root` is the scratch folder, without its
// trailing separator.
inline std::string FolderForPathOf(std::size_t total, const std::string& root,
                                   const std::string& stem) {
  const std::string last = "ü";  // two bytes
  // root + "/" + folder + "/" + stem + ".pc2"
  const std::size_t fixed = root.size() + 1 + 1 + stem.size() + 4;
  std::size_t left = total > fixed + last.size() ? total - fixed - last.size() : 0;
  std::string folder;
  while (left > 0) {
    // Each component but the first is preceded by '/'.
    const std::size_t separator = folder.empty() ? 0 : 1;
    if (left <= separator) {
      folder += std::string(left, 'd');  // too short for another component
      break;
    }
    const std::size_t piece = left - separator > 100 ? 100 : left - separator;
    folder += (separator ? "/" : "") + std::string(piece, 'd');
    left -= separator + piece;
  }
  return folder + last;
}

// The table, with the long path sized for `root`.
inline std::vector<UnicodeName> UnicodeNames(const std::string& root) {
  return {
      {"japanese", "キャッシュ", "ü", true},
      {"cyrillic", "Кэш", "сетка", true},
      {"latin_accents", "Überprüfung", "é", true},
      {"emoji", "shot 🎬", "🦊", true},
      {"space_and_quotes", "a folder", "it's 'quoted'", true},
      {"double_quotes", "say \"cheese\"", "a \"b\"", false},
      {"path_of_600_bytes", FolderForPathOf(600, root, "long"), "long", true},
  };
}

}  // namespace zrtest
