// A batch of files that take their places together: its files wait complete
// in a staging folder of the batch's own beside their targets, and Commit
// moves them in. The system calls are FileReplacementSystem.h's.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileReplacement.h"
#include "FileReplacementPolicy.h"

namespace sys = replacement_system;
namespace rp = replacement_policy;
using sys::PathChar;
using sys::Refusal;

namespace {

// Grows a malloc'd array to hold `needed` items; false when memory is short.
template <typename T>
bool Reserve(T*& items, std::size_t& capacity, std::size_t needed) {
  // The caller's items, capacity and block change only when realloc succeeds, so after a false
  // return the old array is intact and still the caller's to free.
  if (needed <= capacity) return true;
  // Doubles from 64: a capacity of 64 asked for 300 goes through 128 and 256 to 512.
  std::size_t grown = capacity < 64 ? 64 : capacity * 2;
  while (grown < needed) grown *= 2;
  void* moved = std::realloc(items, grown * sizeof(T));
  if (moved == nullptr) return false;
  items = static_cast<T*>(moved);
  capacity = grown;
  return true;
}

}  // namespace

// After a Commit the counts are already zero and Abandon finds nothing to remove. The arrays are
// freed last, because Abandon reads the names through them.
FileReplacementBatch::~FileReplacementBatch() {
  Abandon();
  std::free(entries);
  std::free(names);
}

// Appends a terminated copy and returns its offset, not a pointer, because a later Store may move
// the whole array. For the same reason text must not point into names. The largest size_t means
// that memory was short.
std::size_t FileReplacementBatch::Store(const PathChar* text, std::size_t length) {
  if (!Reserve(names, namesCapacity, namesSize + length + 1)) return static_cast<std::size_t>(-1);
  const std::size_t at = namesSize;
  std::memcpy(names + at, text, length * sizeof(PathChar));
  names[at + length] = PathChar(0);
  namesSize += length + 1;
  return at;
}

bool FileReplacementBatch::StagingFor(const PathChar* target, PathChar* out, int& cause) {
  const std::size_t length = sys::FolderLength(target);
  for (int i = 0; i < folderCount; ++i) {
    const PathChar* folder = Name(folders[i].folder);
    // The lengths are compared first, so memcmp stays inside both names. The match is by spelling:
    // two spellings of one folder get a staging folder each.
    if (rp::Length(folder) == length &&
        std::memcmp(folder, target, length * sizeof(PathChar)) == 0) {
      const PathChar* staging = Name(folders[i].staging);
      std::memcpy(out, staging, (rp::Length(staging) + 1) * sizeof(PathChar));
      return true;
    }
  }
  // Checked only after the search, so a batch with all 16 folders in use still takes files for
  // those folders.
  if (folderCount == kMaxFolders) {
    cause = EMFILE;
    return false;
  }
  // Past the folder there must be room for the staging name, a separator, the temporary name and a
  // terminator: 16 + 1 + 16 + 1 = 34 characters.
  if (length + 2 * rp::kTemporaryNameLength + 2 >=
      static_cast<std::size_t>(FileReplacement::kMaxPath)) {
    cause = ENAMETOOLONG;
    return false;
  }
  // The first file of the batch in this folder: what writers that died left
  // here goes first.
  sys::Sweep(target, length);
  std::memcpy(out, target, length * sizeof(PathChar));
  std::intptr_t handle = 0;
  // Starting from EEXIST lets the loop run its first try. Only a taken name is tried again; any
  // other cause ends the loop at once, and after the last try EEXIST itself is reported.
  cause = EEXIST;
  for (int attempt = 0; attempt < rp::kTemporaryNameTries && cause == EEXIST; ++attempt) {
    rp::TemporaryName(this, out + length);
    cause = sys::CreateStagingFolder(out, handle);
  }
  if (cause != 0) return false;
  const std::size_t stagingLength = length + rp::kTemporaryNameLength;
  out[stagingLength] = sys::kSeparator;
  out[stagingLength + 1] = PathChar(0);
  Folder& folder = folders[folderCount];
  folder.folder = Store(target, length);
  folder.staging = Store(out, stagingLength + 1);
  folder.handle = handle;
  if (folder.folder == static_cast<std::size_t>(-1) ||
      folder.staging == static_cast<std::size_t>(-1)) {
    // The folder exists on disk but is not yet counted, so Clear would not find it: it is removed
    // here, by its name without the separator.
    out[stagingLength] = PathChar(0);
    sys::RemoveStagingFolder(handle, out);
    cause = ENOMEM;
    return false;
  }
  ++folderCount;
  return true;
}

bool FileReplacementBatch::Keep(const FileReplacement& file) {
  committed = 0;  // the last Commit's entries are written over from here on
  if (!Reserve(entries, capacity, count + 1)) return false;
  Entry entry;
  entry.target = Store(file.target, rp::Length(file.target));
  entry.temporary = Store(file.temporary, rp::Length(file.temporary));
  if (entry.target == static_cast<std::size_t>(-1) ||
      entry.temporary == static_cast<std::size_t>(-1)) {
    return false;
  }
  entry.facts = file.facts;
  entry.rewrite = file.rewriteLater;
  entry.viaLink = file.facts.viaLink;
  entry.replaced = false;
  // Counted only once both names are stored, so Commit and Clear never meet an entry without them.
  entries[count++] = entry;
  return true;
}

bool FileReplacementBatch::Fail(const Entry& entry, int cause, const char* text) {
  if (error != 0) return false;
  error = cause != 0 ? cause : EIO;
  // The index comes from the entry's address, so callers must pass a reference into entries, never
  // a copy.
  failedAt = static_cast<std::size_t>(&entry - entries);
  char name[FileReplacement::kMessageNameSize];
  sys::NarrowName(Name(entry.target), name, sizeof name);
  std::snprintf(errorText, sizeof errorText,
                entry.viaLink ? "\"%s\", where a link leads: %s" : "\"%s\": %s", name, text);
  return false;
}

bool FileReplacementBatch::Commit() {
  error = 0;
  errorText[0] = '\0';
  replaced = 0;
  // Clear sets count to zero but leaves the entries' memory alone, so this copy of the count lets
  // WasReplaced read their flags afterwards.
  committed = count;
  bool done = true;
  // Copies in place can fail part way (a full disk); they go first, while
  // every other target still holds its earlier content.
  for (int pass = 0; pass < 2 && done; ++pass) {
    for (std::size_t i = 0; i < count && done; ++i) {
      Entry& entry = entries[i];
      // The first pass takes the rewrites, the second the renames: with rewrite flags false, true,
      // false the order is 1, 0, 2.
      if (entry.rewrite != (pass == 0)) continue;
      const PathChar* target = Name(entry.target);
      const PathChar* temporary = Name(entry.temporary);
      Refusal refusal = Refusal::kNone;
      rp::InPlace why = rp::InPlace::kHardLinks;
      int cause = 0;
      if (!entry.rewrite) {
        cause = sys::MoveOver(-1, temporary, target, refusal);
        if (cause == 0) {
          entry.replaced = true;
          ++replaced;
          continue;
        }
        // Only a refused rename over an existing regular file goes on to the copy below. Any other
        // failure ends the batch with this target untouched.
        if (refusal == Refusal::kNone || entry.facts.kind != sys::Facts::Kind::kFile) {
          char text[200];
          std::snprintf(text, sizeof text, "cannot replace the file: %s",
                        CacheFile::ErrorText(cause));
          done = Fail(entry, cause, text);
          break;
        }
        why = rp::InPlace::kRenameRefused;
      }
      CacheFile source;
      int descriptor = -1;
      cause = sys::OpenTemporary(temporary, descriptor);
      rp::CopyResult copied;
      if (cause == 0) {
        source.Adopt(descriptor);
        cause = rp::CopyInPlace(source, target, entry.facts, copied);
      }
      source.Close();
      if (cause == 0) {
        // A rename takes the temporary name away, but a copy leaves the file behind.
        sys::RemoveTemporary(-1, temporary);
        entry.replaced = true;
        ++replaced;
        continue;
      }
      const char* subject = "the file";
      char text[600];
      // Once opened, the target has been emptied, so the message must tell the loss; otherwise it
      // still has its earlier content.
      if (copied.opened) {
        char failure[200];
        std::snprintf(failure, sizeof failure, "that failed: %s", CacheFile::ErrorText(cause));
        rp::DescribeLoss(text, sizeof text, subject, rp::InPlaceReason(why, refusal), failure,
                         copied.written);
      } else {
        std::snprintf(text, sizeof text, "%s %s, and it cannot be written in place: %s", subject,
                      rp::InPlaceReason(why, refusal), CacheFile::ErrorText(cause));
      }
      done = Fail(entry, cause, text);
    }
  }
  // Comes after Fail, which reads the target's name from the storage that Clear resets.
  Clear();
  CacheFile::NoteWrite();
  return done;
}

void FileReplacementBatch::Abandon() {
  committed = 0;
  Clear();
  CacheFile::NoteWrite();
}

void FileReplacementBatch::Clear() {
  for (std::size_t i = 0; i < count; ++i) {
    // Gone already once moved or copied; removing it again finds nothing.
    sys::RemoveTemporary(-1, Name(entries[i].temporary));
  }
  // Folders go after their files, since a folder that still holds entries cannot be removed.
  for (int i = 0; i < folderCount; ++i) {
    PathChar* staging = names + folders[i].staging;
    const std::size_t length = rp::Length(staging);
    staging[length - 1] = PathChar(0);  // without its separator
    sys::RemoveStagingFolder(folders[i].handle, staging);
  }
  // Only the counts are reset: the arrays keep their capacity for the next files.
  count = 0;
  folderCount = 0;
  namesSize = 0;
}
