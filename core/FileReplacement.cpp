// The policy of FileReplacement: what becomes of each kind of target, when a
// file is written in place, and what an error says. The system calls behind
// it are FileReplacementPosix.cpp's and FileReplacementWindows.cpp's.

#include "FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "FileReplacementPolicy.h"

namespace sys = replacement_system;
using sys::Facts;
using sys::PathChar;
using sys::Refusal;

namespace {

// ".zr-" + kRandomLetters + ".tmp": short whatever the target's name, so a
// target whose name is as long as a name can be still gets one.
constexpr int kRandomLetters = 8;
// Exactly 32 letters, one for each value of five bits. IsTemporaryName accepts the same ranges,
// 0-9 and a-v, so the two must change together. With lower case alone, two names never differ by
// case only.
const char kLetters[] = "0123456789abcdefghijklmnopqrstuv";
const char kPrefix[] = ".zr-";
const char kSuffix[] = ".tmp";

// Adding a constant, multiplying by an odd number and xoring with a right shift can each be undone
// modulo 2^64, so different inputs never give the same result. The steps spread every input bit
// widely, which matters because only the low 40 bits of the seed reach the name.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A complete file is copied to a target written in place a block at a time.
constexpr std::int64_t kCopyBlock = 1 << 16;

}  // namespace

// ------------------------------------------------------------ shared policy

namespace replacement_policy {

// Counts PathChar units without the terminator, not bytes: callers multiply by sizeof(PathChar)
// before copying. The text must be terminated.
std::size_t Length(const PathChar* text) {
  std::size_t n = 0;
  while (text[n] != PathChar(0)) ++n;
  return n;
}

// Differs between processes, between calls and between instances; the
// exclusive creation, not this, is what rules out a collision.
void TemporaryName(const void* instance, PathChar* out) {
  // One counter for the whole process, atomic so that threads starting files at the same moment
  // draw different numbers.
  static std::atomic<std::uint64_t> calls{0};
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The call number goes above the low 32 bits, which leaves those to the process number: process
  // 7 on its second call gives 0x200000007. That is mixed once before the clock and the address
  // are xored in, so small differences in them do not simply cancel it.
  std::uint64_t seed = Mix(Mix(sys::ProcessNumber() ^ (++calls << 32)) ^ now ^
                           reinterpret_cast<std::uintptr_t>(instance));
  // `out` needs room for 17 characters: 4 of prefix, 8 letters, 4 of suffix and the terminator.
  for (int i = 0; i < 4; ++i) *out++ = static_cast<PathChar>(kPrefix[i]);
  // Each letter uses up the lowest five bits: 10 gives 'a', 31 gives 'v'. Eight letters take 40 of
  // the seed's 64 bits.
  for (int i = 0; i < kRandomLetters; ++i, seed >>= 5)
    *out++ = static_cast<PathChar>(kLetters[seed & 31]);
  for (int i = 0; i < 4; ++i) *out++ = static_cast<PathChar>(kSuffix[i]);
  *out = PathChar(0);
}

// Copies all of `source`, from offset 0, over the target's own content and returns 0 or an errno
// value. On failure `result.opened` tells the caller which case it has: false means the target
// still holds its earlier content, true means that content is gone.
int CopyInPlace(CacheFile& source, const PathChar* target, const Facts& facts, CopyResult& result) {
  result = CopyResult();
  // Allocated before the target is touched: a failure here loses nothing.
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kCopyBlock]);
  if (!block) return ENOMEM;
  int descriptor = -1;
  const int opened = sys::OpenInPlace(nullptr, target, facts, descriptor);
  if (opened != 0) return opened;
  CacheFile out;
  out.Adopt(descriptor);
  result.opened = true;  // and emptied: the earlier content is gone from here on
  int cause = 0;
  // Runs until a read gives nothing more or something fails. A source of 150000 bytes takes reads
  // of 65536, 65536 and 18928 bytes, then one of 0 that ends the loop.
  for (std::int64_t offset = 0; cause == 0;) {
    const std::int64_t got = source.ReadAt(offset, block.get(), kCopyBlock);
    // A failed read without an error number becomes EIO, since a cause of 0 would pass for a
    // complete copy.
    if (got < 0) cause = source.LastError() != 0 ? source.LastError() : EIO;
    if (got <= 0) break;
    if (!out.WriteAll(block.get(), static_cast<std::size_t>(got))) cause = out.LastError();
    // Advances by what was read, not by the block size, so a short read leaves no gap.
    offset += got;
  }
  // Only a complete copy is worth forcing to disk; a write error that the system held back can
  // still surface here.
  if (cause == 0 && !out.Sync()) cause = out.LastError();
  // Taken on failure too: DescribeLoss tells the user how much of the new content the target
  // holds.
  result.written = out.BytesWritten();
  // Closes whatever happened before, but a closing error counts only when there is no earlier
  // cause to report.
  if (!out.Close() && cause == 0) cause = out.LastError();
  return cause;
}

// Gives the words that follow the subject in a message, as in "the file" + "has more than one
// name". They are string literals, so nobody frees them. `refusal` matters only for
// kRenameRefused; combinations without words of their own fall through to the general phrase at
// the end.
const char* InPlaceReason(InPlace why, Refusal refusal) {
  switch (why) {
    case InPlace::kHardLinks:
      return "has more than one name";
    case InPlace::kFolderRefuses:
      return "lies in a folder that takes no new file";
    case InPlace::kRenameRefused:
      switch (refusal) {
        case Refusal::kOwnersOnly:
          return "lies in a folder where only its owner may replace it";
        case Refusal::kMounted:
          return "is mounted on its own, where no other file may take its place";
        case Refusal::kHeldOpen:
          return "is open in another program";
        case Refusal::kNone:
          break;
      }
      break;
    case InPlace::kNo:
    case InPlace::kDevice:
      break;
  }
  return "could not be replaced";
}

// Builds one sentence from its parts, for example: "the file is open in another program, so it was
// written in place, and that failed: ...; its earlier content is lost, and it is empty". A
// sentence longer than `size` is cut, still terminated.
void DescribeLoss(char* out, std::size_t size, const char* subject, const char* reason,
                  const char* failure, std::int64_t written) {
  char holds[96];
  if (written > 0) {
    std::snprintf(holds, sizeof holds, "it holds the first %lld bytes of the new content",
                  static_cast<long long>(written));
  } else {
    std::snprintf(holds, sizeof holds, "it is empty");
  }
  std::snprintf(out, size,
                "%s %s, so it was written in place, and %s; its earlier content is lost, and %s",
                subject, reason, failure, holds);
}

}  // namespace replacement_policy

namespace rp = replacement_policy;

// Accepts only the exact form TemporaryName makes: ".zr-0a1b2c3v.tmp" passes, a capital letter or
// a 'w' among the eight does not. Every loop returns at the first character that differs, the
// terminator included, so a shorter name is never read past its end.
bool replacement_system::IsTemporaryName(const PathChar* name) {
  for (int i = 0; i < 4; ++i) {
    if (name[i] != static_cast<PathChar>(kPrefix[i])) return false;
  }
  for (int i = 4; i < 4 + kRandomLetters; ++i) {
    const PathChar c = name[i];
    const bool letter =
        (c >= PathChar('0') && c <= PathChar('9')) || (c >= PathChar('a') && c <= PathChar('v'));
    if (!letter) return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (name[4 + kRandomLetters + i] != static_cast<PathChar>(kSuffix[i])) return false;
  }
  // Anything after the suffix makes it some other file's name.
  return name[4 + kRandomLetters + 4] == PathChar(0);
}

// ------------------------------------------------------------ FileReplacement

FileReplacement::~FileReplacement() {
  // An object destroyed before Commit takes its temporary file with it; after a finished Commit
  // there is none left to remove.
  Abandon();
}

// Clears the outcome of the last write but leaves `batch`, `facts` and the names alone: Start
// relies on this when it resets after a refused temporary file and goes on with the same target.
void FileReplacement::Reset() {
  error = 0;
  errorText[0] = '\0';
  inPlace = InPlace::kNo;
  refusal = Refusal::kNone;
  rewriteLater = false;
  suspended = false;
  lostEarlier = false;
}

bool FileReplacement::Begin(const char* path) {
  return BeginNarrow(path, nullptr);
}

// Only the batch's address is kept, and Finish uses it again, so the batch must outlive the write.
bool FileReplacement::Begin(const char* path, FileReplacementBatch& joined) {
  return BeginNarrow(path, &joined);
}

// One block holds three paths of kMaxPath characters each: the target, the temporary file and the
// converted name. While the block is full size a further call changes nothing, so StartNative can
// be given `native` itself. When memory runs out the earlier names stay as they were.
bool FileReplacement::HoldNames() {
  if (namesFull) return true;
  std::unique_ptr<PathChar[]> full(new (std::nothrow)
                                       PathChar[3 * static_cast<std::size_t>(kMaxPath)]);
  if (!full) return false;
  names = std::move(full);
  namesFull = true;
  target = names.get();
  temporary = target + kMaxPath;
  native = temporary + kMaxPath;
  // All three start as empty strings, since Abandon and CompactNames read them even when nothing
  // was filled in.
  target[0] = temporary[0] = native[0] = PathChar(0);
  return true;
}

// Shrinks the block to the two names still needed once a file is started: lengths of 20 and 30
// take 52 characters with their terminators. `native` is gone afterwards, and `temporary` has no
// room for a longer name until HoldNames runs again.
void FileReplacement::CompactNames() {
  if (!namesFull) return;
  const std::size_t targetLength = rp::Length(target);
  const std::size_t temporaryLength = rp::Length(temporary);
  std::unique_ptr<PathChar[]> kept(new (std::nothrow) PathChar[targetLength + temporaryLength + 2]);
  if (!kept) return;  // the full buffers serve as well
  std::memcpy(kept.get(), target, (targetLength + 1) * sizeof(PathChar));
  std::memcpy(kept.get() + targetLength + 1, temporary, (temporaryLength + 1) * sizeof(PathChar));
  // This frees the old block, into which `target` and `temporary` still point, so both copies have
  // to come first.
  names = std::move(kept);
  namesFull = false;
  target = names.get();
  temporary = target + targetLength + 1;
  native = nullptr;
}

// Says which limit the name passed: the user can shorten it to fit.
bool FileReplacement::RefuseNameTooLong() {
  // The limit shown is one less than kMaxPath, which counts the terminator.
  char text[160];
  std::snprintf(text, sizeof text, "the file name is longer than the system's limit of %d %s",
                kMaxPath - 1, sys::kPathUnits);
  return Refuse(ENAMETOOLONG, text);
}

bool FileReplacement::BeginNarrow(const char* path, FileReplacementBatch* joined) {
  // Comes before Reset and HoldNames: it needs the previous temporary file's name and state to
  // remove it, and those two discard them.
  Abandon();
  Reset();
  batch = joined;
  if (path == nullptr || path[0] == '\0') return Refuse(ENOENT, "no file name");
  if (!HoldNames()) return Refuse(ENOMEM, "not enough memory for the file's name");
  const int cause = sys::NativePath(path, native);
  if (cause != 0) CompactNames();
  if (cause == ENAMETOOLONG) return RefuseNameTooLong();
  if (cause != 0) return Fail(cause, "the file name cannot be read");
  return StartNative(native);
}

bool FileReplacement::StartNative(const PathChar* path) {
  if (path[0] == PathChar(0)) return Refuse(ENOENT, "no file name");
  if (!HoldNames()) return Refuse(ENOMEM, "not enough memory for the file's name");
  // The longest path that fits has kMaxPath - 1 characters, leaving one for the terminator.
  if (rp::Length(path) >= static_cast<std::size_t>(kMaxPath)) {
    CompactNames();
    return RefuseNameTooLong();
  }
  CacheFile::NoteWrite();
  const bool started = Start(path);
  // Has to wait until Start returns: `path` may be the `native` buffer that this frees.
  CompactNames();
  return started;
}

// Inspect fills `target` and `facts`, on which every later step depends. True means that a file is
// open for Write: either a temporary one, with the target untouched, or the target itself.
bool FileReplacement::Start(const PathChar* given) {
  const int cause = sys::Inspect(given, target, facts);
  if (cause != 0) {
    if (facts.protectedLink) {
      error = cause;
      std::snprintf(errorText, sizeof errorText,
                    "cannot follow the link: %s (the system follows no link that another user "
                    "owns in a folder where everyone may create files and only their owners may "
                    "remove them)",
                    CacheFile::ErrorText(cause));
      return false;
    }
    return facts.viaLink ? Fail(cause, "cannot follow the link") : FailFile(cause);
  }
  switch (facts.kind) {
    case Facts::Kind::kMissing:
      return CreateTemporary();  // a new file: its folder decides
    case Facts::Kind::kFolder:
      return Refuse(EISDIR, "is a directory");
    case Facts::Kind::kDevice:
    case Facts::Kind::kFifo:
      // What is written to a device or FIFO goes out at once and cannot be held back until the
      // batch commits.
      if (batch != nullptr) {
        return Refuse(EINVAL, facts.kind == Facts::Kind::kFifo
                                  ? "is a FIFO, which files written all together or not at all "
                                    "cannot include"
                                  : "is a device, which files written all together or not at all "
                                    "cannot include");
      }
      return OpenInPlace(given, InPlace::kDevice);
    case Facts::Kind::kFile:
      break;
  }
  // A rename would replace a file that we may not write.
  if (facts.notWritable != 0) return FailFile(facts.notWritable);
  // A rename would give the new content to this name only, while the file's other names kept the
  // old one; writing in place keeps them all on one file.
  if (facts.names > 1) {
    if (batch == nullptr) return OpenInPlace(given, InPlace::kHardLinks);
    // Completed first, then copied over it when the batch commits.
    inPlace = InPlace::kHardLinks;
    // With this set, Finish treats the write as a temporary file although `inPlace` already names
    // a reason.
    rewriteLater = true;
    return CreateTemporary();
  }
  if (CreateTemporary()) return true;
  // Only a refusal of permission leads to writing in place. After any other failure, such as a
  // full disk, emptying the target would risk its content for nothing.
  if (batch != nullptr || (error != EACCES && error != EPERM)) return false;
  Reset();  // the folder refuses new files; the file itself is writable
  return OpenInPlace(given, InPlace::kFolderRefuses);
}

// Puts the folder part into `temporary`, from the batch or from the target's own path, and then
// tries random names behind it until one can be created.
bool FileReplacement::CreateTemporary() {
  std::size_t folder = 0;
  if (batch != nullptr) {
    int cause = 0;
    if (!batch->StagingFor(target, temporary, cause)) {
      temporary[0] = PathChar(0);
      return FailInFolder(cause);
    }
    folder = rp::Length(temporary);
  } else {
    folder = sys::FolderLength(target);
    if (folder + rp::kTemporaryNameLength >= static_cast<std::size_t>(kMaxPath)) {
      return FailInFolder(ENAMETOOLONG);
    }
    // The target's own folder, so that the later move stays within one folder. No terminator is
    // copied; TemporaryName writes it.
    std::memcpy(temporary, target, folder * sizeof(PathChar));
    // Writers that died left their temporary files here; a live one's stay.
    sys::Sweep(target, folder);
  }
  if (folder + rp::kTemporaryNameLength >= static_cast<std::size_t>(kMaxPath)) {
    temporary[0] = PathChar(0);
    return FailInFolder(ENAMETOOLONG);
  }
  // Starting with EEXIST lets the loop run the first time. Only a name already taken is worth
  // another try; any other cause ends the loop at once.
  int cause = EEXIST;
  for (int attempt = 0; attempt < rp::kTemporaryNameTries && cause == EEXIST; ++attempt) {
    rp::TemporaryName(this, temporary + folder);
    int descriptor = -1;
    cause = sys::CreateTemporary(temporary, descriptor);
    if (cause == 0) {
      file.Adopt(descriptor);
      return true;
    }
  }
  // An empty name means there is no temporary file. Left in place, the last name tried could be
  // another writer's file, which Abandon would then remove.
  temporary[0] = PathChar(0);
  return FailInFolder(cause);
}

bool FileReplacement::OpenInPlace(const PathChar* given, InPlace why) {
  int descriptor = -1;
  const int cause = sys::OpenInPlace(given, target, facts, descriptor);
  if (cause != 0) {
    if (facts.kind == Facts::Kind::kFifo && cause == ENXIO) {
      return Refuse(ENXIO, "is a FIFO that no program is reading");
    }
    return FailFile(cause);
  }
  file.Adopt(descriptor);
  inPlace = why;
  // Only a regular file had content to lose; for a device or FIFO a later failure is reported
  // without mention of a loss.
  lostEarlier = facts.kind == Facts::Kind::kFile;
  return true;
}

bool FileReplacement::Write(const void* data, std::size_t size) {
  // The first error lasts until the next Begin, so a caller may write many pieces and look at the
  // result once.
  if (error != 0) return false;
  if (!Resume()) return false;
  if (!file.IsOpen()) return Refuse(EBADF, "nothing is being written");
  CacheFile::NoteWrite();
  if (file.WriteAll(data, size)) return true;
  if (lostEarlier) return FailInPlace(file.LastError(), file.BytesWritten());
  return Fail(file.LastError(), nullptr);
}

// Closes the temporary file between writes so that many unfinished files of a batch need no open
// descriptors; the next Write or Commit opens it again through Resume. Calling it twice does no
// harm.
bool FileReplacement::Suspend() {
  if (suspended) return true;
  if (error != 0) return false;
  if (!file.IsOpen()) return Refuse(EBADF, "nothing is being written");
  // Only a batch's temporary has a folder that marks it while it is closed.
  if (batch == nullptr || temporary[0] == PathChar(0)) {
    return Refuse(EINVAL, "only a file of a batch can wait closed");
  }
  if (!file.Close()) return Fail(file.LastError(), nullptr);
  suspended = true;
  return true;
}

bool FileReplacement::Resume() {
  // With nothing suspended this only reports whether the write is still good, so Write and Commit
  // can call it every time.
  if (!suspended || error != 0) return error == 0;
  int descriptor = -1;
  const int cause = sys::ReopenTemporary(temporary, descriptor);
  if (cause != 0) return Fail(cause, "cannot open the file being written again");
  file.Adopt(descriptor);
  suspended = false;
  return true;
}

bool FileReplacement::Commit() {
  if (!Resume()) {
    Abandon();
    return false;
  }
  // Also the answer to a second Commit, since the first one closed the file.
  if (!file.IsOpen()) {
    Abandon();
    return Refuse(EBADF, "nothing is being written");
  }
  if (error != 0) {
    Abandon();
    return false;
  }
  const bool finished = Finish();
  CacheFile::NoteWrite();  // readers of this process look again at once
  return finished;
}

bool FileReplacement::WriteWhole(const char* path, const void* data, std::size_t size) {
  if (!Begin(path)) return false;
  // Abandon removes the temporary file but keeps the error and its text for the caller.
  if (!Write(data, size)) {
    Abandon();
    return false;
  }
  return Commit();
}

// True means that the batch has taken over the finished temporary file; the target does not change
// before the batch commits.
bool FileReplacement::WriteWhole(const char* path, const void* data, std::size_t size,
                                 FileReplacementBatch& joined) {
  if (!Begin(path, joined)) return false;
  if (!Write(data, size)) {
    Abandon();
    return false;
  }
  return Commit();
}

bool FileReplacement::Finish() {
  // Written straight into the target, so closing is all that remains. A hard-linked file of a
  // batch has `rewriteLater` set and goes on below, as its content is still in a temporary file.
  if (inPlace != InPlace::kNo && !rewriteLater) {
    if (file.Close()) return true;
    return lostEarlier ? FailInPlace(file.LastError(), file.BytesWritten())
                       : Fail(file.LastError(), nullptr);
  }
  // A complete temporary file: the target's owner and permissions, then the
  // data on disk before any name leads to it.
  sys::SetFinalAttributes(file.Descriptor(), facts);
  // Fail records the cause and returns false, so `written` turns false together with the error.
  bool written = file.Sync() || Fail(file.LastError(), nullptr);
  if (batch != nullptr) {
    // Closed, so that a batch of thousands holds no descriptor per file; its
    // folder of temporaries keeps it marked as in use.
    written = (file.Close() || Fail(file.LastError(), nullptr)) && written;
    if (written && !batch->Keep(*this)) written = Fail(ENOMEM, nullptr);
    // The descriptor is closed by now, hence -1.
    if (!written) sys::RemoveTemporary(-1, temporary);
    // After Keep the temporary file belongs to the batch; with its name still here, Abandon or the
    // destructor would delete it.
    temporary[0] = PathChar(0);
    return written;
  }
  if (written) {
    // Moved while still open: its mark holds until it bears the target's name.
    Refusal why = Refusal::kNone;
    const int cause = sys::MoveOver(file.Descriptor(), temporary, target, why);
    if (cause == 0) {
      temporary[0] = PathChar(0);
      // Its data is on disk already; closing can lose nothing more.
      file.Close();
      return true;
    }
    // When the move was refused for a known reason and the target is an existing file, the
    // finished content is copied over it instead. Otherwise the write fails.
    written = why != Refusal::kNone && facts.kind == Facts::Kind::kFile
                  ? RewriteFrom(file, why)
                  : Fail(cause, "cannot replace the file");
  }
  // Reached after a successful copy as well: the content is then in the target and the temporary
  // file is no longer needed.
  sys::RemoveTemporary(file.Descriptor(), temporary);
  file.Close();
  temporary[0] = PathChar(0);
  return written;
}

bool FileReplacement::RewriteFrom(CacheFile& source, Refusal why) {
  refusal = why;
  rp::CopyResult copied;
  const int cause = rp::CopyInPlace(source, target, facts, copied);
  // Set only once the target was emptied. If it could not be opened, its earlier content is intact
  // and no loss may be reported.
  if (copied.opened) {
    inPlace = InPlace::kRenameRefused;
    lostEarlier = true;
  }
  if (cause == 0) return true;
  if (copied.opened) return FailInPlace(cause, copied.written);
  char subject[kMessageNameSize + 40];
  Subject(subject, sizeof subject);
  error = cause;
  std::snprintf(errorText, sizeof errorText,
                "%s %s, so no new file may take its place, and it cannot be written in place: %s",
                subject, rp::InPlaceReason(InPlace::kRenameRefused, why),
                CacheFile::ErrorText(cause));
  return false;
}

void FileReplacement::Abandon() {
  // A file being written in place was emptied already, so giving up leaves it partial. The text
  // says so while `error` stays 0; after a failure the text already there is kept.
  if (file.IsOpen() && lostEarlier && error == 0) {
    char subject[kMessageNameSize + 40];
    Subject(subject, sizeof subject);
    rp::DescribeLoss(errorText, sizeof errorText, subject, rp::InPlaceReason(inPlace, refusal),
                     "that stopped part way", file.BytesWritten());
  }
  // Done before the file is closed, because the removal is also given the open descriptor. A
  // suspended file has its name here too and is removed as well.
  if (temporary[0] != PathChar(0)) sys::RemoveTemporary(file.Descriptor(), temporary);
  temporary[0] = PathChar(0);
  suspended = false;
  file.Close();
  CacheFile::NoteWrite();
}

// ------------------------------------------------------------ messages

void FileReplacement::Subject(char* out, std::size_t size) const {
  // Fills the start of a sentence. Through a link the resolved name is given, because the caller
  // knows only the link's. The words around the name take 25 characters, within the 40 that
  // callers add to kMessageNameSize.
  if (!facts.viaLink) {
    std::snprintf(out, size, "the file");
    return;
  }
  char name[kMessageNameSize];
  sys::NarrowName(target, name, sizeof name);
  std::snprintf(out, size, "\"%s\", where the link leads,", name);
}

// Keeps the first cause: what follows a failure is its consequence.
bool FileReplacement::Fail(int cause, const char* what) {
  if (error != 0) return false;
  // Zero stands for "no error" in this class, so an unknown cause becomes EIO; otherwise later
  // writes would go on. Always returning false lets callers write `return Fail(...)`.
  error = cause != 0 ? cause : EIO;
  if (what == nullptr) {
    std::snprintf(errorText, sizeof errorText, "%s", CacheFile::ErrorText(error));
  } else {
    std::snprintf(errorText, sizeof errorText, "%s: %s", what, CacheFile::ErrorText(error));
  }
  return false;
}

// For causes that the class finds itself: the text stands alone, without the system's words for
// the error number.
bool FileReplacement::Refuse(int cause, const char* text) {
  if (error != 0) return false;
  error = cause;
  std::snprintf(errorText, sizeof errorText, "%s", text);
  return false;
}

// The caller names the file it was given; a file reached through links is
// named here, since the caller's name is not the one that refused.
bool FileReplacement::FailFile(int cause) {
  if (!facts.viaLink) return Fail(cause, "cannot write the file");
  if (error != 0) return false;
  char name[kMessageNameSize];
  sys::NarrowName(target, name, sizeof name);
  error = cause != 0 ? cause : EIO;
  std::snprintf(errorText, sizeof errorText, "cannot write \"%s\", where the link leads: %s", name,
                CacheFile::ErrorText(error));
  return false;
}

bool FileReplacement::FailInFolder(int cause) {
  if (error != 0) return false;
  char folder[kMessageNameSize];
  // Names the target's folder even when a batch puts its temporary files elsewhere, as that is the
  // one the user chose.
  sys::FolderName(target, folder, sizeof folder);
  error = cause != 0 ? cause : EIO;
  std::snprintf(errorText, sizeof errorText, "cannot create a file in the folder \"%s\": %s",
                folder, CacheFile::ErrorText(error));
  return false;
}

// The file was emptied to be written in place: what it lost and what it
// holds now is what the caller must be told.
bool FileReplacement::FailInPlace(int cause, std::int64_t written) {
  if (error != 0) return false;
  error = cause != 0 ? cause : EIO;
  char subject[kMessageNameSize + 40];
  Subject(subject, sizeof subject);
  char failure[200];
  std::snprintf(failure, sizeof failure, "that failed: %s", CacheFile::ErrorText(error));
  // With `written` at 0 the message ends in "it is empty", otherwise it gives the number of new
  // bytes.
  rp::DescribeLoss(errorText, sizeof errorText, subject, rp::InPlaceReason(inPlace, refusal),
                   failure, written);
  return false;
}
