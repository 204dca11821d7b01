#pragma once

#include <cstddef>

#include "CacheFile.h"

// Writes a whole file so that its name shows the earlier file or the complete
// new one, never a part: what every writer of the project goes through (the
// recorder, pcache convert and plot, the stand-in host's eval).
//
// - A regular file is written as a temporary file in its own folder, created
//   new (never through a link), named ".zr-" + 8 letters or digits + ".tmp",
//   and moved over the target once complete; on any failure the temporary
//   file is removed and the target is as it was.
// - A symbolic link is followed to the file it finally names; that file is
//   replaced in its own folder and the link stays a link.
// - A file with more than one name (hard links), and a writable file in a
//   folder that refuses new files, is truncated and written in place, as a
//   plain writer would: the other names keep seeing it, but a failure part way
//   leaves it incomplete.
// - A device or FIFO is written in place; a FIFO that no program reads is an
//   error at once, never a wait.
// - Windows: a target that another program holds open (an operator playing
//   it) cannot be replaced there; it is then rewritten in place once the new
//   file is complete, and the error says so if that rewrite fails, for the
//   earlier content is lost then.
//
// Errors keep the first cause: Error() is its errno value and ErrorText()
// says what refused, the folder (naming it) or the file, without the name the
// caller gave, which the caller's message carries. Nothing throws.
class FileReplacement {
 public:
  static constexpr int kMaxPath = 4096;

  FileReplacement() = default;
  // An unfinished replacement is abandoned.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens `path` (the C library's narrow encoding) for writing. False, with
  // the error set and nothing changed on disk, when it cannot be written.
  bool Begin(const char* path);
#ifdef _WIN32
  bool Begin(const wchar_t* path);
#endif
  bool Write(const void* data, std::size_t size);
  // Completes the file. False on any failure, with the error set; the
  // temporary file is gone either way.
  bool Commit();
  // Leaves the target as it was (one written in place keeps what it got).
  void Abandon();
  // Begin, Write and Commit at once.
  bool WriteWhole(const char* path, const void* data, std::size_t size);

  bool IsOpen() const {
    return file.IsOpen();
  }
  // True once Begin chose to write the target itself, not a temporary file.
  bool WritesInPlace() const {
    return inPlace;
  }
  int Error() const {
    return error;
  }
  const char* ErrorText() const {
    return errorText;
  }

 private:
  static constexpr int kErrorTextSize = kMaxPath + 200;
  static constexpr int kTemporaryNameTries = 100;

  // Each records the first failure only: Fail as "what: reason" (the reason
  // alone without `what`), Refuse as `text`, FailFile and FailInFolder
  // naming what refused.
  bool Fail(int cause, const char* what);
  bool Refuse(int cause, const char* text);
  bool FailFile(int cause);
  bool FailInFolder(int cause);
  void Reset();
  void ResetAll();
  bool Start();
  bool CreateTemporary();
  bool OpenInPlace(bool fifo);
  bool Finish();

#ifdef _WIN32
  bool ReplaceHeld();
  bool RewriteInPlace();
  wchar_t target[kMaxPath] = {};     // the file to replace, links followed
  wchar_t temporary[kMaxPath] = {};  // empty when none exists
#else
  bool FollowLinks(const char* path);
  char target[kMaxPath] = {};
  char temporary[kMaxPath] = {};
#endif

  CacheFile file;
  bool inPlace = false;
  bool followedLink = false;  // target is where links led, not the caller's name
  int error = 0;
  char errorText[kErrorTextSize] = {};
};
