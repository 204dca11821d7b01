#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CacheFile.h"
#include "FileReplacementPolicy.h"
#include "FileReplacementSystem.h"

class FileReplacementBatch;

// Writes a whole file so that its name shows the earlier file or the complete
// new one, never a part: what every writer of the project goes through (the
// recorder, pcache convert, plot and preview, the stand-in host's eval).
//
// - A regular file is written as a temporary file in its own folder, created
//   new (never through a link) and open to its owner alone, named ".zr-" + 8
//   letters or digits + ".tmp", given the target's owner and permissions
//   once complete, and moved over the target; on any failure the temporary
//   file is removed and the target is as it was. While it is written, the
//   temporary file is marked as in use by a lock that dies with the process,
//   and every new temporary file removes from its folder those of writers
//   that died.
// - A symbolic link is followed by the system, with its protections (a link
//   it refuses to follow is refused); the file it finally names is replaced
//   in its own folder and the link stays a link.
// - A file with more than one name (hard links), and a writable file in a
//   folder that refuses new files, is emptied and written in place, as a
//   plain writer would: the other names keep seeing it, but a failure part
//   way leaves it cut, and the error says so.
// - A file that the system will not let a new file replace though it may be
//   written (another user's, in a sticky folder; one mounted on its own;
//   Windows: one that another program holds open) is rewritten in place once
//   the new file is complete, with the same words if that fails.
// - A device or FIFO is written in place; a FIFO that no program reads is an
//   error at once, never a wait. No write raises SIGPIPE: a reader that went
//   away is an error like any other.
//
// Errors keep the first cause: Error() is its errno value and ErrorText()
// says what refused, the folder (naming it) or the file, without the name the
// caller gave, which the caller's message carries. Nothing throws.
class FileReplacement {
 public:
  static constexpr int kMaxPath = replacement_system::kMaxPath;
  // The longest name, in bytes with its terminator, that a message quotes
  // whole; a longer one is cut, whatever the system's own limit.
  static constexpr int kMessageNameSize = 4096;

  FileReplacement() = default;
  // An unfinished replacement is abandoned.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens `path` (UTF-8 on Windows; elsewhere the bytes the system takes)
  // for writing. False, with the error set and nothing changed on disk,
  // when it cannot be written.
  bool Begin(const char* path);
#ifdef _WIN32
  bool Begin(const wchar_t* path);
#endif
  // The same for a file of `batch`: every target, one with other names too,
  // is written into a temporary file first, and Commit leaves it there for
  // the batch to move into place. A device, a FIFO and a folder that
  // refuses new files are refused.
  bool Begin(const char* path, FileReplacementBatch& batch);
  bool Write(const void* data, std::size_t size);
  // Lets a file of a batch wait closed while its writer writes others, so
  // that thousands of files written side by side hold no descriptor each:
  // the batch's folder of temporaries keeps it marked as in use meanwhile,
  // and the next Write or Commit opens it again to go on at its end. False,
  // with the error set, when the close reports a failed write or the file
  // is not a batch's.
  bool Suspend();
  // Completes the file. False on any failure, with the error set; the
  // temporary file is gone either way. A file of a batch is completed and
  // closed, and waits for the batch's Commit.
  bool Commit();
  // Leaves the target as it was (one written in place keeps what it got).
  void Abandon();
  // Begin, Write and Commit at once.
  bool WriteWhole(const char* path, const void* data, std::size_t size);
  bool WriteWhole(const char* path, const void* data, std::size_t size,
                  FileReplacementBatch& batch);

  // True from Begin to Commit or Abandon, while the file waits closed too.
  bool IsOpen() const {
    return file.IsOpen() || suspended;
  }
  // True once Begin chose to write the target itself, not a temporary file.
  bool WritesInPlace() const {
    return inPlace != replacement_policy::InPlace::kNo && !rewriteLater;
  }
  // True once a write in place has emptied a regular file: its earlier
  // content is gone, and after a failure or Abandon it holds only a part of
  // the new one (ErrorText says how much). Until the next Begin.
  bool LostEarlierContent() const {
    return lostEarlier;
  }
  int Error() const {
    return error;
  }
  const char* ErrorText() const {
    return errorText;
  }

 private:
  friend class FileReplacementBatch;
  using PathChar = replacement_system::PathChar;
  using Facts = replacement_system::Facts;

  using InPlace = replacement_policy::InPlace;

  static constexpr int kErrorTextSize = 2 * kMessageNameSize + 400;

  bool BeginNarrow(const char* path, FileReplacementBatch* joined);
  // Takes buffers of kMaxPath for the names below as Begin starts; false
  // when memory is short.
  bool HoldNames();
  // Once Begin is done, keeps the names as long as they are: a batch of
  // thousands of files written side by side holds 192 KiB per file on
  // Windows otherwise.
  void CompactNames();
  // Begin's work once the name is in the system's characters.
  bool StartNative(const PathChar* path);
  bool Start(const PathChar* given);
  bool CreateTemporary();
  bool OpenInPlace(const PathChar* given, InPlace why);
  // Opens a file that waits closed again; true when it is open.
  bool Resume();
  bool Finish();
  // Copies the complete temporary file (open as `source`) over the target,
  // which the system would not let it replace.
  bool RewriteFrom(CacheFile& source, replacement_system::Refusal refusal);

  // Each records the first failure only: Fail as "what: reason" (the reason
  // alone without `what`), Refuse as `text`, FailFile and FailInFolder
  // naming what refused, FailInPlace saying what the target lost.
  bool Fail(int cause, const char* what);
  bool Refuse(int cause, const char* text);
  bool RefuseNameTooLong();
  bool FailFile(int cause);
  bool FailInFolder(int cause);
  bool FailInPlace(int cause, std::int64_t written);
  // "the file", or the file a link led to by its name.
  void Subject(char* out, std::size_t size) const;
  void Reset();

  // On the heap, kMaxPath each while Begin works (a Windows name can be
  // 64 KiB), as long as they are after; until the first Begin target and
  // temporary are empty.
  std::unique_ptr<PathChar[]> names;
  bool namesFull = false;
  PathChar noNames[2] = {};
  PathChar* target = noNames;         // the file to replace, links followed
  PathChar* temporary = noNames + 1;  // empty when none exists
  PathChar* native = nullptr;         // the name given to a narrow Begin
  Facts facts;                        // of the target, as Begin found it
  CacheFile file;
  InPlace inPlace = InPlace::kNo;
  replacement_system::Refusal refusal = replacement_system::Refusal::kNone;
  bool rewriteLater = false;  // a batch's file that the batch rewrites in place
  bool suspended = false;     // a batch's temporary, complete so far, closed
  bool lostEarlier = false;
  FileReplacementBatch* batch = nullptr;
  int error = 0;
  char errorText[kErrorTextSize] = {};
};

// Files that take their targets' places together or not at all: the frames
// of a sequence, which must show the earlier sequence or the new one, never
// part of each. Each file is written whole into a temporary file first (see
// FileReplacement::Begin with a batch); Commit then moves every one into
// place, and until then nothing a reader sees has changed.
//
// The temporary files wait, closed, in a folder of the batch's own beside
// their targets, named as a temporary file is and marked as in use while
// the batch lives: a batch of any length holds one descriptor per folder it
// writes into, and a batch whose writer died is removed as its temporary
// files would be.
class FileReplacementBatch {
 public:
  // The folders a batch may write into at once (each holds a descriptor).
  static constexpr int kMaxFolders = 16;

  FileReplacementBatch() = default;
  // An uncommitted batch is abandoned.
  ~FileReplacementBatch();
  FileReplacementBatch(const FileReplacementBatch&) = delete;
  FileReplacementBatch& operator=(const FileReplacementBatch&) = delete;

  // The files completed so far.
  std::size_t Count() const { return count; }
  // Moves every completed file into place: first those rewritten in place
  // (files with other names), then the renames. False on a failure, with
  // the error set and naming the file; Replaced() then says how many
  // targets already hold their new content, and the rest keep their earlier
  // one. Every temporary file is gone either way.
  bool Commit();
  // Removes every temporary file: no target has changed. A file of the
  // batch still being written is abandoned first (FileReplacement::Abandon),
  // so that the batch's folder can go with it.
  void Abandon();
  std::size_t Replaced() const { return replaced; }
  // After Commit: whether the file completed `index`-th (from 0, in the
  // order of their Commit) holds its new content now, so that a caller can
  // tell each file's fate after a failure part way. Until the batch takes
  // another file.
  bool WasReplaced(std::size_t index) const { return index < committed && entries[index].replaced; }
  // After a Commit that failed: the index of the file that failed, as
  // WasReplaced counts them (the error names it too).
  std::size_t FailedAt() const { return failedAt; }
  int Error() const { return error; }
  const char* ErrorText() const { return errorText; }

 private:
  friend class FileReplacement;
  using PathChar = replacement_system::PathChar;

  struct Entry {
    std::size_t target;     // offsets into the names
    std::size_t temporary;  // inside its folder's staging folder
    replacement_system::Facts facts;
    bool rewrite;  // a file with other names: copied over in place
    bool viaLink;
    bool replaced;  // by the last Commit
  };
  struct Folder {
    std::size_t folder;   // the target folder, its separator included
    std::size_t staging;  // the batch's folder in it, its separator included
    std::intptr_t handle;
  };

  // Where a file of `target`'s folder is written: the start of a temporary
  // name in `out` (kMaxPath), the staging folder with its separator.
  bool StagingFor(const PathChar* target, PathChar* out, int& cause);
  bool Keep(const FileReplacement& file);
  std::size_t Store(const PathChar* text, std::size_t length);
  const PathChar* Name(std::size_t at) const { return names + at; }
  bool Fail(const Entry& entry, int cause, const char* text);
  void Clear();

  Entry* entries = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  PathChar* names = nullptr;  // every name, each terminated
  std::size_t namesSize = 0;
  std::size_t namesCapacity = 0;
  Folder folders[kMaxFolders] = {};
  int folderCount = 0;
  std::size_t replaced = 0;
  std::size_t committed = 0;  // the files of the last Commit
  std::size_t failedAt = 0;
  int error = 0;
  char errorText[FileReplacement::kErrorTextSize] = {};
};
