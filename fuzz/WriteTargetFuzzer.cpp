// The writer and its safe replacement against every kind of target, made
// afresh in the scratch folder for each input: a new name, a regular file,
// links (to a file, a chain, a dangling one, to a folder, a loop), a hard
// link, a FIFO without a reader and one whose reader quits, a folder, a
// read-only folder, a read-only file, a missing folder, names at and past
// the system's limits, another user's file in a sticky folder, a file beside
// the temporaries of a dead and of a live writer, and (as root) a full and a
// null device made with mknod. Writes go through FileReplacement, through
// PointCacheCore's WriteCache, Write and Close, or through a
// FileReplacementBatch of the target and a second file, and may be made to
// fail part way: a file-size limit, the temporary file taken away, the
// target turned into a folder before the commit.
//
// What must hold whatever happens: a target that was replaced shows its
// earlier content or the complete new one, never a part, and one written in
// place that changed says that its earlier content is lost; a batch
// replaces none of its files before its commit; no temporary file is left
// anywhere, a dead writer's is removed by a write that makes one beside it,
// and a live writer's stays; every temporary file is its owner's alone;
// links stay links to where they led; hard links stay one file; a failure
// says why; nothing waits for a FIFO's reader, and no write raises SIGPIPE
// (the target keeps the signal's default handling).
//
// Input layout (FuzzInput fields, zero past the end of the input):
//   offset  size  value
//        0     1  the target, value % kTargetKinds (see TargetKind)
//        1     1  the writer, % 6: FileReplacement committed, FileReplacement
//                 abandoned part way, PointCacheCore closed, PointCacheCore
//                 discarded part way, a batch committed, a batch abandoned
//        2     1  the fault, % 4: none, a file-size limit, the temporary file
//                 removed before the commit, the target made a folder before
//                 the commit
//        3     1  bit 0: write as an unprivileged user when run as root
//        4     2  bytes per Write call (uint16; 0 reads as 1 + the whole)
//        8     4  the file-size limit in bytes (uint32 % 1 MiB)
//       12     2  PointCacheCore: point count (uint16 % 5000)
//       14     1  PointCacheCore: sample count (% 10); bit 7: PTS
//       15     1  PointCacheCore: values written, as a share of the header's
//                 count: value / 128 (so fewer, as many, or more)
//       16     4  PointCacheCore: start frame (float32)
//       20     4  PointCacheCore: step (float32)
//       24     -  FileReplacement: the new content; PointCacheCore: raw bits
//                 of the first values

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FileReplacement.h"
#include "FuzzInput.h"
#include "PointCacheCore.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

enum TargetKind {
  kNewFile,
  kRegular,
  kLinkToFile,
  kLinkChain,
  kDanglingLink,
  kLinkToFolder,
  kLinkLoop,
  kHardLink,
  kFifo,
  kFolder,
  kReadOnlyFolder,
  kReadOnlyFile,
  kMissingFolder,
  kLongestName,
  kNameTooLong,
  kPathTooLong,
  kFullDevice,
  kNullDevice,
  kFifoWhoseReaderQuits,
  kOthersFileInStickyFolder,
  kBesideTemporaries,
  kTargetKinds
};

enum Writer {
  kReplaceCommit,
  kReplaceAbandon,
  kCoreClose,
  kCoreDiscard,
  kBatchCommit,
  kBatchAbandon
};
constexpr int kWriters = 6;
enum Fault { kNoFault, kSizeLimit, kTemporaryRemoved, kTargetBecomesFolder };

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 4321;
// Temporaries of another writer beside the target: one whose writer died,
// one whose writer (this process) is alive and holds its mark.
const char kDeadTemporary[] = ".zr-0123abcd.tmp";
const char kLiveTemporary[] = ".zr-4567efgh.tmp";
constexpr std::size_t kContentAt = 24;
const std::string kEarlier = "earlier content\n";

const zrtest::Scratch& Scratch() {
  static const zrtest::Scratch scratch("fuzz-write-target");
  return scratch;
}

bool IsRoot() {
  static const bool root = ::geteuid() == 0;
  return root;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "write target: %s\n", what.c_str());
  std::abort();
}

std::optional<std::string> Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The target as made: the name the writer gets, the file that name finally
// leads to (whose content is checked), and the links that must stay.
struct Target {
  std::string name;
  std::string file;  // empty: nothing to compare (a device, a FIFO, a folder)
  bool existed = false;
  bool deniedToNobody = false;                             // only root could write here
  std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
  std::string otherName;                                   // a hard link's second name
  bool besideTemporaries = false;
  ino_t inode = 0;  // of the file as made
};

// The read end of a FIFO whose reader quits once the writer has begun.
int fifoReader = -1;
// The descriptor that marks the live writer's temporary.
int liveMark = -1;

// A folder with exactly these permissions, whatever the process's umask.
void MakeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), mode) != 0) {
    Broken("cannot make the folder " + path);
  }
}

// The rate field the core stores for a PTS step: truncated toward zero, 0
// when no int32 holds it.
std::int32_t PtsRate(float step) {
  return step > -2147483648.0f && step < 2147483648.0f ? static_cast<std::int32_t>(step) : 0;
}

void Link(Target& t, const std::string& holds, const std::string& link) {
  if (::symlink(holds.c_str(), link.c_str()) != 0) Broken("cannot make a link");
  t.links.emplace_back(link, holds);
}

Target Make(int kind) {
  const zrtest::Scratch& s = Scratch();
  Target t;
  t.name = s.Path("target");
  t.file = t.name;
  const auto earlier = [&](const std::string& path, mode_t mode) {
    zrtest::WriteFile(path, zrtest::Bytes(kEarlier));
    ::chmod(path.c_str(), mode);
    t.existed = true;
  };
  switch (kind) {
    case kRegular:
      earlier(t.file, 0666);
      break;
    case kLinkToFile:
      t.file = s.Path("real");
      earlier(t.file, 0666);
      Link(t, "real", t.name);
      break;
    case kLinkChain:
      MakeFolder(s.Path("sub"), 0777);
      t.file = s.Path("sub/real");
      earlier(t.file, 0666);
      Link(t, "real", s.Path("sub/near"));
      Link(t, s.Path("sub/near"), t.name);
      break;
    case kDanglingLink:
      t.file = s.Path("missing");
      Link(t, "missing", t.name);
      break;
    case kLinkToFolder:
      MakeFolder(s.Path("folder"), 0777);
      t.file.clear();
      Link(t, "folder", t.name);
      break;
    case kLinkLoop:
      t.file.clear();
      Link(t, "loop", t.name);
      Link(t, "target", s.Path("loop"));
      break;
    case kHardLink:
      earlier(t.file, 0666);
      t.otherName = s.Path("other");
      if (::link(t.file.c_str(), t.otherName.c_str()) != 0) Broken("cannot make a hard link");
      break;
    case kFifo:
      if (::mkfifo(t.name.c_str(), 0666) != 0) Broken("cannot make a FIFO");
      t.file.clear();
      break;
    case kFolder:
      MakeFolder(t.name, 0777);
      t.file.clear();
      break;
    case kReadOnlyFolder:
      MakeFolder(s.Path("locked"), 0777);
      t.name = t.file = s.Path("locked/target");
      earlier(t.file, 0666);
      ::chmod(s.Path("locked").c_str(), 0555);
      break;
    case kReadOnlyFile:
      earlier(t.file, 0444);
      t.deniedToNobody = true;
      break;
    case kMissingFolder:
      t.name = t.file = s.Path("no-such-folder/target");
      break;
    case kLongestName:
      t.name = t.file = s.Path(std::string(255, 'n'));
      earlier(t.file, 0666);
      break;
    case kNameTooLong:
      t.name = t.file = s.Path(std::string(256, 'n'));
      break;
    case kPathTooLong: {
      std::string path = s.Dir();
      while (path.size() <= FileReplacement::kMaxPath) path += "/" + std::string(200, 'd');
      t.name = t.file = path;
      break;
    }
    case kFifoWhoseReaderQuits:
      if (::mkfifo(t.name.c_str(), 0666) != 0) Broken("cannot make a FIFO");
      fifoReader = ::open(t.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fifoReader < 0) Broken("cannot open the FIFO");
      t.file.clear();
      break;
    case kOthersFileInStickyFolder:
      MakeFolder(s.Path("sticky"), 01777);
      t.name = t.file = s.Path("sticky/target");
      earlier(t.file, 0666);
      // Only root gives a file away; otherwise it is the writer's own.
      if (IsRoot() && ::chown(t.file.c_str(), kOtherUser, kOtherUser) != 0) {
        Broken("cannot give the file away");
      }
      break;
    case kBesideTemporaries: {
      earlier(t.file, 0666);
      zrtest::WriteFile(s.Path(kDeadTemporary), zrtest::Bytes("a dead writer's"));
      zrtest::WriteFile(s.Path(kLiveTemporary), zrtest::Bytes("a live writer's"));
      liveMark = ::open(s.Path(kLiveTemporary).c_str(), O_RDONLY | O_CLOEXEC);
      if (liveMark < 0 || ::flock(liveMark, LOCK_EX | LOCK_NB) != 0) Broken("cannot mark a file");
      t.besideTemporaries = true;
      break;
    }
    case kFullDevice:
    case kNullDevice:
      if (IsRoot()) {
        const dev_t device = kind == kFullDevice ? makedev(1, 7) : makedev(1, 3);
        if (::mknod(t.name.c_str(), S_IFCHR | 0600, device) != 0 ||
            ::chmod(t.name.c_str(), 0666) != 0) {
          Broken("cannot make a device");
        }
        t.file.clear();
      } else {
        earlier(t.file, 0666);  // only root makes devices: a plain file instead
      }
      break;
    default:
      break;
  }
  struct stat made;
  if (!t.file.empty() && ::stat(t.file.c_str(), &made) == 0) t.inode = made.st_ino;
  return t;
}

// A FIFO's reader goes away once the writer has it open, before it writes.
void ReaderQuits() {
  if (fifoReader < 0) return;
  ::close(fifoReader);
  fifoReader = -1;
}

// Where the writer may leave a temporary file: every folder of the scratch.
// Another writer's that the input put there are checked by the caller.
void ExpectNoTemporary() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(Scratch().Dir(), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name == kDeadTemporary || name == kLiveTemporary) continue;
    if (name.rfind(".zr-", 0) == 0) Broken("a temporary file is left: " + it->path().string());
  }
}

// Every temporary file in the scratch is its owner's alone from its first
// instant: checked while the writers' are there, before their commit. A
// batch's complete files have their final permissions already, inside a
// folder of the batch's that is its owner's alone.
void ExpectPrivateTemporaries() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(Scratch().Dir(), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name == kDeadTemporary || name == kLiveTemporary || name.rfind(".zr-", 0) != 0) continue;
    if (it->path().parent_path().filename().string().rfind(".zr-", 0) == 0) continue;
    struct stat info;
    if (::lstat(it->path().c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
      Broken("a temporary file others may open: " + it->path().string());
    }
  }
}

void RemoveTemporaries() {
  std::error_code ignored;
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(Scratch().Dir(), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name == kDeadTemporary || name == kLiveTemporary) continue;
    if (name.rfind(".zr-", 0) == 0) found.push_back(it->path().string());
  }
  for (const std::string& path : found) fs::remove_all(path, ignored);
}

// Runs as another user for the length of one write, where root would pass
// every permission check.
class Unprivileged {
 public:
  explicit Unprivileged(bool wanted) : active_(wanted && IsRoot()) {
    if (!active_) return;
    ::chmod(Scratch().Dir().c_str(), 0777);
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) Broken("cannot become nobody");
  }
  ~Unprivileged() {
    if (active_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) Broken("cannot become root again");
  }
  bool active() const { return active_; }

 private:
  bool active_;
};

// A soft limit on the size of any file this process writes, for one write.
// A write past it then fails with EFBIG: the signal that would end the
// process (and that libFuzzer reports) is ignored meanwhile.
class SizeLimit {
 public:
  explicit SizeLimit(std::optional<rlim_t> bytes) : active_(bytes.has_value()) {
    if (!active_) return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
    rlimit limit = savedLimit_;
    limit.rlim_cur = *bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }

 private:
  bool active_;
  rlimit savedLimit_{};
  struct sigaction savedAction_ = {};
};

struct Outcome {
  bool begun = false;
  bool succeeded = false;
  bool inPlace = false;
  bool abandoned = false;
  bool lost = false;  // the writer says the target lost its earlier content
  bool batch = false;
  bool partlyCommitted = false;  // a batch whose commit failed after it began
  std::string error;
  std::string written;  // what a complete write leaves in the file
  std::string sibling;  // a batch's second file, and what it must hold
  std::string siblingWritten;
};

void Mischief(int fault, const Target& t) {
  ExpectPrivateTemporaries();
  if (fault == kTemporaryRemoved) RemoveTemporaries();
  if (fault == kTargetBecomesFolder && !t.file.empty()) {
    ::unlink(t.file.c_str());
    ::mkdir(t.file.c_str(), 0777);
  }
}

Outcome WriteWithReplacement(const Target& t, const FuzzInput& in, int writer, int fault) {
  Outcome out;
  out.written.assign(reinterpret_cast<const char*>(in.Rest(kContentAt)), in.RestSize(kContentAt));
  std::size_t chunk = in.At<std::uint16_t>(4);
  if (chunk == 0) chunk = out.written.size() + 1;
  FileReplacement file;
  bool ok = file.Begin(t.name.c_str());
  out.begun = ok;
  out.inPlace = file.WritesInPlace();
  ReaderQuits();
  for (std::size_t at = 0; ok && at < out.written.size(); at += chunk) {
    if (writer == kReplaceAbandon && at * 2 >= out.written.size()) {
      file.Abandon();
      out.abandoned = true;
      out.lost = file.LostEarlierContent();
      out.error = file.ErrorText();
      return out;
    }
    const std::size_t n = std::min(chunk, out.written.size() - at);
    ok = file.Write(out.written.data() + at, n);
  }
  if (writer == kReplaceAbandon) {
    file.Abandon();
    out.abandoned = true;
    out.lost = file.LostEarlierContent();
    out.error = file.ErrorText();
    return out;
  }
  if (ok) Mischief(fault, t);
  out.succeeded = file.Commit() && ok;
  out.error = file.ErrorText();
  out.lost = file.LostEarlierContent();
  return out;
}

// The target and a second, new file through one batch.
Outcome WriteWithBatch(const Target& t, const FuzzInput& in, int writer, int fault) {
  Outcome out;
  out.batch = true;
  out.written.assign(reinterpret_cast<const char*>(in.Rest(kContentAt)), in.RestSize(kContentAt));
  out.sibling = Scratch().Path("sibling");
  out.siblingWritten = "the second file\n";
  std::size_t chunk = in.At<std::uint16_t>(4);
  if (chunk == 0) chunk = out.written.size() + 1;
  FileReplacementBatch batch;
  FileReplacement file;
  bool ok = file.Begin(t.name.c_str(), batch);
  out.begun = ok;
  if (ok && file.WritesInPlace()) Broken("a file of a batch is written in place");
  for (std::size_t at = 0; ok && at < out.written.size(); at += chunk) {
    ok = file.Write(out.written.data() + at, std::min(chunk, out.written.size() - at));
  }
  ok = ok && file.Commit();
  out.error = file.ErrorText();
  FileReplacement second;
  ok = ok && second.WriteWhole(out.sibling.c_str(), out.siblingWritten.data(),
                               out.siblingWritten.size(), batch);
  if (ok) {
    // Nothing shows before the commit.
    if (fs::exists(out.sibling)) Broken("a file of a batch shows before its commit");
    Mischief(fault, t);
  }
  if (!ok || writer == kBatchAbandon) {
    file.Abandon();  // a file still open first, as a batch's owner must
    second.Abandon();
    batch.Abandon();
    out.abandoned = true;
    return out;
  }
  out.succeeded = batch.Commit();
  if (!out.succeeded) {
    out.error = batch.ErrorText();
    out.partlyCommitted = true;
    out.lost = out.error.find("its earlier content is lost") != std::string::npos;
  }
  return out;
}

Outcome WriteWithCore(const Target& t, const FuzzInput& in, int writer, int fault) {
  Outcome out;
  const int points = in.At<std::uint16_t>(12) % 5000;
  const int samples = (in.Byte(14) & 0x7F) % 10;
  const int layout = in.Bit(14, 7) ? pcformat::kPts : pcformat::kPc2;
  const float start = in.At<float>(16);
  const float step = in.At<float>(20);
  const std::int64_t headerValues = 3LL * points * samples;
  const std::int64_t values = headerValues * in.Byte(15) / 128;

  // What the file must hold when the write completes: the header from the
  // given counts, the values as written, and the PTS trailer.
  zrtest::Bytes expected = layout == pcformat::kPc2
                               ? zrtest::Pc2Header(points, start, step, samples)
                               : zrtest::PtsHeader(PtsRate(step), samples);
  std::vector<std::int32_t> bits(static_cast<std::size_t>(values));
  FuzzRandom random(values);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    std::int32_t raw = static_cast<std::int32_t>(random.Next());
    if (4 * i + 4 <= in.RestSize(kContentAt)) std::memcpy(&raw, in.Rest(kContentAt) + 4 * i, 4);
    bits[i] = raw;
    expected.Int(raw);
  }
  if (layout == pcformat::kPts) expected.Append(zrtest::PtsTrailer(points, samples));
  out.written = expected.str();

  PointCacheCore cache;
  const bool created = cache.WriteCache(t.name.c_str(), points, start, step, samples, layout) >= 0;
  out.begun = created;
  ReaderQuits();
  if (!created) {
    out.error = cache.GetErrorText();
    return out;
  }
  for (std::size_t i = 0; i < bits.size(); ++i) {
    float value;
    std::memcpy(&value, &bits[i], 4);
    cache.Write(value);
    if (writer == kCoreDiscard && 2 * i >= bits.size()) break;
  }
  if (writer == kCoreDiscard) {
    cache.DiscardWrite();
    out.abandoned = true;
    out.lost = cache.LostEarlierContent();
    out.error = cache.GetErrorText();
    return out;
  }
  if (!cache.HasWriteError()) Mischief(fault, t);
  cache.Close();
  out.succeeded = !cache.HasWriteError();
  out.error = cache.GetErrorText();
  out.lost = cache.LostEarlierContent();
  return out;
}

// Whether the target is written in place: a file with more than one name,
// and a writable file in a folder that refuses new files (one that root's
// writes pass through).
bool WrittenInPlace(int kind, bool unprivileged) {
  return kind == kHardLink || (kind == kReadOnlyFolder && (unprivileged || !IsRoot()));
}

// What another writer's temporaries beside the target became: a dead
// writer's goes once a write has made a temporary beside it; a live one's
// stays. Both are removed afterwards.
void CheckTemporariesBeside(const Target& t, const Outcome& out) {
  if (!t.besideTemporaries) return;
  const std::string dead = Scratch().Path(kDeadTemporary);
  const std::string live = Scratch().Path(kLiveTemporary);
  if (!fs::exists(live)) Broken("a live writer's temporary was removed");
  if (out.begun && !out.inPlace && fs::exists(dead)) {
    Broken("a dead writer's temporary stays beside a new one");
  }
  ::close(liveMark);
  liveMark = -1;
  ::unlink(dead.c_str());
  ::unlink(live.c_str());
}

void Check(const Target& t, const Outcome& out, int kind, int fault, bool unprivileged) {
  ExpectNoTemporary();
  CheckTemporariesBeside(t, out);
  if (out.lost && !out.error.empty() &&
      out.error.find("its earlier content is lost") == std::string::npos) {
    Broken("a loss in place without its words: " + out.error);
  }
  if (fault == kTargetBecomesFolder) return;  // the target is no longer what was made
  for (const auto& [link, holds] : t.links) {
    char text[4096];
    const ssize_t got = ::readlink(link.c_str(), text, sizeof text);
    if (got < 0 || std::string(text, static_cast<std::size_t>(got)) != holds) {
      Broken("the link " + link + " is no longer a link to " + holds);
    }
  }
  if (!t.otherName.empty()) {
    struct stat a, b;
    if (::stat(t.file.c_str(), &a) != 0 || ::stat(t.otherName.c_str(), &b) != 0 ||
        a.st_ino != b.st_ino) {
      Broken("the hard link's names no longer name one file");
    }
  }
  if (!out.succeeded && !out.abandoned && out.error.empty()) Broken("a failure without a reason");
  if (kind == kFolder && !fs::is_directory(t.name)) Broken("the folder is gone");
  if (kind == kFifo && out.succeeded) Broken("a FIFO without a reader was written");
  if (kind == kFifoWhoseReaderQuits && out.succeeded && !out.written.empty()) {
    Broken("a write to a FIFO whose reader quit succeeded");
  }
  if (kind == kFolder || kind == kLinkToFolder || kind == kLinkLoop || kind == kPathTooLong ||
      kind == kNameTooLong || kind == kMissingFolder) {
    if (out.succeeded) Broken("a write that cannot be made succeeded");
  }
  if (out.batch) {
    const std::optional<std::string> second = Content(out.sibling);
    if (out.succeeded ? second != out.siblingWritten
                      : second && (!out.partlyCommitted || second != out.siblingWritten)) {
      Broken("a batch's second file holds what it should not");
    }
    ::unlink(out.sibling.c_str());
  }
  if (t.file.empty()) return;

  const std::optional<std::string> now = Content(t.file);
  if (out.succeeded) {
    if (now != out.written) Broken("a write that succeeded left another content");
    struct stat after;
    if (kind == kOthersFileInStickyFolder && unprivileged && IsRoot() &&
        (::stat(t.file.c_str(), &after) != 0 || after.st_ino != t.inode)) {
      Broken("another user's file in a sticky folder was replaced, not written in place");
    }
    return;
  }
  // A failure leaves the target as it was, unless the writer says that it
  // lost its earlier content (written in place), or a batch's commit moved
  // it in before another of its files failed.
  const std::optional<std::string> before =
      t.existed ? std::optional<std::string>(kEarlier) : std::nullopt;
  if (now == before || out.lost || (out.partlyCommitted && now == out.written)) return;
  Broken(out.inPlace ? "a write in place changed the target and did not say so"
                     : "a write that failed or was abandoned changed the target");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The default: a write that raised SIGPIPE would end the target.
  ::signal(SIGPIPE, SIG_DFL);
  Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput in(data, size);
  const int kind = in.Byte(0) % kTargetKinds;
  const int writer = in.Byte(1) % kWriters;
  const int fault = in.Byte(2) % 4;
  Scratch().Clear();
  const Target target = Make(kind);

  Outcome out;
  bool unprivileged = false;
  {
    const Unprivileged user(in.Bit(3, 0));
    unprivileged = user.active();
    const SizeLimit limit(fault == kSizeLimit
                              ? std::optional<rlim_t>(in.At<std::uint32_t>(8) % (1u << 20))
                              : std::nullopt);
    if (writer == kReplaceCommit || writer == kReplaceAbandon) {
      out = WriteWithReplacement(target, in, writer, fault);
    } else if (writer == kCoreClose || writer == kCoreDiscard) {
      out = WriteWithCore(target, in, writer, fault);
    } else {
      out = WriteWithBatch(target, in, writer, fault);
    }
    ReaderQuits();
    if (user.active() && target.deniedToNobody && out.succeeded) {
      Broken("an unprivileged user replaced a read-only file");
    }
  }
  const bool inPlace = WrittenInPlace(kind, unprivileged);
  if ((writer == kReplaceCommit || writer == kReplaceAbandon) && target.existed &&
      out.inPlace != inPlace && (out.succeeded || out.inPlace)) {
    Broken(inPlace ? "a target that must be written in place was replaced"
                   : "a target that can be replaced was written in place");
  }
  out.inPlace = inPlace && !out.batch;
  Check(target, out, kind, fault, unprivileged);
  return 0;
}
