#pragma once

// Private to core/: the system calls behind FileReplacement, one file per
// system (FileReplacementPosix.cpp, FileReplacementWindows.cpp). The policy
// (FileReplacement.cpp: what becomes of each kind of target, when a file is
// written in place, what an error says) asks these for facts and actions and
// never calls the system itself.
//
// Every function returns 0 or an errno value unless it says otherwise.
// Descriptors are the C library's (on Windows over the system's handles).

#include <cstddef>
#include <cstdint>

namespace replacement_system {

// kMaxPath: the longest name, terminator included, that the routine
// handles, in kPathUnits. On Windows such a name is 64 KiB: never on the
// stack there.
#ifdef _WIN32
using PathChar = wchar_t;
constexpr PathChar kSeparator = L'\\';
// The extended form's limit, in UTF-16 units (WindowsFiles.h).
constexpr int kMaxPath = 32767;
constexpr const char* kPathUnits = "UTF-16 characters";
#else
using PathChar = char;
constexpr PathChar kSeparator = '/';
constexpr int kMaxPath = 4096;
constexpr const char* kPathUnits = "bytes";
#endif

// What a name leads to once the system has followed its links.
struct Facts {
  enum class Kind { kMissing, kFile, kFolder, kDevice, kFifo };
  Kind kind = Kind::kMissing;
  // The name is a link; the resolved name says where it leads.
  bool viaLink = false;
  // The system would not follow the link: one that another user owns, in a
  // folder that everyone may write and only owners may clean (sticky).
  bool protectedLink = false;
  // An existing file that the caller may not write, and why (errno).
  int notWritable = 0;
  std::uint64_t names = 1;  // hard links of a file
  // Which file it is, so that one written in place is the one looked at.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // POSIX: what the new file takes over from the one it replaces.
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;
};

// Why the system would not move a complete new file over its target, though
// the target itself may be written.
enum class Refusal {
  kNone,
  kOwnersOnly,  // a folder where only a file's owner may replace it (sticky)
  kMounted,     // the target is mounted on its own (a bind mount)
  kHeldOpen,    // Windows: another program holds the target open
};

// `path` in the system's own characters, in `out` (kMaxPath): EILSEQ when
// it cannot be read, ENAMETOOLONG when it is too long.
int NativePath(const char* path, PathChar* out);
// A name for a message, in the narrow encoding (UTF-8 on Windows).
void NarrowName(const PathChar* name, char* out, std::size_t size);
// The length of the folder part of `path`, its last separator included; 0
// for a name in the current folder.
std::size_t FolderLength(const PathChar* path);
// The folder part of `path` as a message names it ("." for none).
void FolderName(const PathChar* path, char* out, std::size_t size);

// Follows the links of `path` as the system does, so that its protections
// hold, and tells what the name leads to; `resolved` (kMaxPath) then names
// the file to replace. A failure with facts.viaLink set was in following a
// link.
int Inspect(const PathChar* path, PathChar* resolved, Facts& facts);

// Creates `name` new and exclusively, open to its owner alone, and marks it
// as in use for as long as `descriptor` stays open (a lock that dies with
// the process). EEXIST when the name is taken: try another.
int CreateTemporary(const PathChar* name, int& descriptor);
// Opens a target to write it in place: a file (checked to be the one that
// `facts` describe, then emptied; `given` unused), or a device or FIFO
// (through `given` when it was reached by a link, as it may have no name of
// its own; never waiting for a FIFO's reader: ENXIO).
int OpenInPlace(const PathChar* given, const PathChar* resolved, const Facts& facts,
                int& descriptor);
// Gives a complete temporary what the file it replaces had (its owner and
// permissions), or for a new file what a plain writer's would get.
void SetFinalAttributes(int descriptor, const Facts& facts);
// Moves a complete temporary over `target`: `descriptor` is the temporary,
// still open, or -1 once closed. Returns 0 when moved; otherwise `refusal`
// says whether the system refused the move of a target that may be written.
int MoveOver(int descriptor, const PathChar* temporary, const PathChar* target, Refusal& refusal);
// Removes a temporary, before its descriptor (-1 once closed) is closed.
void RemoveTemporary(int descriptor, const PathChar* temporary);
// Opens a complete temporary again, to read it.
int OpenTemporary(const PathChar* name, int& descriptor);
// Opens a batch's temporary that waited closed again, to write on at its
// end (it lies in the batch's own folder, open to its owner alone).
int ReopenTemporary(const PathChar* name, int& descriptor);

// Removes from the folder (the first `length` characters of `path`: empty
// for the current folder) every temporary whose writer is gone: files and
// folders named as IsTemporaryName says, that no live writer has marked.
void Sweep(const PathChar* path, std::size_t length);

// A batch's folder of temporaries: made new as `name`, open to its owner
// alone, marked as in use while `handle` stays open. EEXIST: try another.
int CreateStagingFolder(const PathChar* name, std::intptr_t& handle);
// Removes it (it is empty by now) and releases the handle.
void RemoveStagingFolder(std::intptr_t handle, const PathChar* name);

// Differs from process to process.
std::uint64_t ProcessNumber();

// Policy: whether `name` (a folder's entry) has the shape of a temporary,
// ".zr-" + 8 letters or digits + ".tmp" exactly.
bool IsTemporaryName(const PathChar* name);

}  // namespace replacement_system
