#pragma once

// Private to core/: the parts of FileReplacement's policy that a single file
// and a batch of files share (FileReplacement.cpp).

#include <cstddef>
#include <cstdint>

#include "CacheFile.h"
#include "FileReplacementSystem.h"

namespace replacement_policy {

using replacement_system::Facts;
using replacement_system::PathChar;
using replacement_system::Refusal;

// Why a file is written in place rather than replaced.
enum class InPlace { kNo, kDevice, kHardLinks, kFolderRefuses, kRenameRefused };

// ".zr-" + 8 letters or digits + ".tmp".
constexpr std::size_t kTemporaryNameLength = 16;
// Tries of a new name before a folder's error is taken for an answer.
constexpr int kTemporaryNameTries = 100;

std::size_t Length(const PathChar* text);
// A new temporary name at `out` (kTemporaryNameLength + 1 characters).
void TemporaryName(const void* instance, PathChar* out);

struct CopyResult {
  bool opened = false;       // the target was opened, and so emptied
  std::int64_t written = 0;  // bytes of the new content it got
};
// Copies the complete file `source` over `target` in place (the file that
// `facts` describe), from its first byte.
int CopyInPlace(CacheFile& source, const PathChar* target, const Facts& facts, CopyResult& result);

// Why the file was written in place, as the rest of a sentence about it
// ("has more than one name").
const char* InPlaceReason(InPlace why, Refusal refusal);
// "SUBJECT REASON, so it was written in place, and FAILURE; its earlier
// content is lost, and it holds the first N bytes of the new content".
void DescribeLoss(char* out, std::size_t size, const char* subject, const char* reason,
                  const char* failure, std::int64_t written);

}  // namespace replacement_policy
