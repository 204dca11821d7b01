#pragma once

// Whether a file a command writes would replace a file it reads. Writing
// over an input would lose it, whatever the output is: the same name, a
// hard link (another name of the same file) or a symbolic link that leads
// to it are all the same file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pcache {

// True when both names lead to one existing file.
bool SameFile(const std::string& a, const std::string& b);

// The files a command reads.
class InputFiles {
 public:
  void Add(const std::string& path);
  // The input that writing `output` would replace, or nothing.
  std::optional<std::string> ReplacedBy(const std::string& output) const;

 private:
  std::vector<std::string> paths_;
  // By device and file number, where the system tells them: a long OBJ
  // sequence is then looked up, not compared file by file.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> byNumber_;
  bool allNumbered_ = true;
};

// Fails with a usage error (exit 2) when writing `output` would replace
// one of `inputs`, before anything is written.
void RefuseToReplaceInputs(const std::string& output, const InputFiles& inputs);

}  // namespace pcache
