/*
 * Creates a folder with its missing parents, remembers which of them appeared, and on destruction
 * removes those still empty unless the list was cleared before.
 */
#include "MadeFolders.h"

#include <system_error>

#include "MessageText.h"
#include "Utf8FileSystemPath.h"

namespace fs = std::filesystem;

MadeFolders::~MadeFolders() {
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    fs::remove(*folder, ignored);  // only if empty
  }
}

std::wstring MadeFolders::Make(const std::string& path, const std::wstring& pathText) {
  fs::path folder = utf8_paths::FileSystemPath(path);
  if (!folder.has_filename()) folder = folder.parent_path();  // "caches/" is "caches"
  std::error_code error;
  if (fs::is_directory(folder, error)) return std::wstring();
  // Gathered before anything is made, as new folders cannot be told from old ones afterwards. For
  // a/b/c with only a present this holds a/b/c, a/b; made_ then receives them reversed.
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
    // A root is its own parent, so without this a root that does not exist would loop forever.
    if (p == p.parent_path()) break;
    missing.push_back(p);
  }
  error.clear();
  fs::create_directories(folder, error);
  // What was made, even part way, goes again with the recording.
  for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
    std::error_code ignored;
    if (fs::is_directory(*p, ignored)) made_.push_back(*p);
  }
  if (!error && fs::is_directory(folder, error)) return std::wstring();
  const std::wstring cause =
      error ? WideText(error.message().c_str()) : std::wstring(L"a file of that name is there");
  return L"cannot make the folder " + Quoted(pathText) + L": " + cause;
}
