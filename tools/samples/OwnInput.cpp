/*
 * Tells whether an output path leads to a file already added as an input. Add files each input
 * under its device and file number, and ReplacedBy then needs one look-up. Once a single input has
 * no number, every query compares the output with the inputs one by one through SameFile.
 */
#include "OwnInput.h"

#include <filesystem>
#include <system_error>

#include "CacheFile.h"
#include "Cli.h"
#include "Utf8FileSystemPath.h"

namespace pcache {

namespace {

// Device and file number of what `path` leads to; none where the system
// tells no file number (Windows) or the name leads nowhere.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileNumber(const std::string& path) {
  FileIdentity identity;
  // A file number of 0 counts as none, so that unnumbered files never share a key.
  if (!CacheFile::IdentifyPath(path.c_str(), identity) || identity.file == 0) return std::nullopt;
  return std::make_pair(identity.device, identity.file);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // A failed comparison, as when a name leads nowhere, counts as not the same file.
  return std::filesystem::equivalent(utf8_paths::FileSystemPath(a), utf8_paths::FileSystemPath(b),
                                     error) &&
         !error;
}

void InputFiles::Add(const std::string& path) {
  paths_.push_back(path);
  if (const auto number = FileNumber(path)) {
    // For a file added twice under different names, emplace keeps the first, which is the one
    // reported.
    byNumber_.emplace(*number, path);
  } else {
    allNumbered_ = false;
  }
}

std::optional<std::string> InputFiles::ReplacedBy(const std::string& output) const {
  if (allNumbered_) {
    const auto number = FileNumber(output);
    // Every input had a number here, so numbers are available and a missing one is taken as no
    // file to replace.
    if (!number) return std::nullopt;  // nothing there yet
    const auto found = byNumber_.find(*number);
    if (found == byNumber_.end()) return std::nullopt;
    return found->second;
  }
  for (const std::string& path : paths_) {
    if (SameFile(path, output)) return path;
  }
  return std::nullopt;
}

void RefuseToReplaceInputs(const std::string& output, const InputFiles& inputs) {
  if (const auto input = inputs.ReplacedBy(output)) {
    Fail(kExitUsage, output,
         "would replace the input " + *input +
             ", the same file (by this name, another name or a link): write the output to "
             "another file");
  }
}

}  // namespace pcache
