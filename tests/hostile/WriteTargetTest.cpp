// Every writer of the project against every kind of target it may be given:
// the recorder, pcache convert, pcache plot and standin-host's eval, each
// run as a program on a regular file, links, a hard link, devices, FIFOs, a
// writable file in a read-only folder, another user's file in a sticky
// folder, the longest legal name and a folder. For each: what the target is
// afterwards, what its folder holds, the writer's answer and its message.
// Then what no writer may do on Linux: die of SIGPIPE when a FIFO's reader
// quits, follow a link the system refuses to follow, fail at a bind-mounted
// file, hide what a failed write in place cost, leave its temporary file
// open to others, or leave for ever the temporaries of writers that died
// (and remove a live writer's).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "FileReplacement.h"
#include "HostileSupport.h"
#include "ProjectWriters.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

using zrtest::FolderListing;
using zrtest::kWriters;
using zrtest::WriteJob;
using zrtest::Writer;
using zrtest::WriterRun;

// ---------------------------------------------------------------- targets

std::map<std::string, Bytes> Contents(const std::string& dir) {
  std::map<std::string, Bytes> files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file(ignored)) files[it->path().string()] = ReadFile(it->path().string());
  }
  return files;
}

const std::string kLongName(255, 'n');  // the longest name a Linux folder holds
constexpr uid_t kOtherUser = 4321;      // neither root nor the unprivileged writer

enum class Needs { Nothing, Root, Unprivileged };

struct Target {
  const char* name;
  // Makes the target in `dir` and returns its path; an empty path skips the
  // case (with the reason in `skip`).
  std::string (*make)(const std::string& dir, std::string& skip);
  // What the folder holds afterwards, "@" standing for the folder itself.
  std::vector<std::string> after;
  // Null: the writer succeeds and the target holds what it wrote. Otherwise
  // a part of the message, and nothing changes.
  const char* failure = nullptr;
  Needs needs = Needs::Nothing;
  bool readsFromFifo = false;  // a reader takes what is written
  bool keepsItsInode = false;  // written in place
};

std::string Old(const std::string& path) {
  WriteFile(path, Bytes("old"));
  return path;
}

// A device node of our own in the scratch folder, never the system's.
std::string Device(const std::string& dir, unsigned minor, std::string& skip) {
  const std::string path = dir + "/out";
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
    skip = "mknod needs root";
    return "";
  }
  const int probe = open(path.c_str(), O_WRONLY);
  if (probe < 0) {
    skip = "devices cannot be opened in the scratch folder (a nodev mount)";
    return "";
  }
  close(probe);
  return path;
}

std::vector<Target> Targets() {
  return {
      {"regular_file",
       [](const std::string& dir, std::string&) { return Old(dir + "/out"); },
       {"out:file"}},
      {"relative_link",
       [](const std::string& dir, std::string&) {
         fs::create_directory(dir + "/sub");
         Old(dir + "/sub/real");
         fs::create_symlink("sub/real", dir + "/out");
         return dir + "/out";
       },
       {"out:link->sub/real", "sub/real:file", "sub:dir"}},
      {"absolute_link",
       [](const std::string& dir, std::string&) {
         fs::create_directory(dir + "/far");
         Old(dir + "/far/real");
         fs::create_symlink(dir + "/far/real", dir + "/out");
         return dir + "/out";
       },
       {"far/real:file", "far:dir", "out:link->@/far/real"}},
      {"link_to_a_missing_file",
       [](const std::string& dir, std::string&) {
         fs::create_symlink("new", dir + "/out");
         return dir + "/out";
       },
       {"new:file", "out:link->new"}},
      {"link_loop",
       [](const std::string& dir, std::string&) {
         fs::create_symlink("loop", dir + "/out");
         fs::create_symlink("out", dir + "/loop");
         return dir + "/out";
       },
       {"loop:link->out", "out:link->loop"},
       "cannot follow the link"},
      {"hard_link",
       [](const std::string& dir, std::string&) {
         Old(dir + "/out");
         fs::create_hard_link(dir + "/out", dir + "/twin");
         return dir + "/out";
       },
       {"out:file", "twin:file"},
       nullptr,
       Needs::Nothing,
       false,
       true},
      {"character_device",
       [](const std::string& dir, std::string& skip) { return Device(dir, 3, skip); },
       {"out:char"},
       nullptr,
       Needs::Root},
      {"full_device",
       [](const std::string& dir, std::string& skip) { return Device(dir, 7, skip); },
       {"out:char"},
       "No space left on device",
       Needs::Root},
      {"fifo_with_a_reader",
       [](const std::string& dir, std::string&) {
         mkfifo((dir + "/out").c_str(), 0666);
         return dir + "/out";
       },
       {"out:fifo"},
       nullptr,
       Needs::Nothing,
       true},
      {"fifo_without_a_reader",
       [](const std::string& dir, std::string&) {
         mkfifo((dir + "/out").c_str(), 0666);
         return dir + "/out";
       },
       {"out:fifo"},
       "is a FIFO that no program is reading"},
      {"writable_file_in_a_read_only_folder",
       [](const std::string& dir, std::string&) {
         Old(dir + "/out");
         chmod((dir + "/out").c_str(), 0666);
         chmod(dir.c_str(), 0555);
         return dir + "/out";
       },
       {"out:file"},
       nullptr,
       Needs::Unprivileged,
       false,
       true},
      // The folder lets a new file replace another user's only as root; the
      // file itself anyone may write.
      {"another_users_file_in_a_sticky_folder",
       [](const std::string& dir, std::string& skip) {
         Old(dir + "/out");
         chmod((dir + "/out").c_str(), 0666);
         if (chown((dir + "/out").c_str(), kOtherUser, kOtherUser) != 0) {
           skip = "chown needs root";
           return std::string();
         }
         chmod(dir.c_str(), 01777);
         return dir + "/out";
       },
       {"out:file"},
       nullptr,
       Needs::Unprivileged,
       false,
       true},
      {"longest_name",
       [](const std::string& dir, std::string&) { return dir + "/" + kLongName; },
       {kLongName + ":file"}},
      {"directory",
       [](const std::string& dir, std::string&) {
         fs::create_directory(dir + "/out");
         Old(dir + "/out/inside");
         return dir + "/out";
       },
       {"out/inside:file", "out:dir"},
       "is a directory"},
  };
}

// Takes everything written to a FIFO while a writer runs: opened before the
// writer starts, so that the writer finds a reader.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Drain(); }) {}
  ~FifoReader() { Finish(); }
  // Once the writer has ended: what it wrote.
  Bytes Finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return received_;
  }

 private:
  void Drain() {
    unsigned char block[4096];
    for (;;) {
      const bool last = done_;  // read once more after the writer ended
      const ssize_t got = read(fd_, block, sizeof block);
      if (got > 0) {
        received_.Append(Bytes(
            std::string(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got))));
        continue;
      }
      if (last) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int fd_;
  std::atomic<bool> done_{false};
  Bytes received_;
  std::thread thread_;
};

std::string Replaced(std::string text, const std::string& dir) {
  const std::size_t at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, dir);
  return text;
}

// What each writer writes to a fresh file: the bytes every target that is
// written must then hold (or its reader receive).
class WriteTarget : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work_.Dir().empty());
    chmod(work_.Dir().c_str(), 0755);  // readable by an unprivileged writer too
    ASSERT_TRUE(zrtest::writers::MakeSources(work_.Dir()));
    chmod(work_.Path("source.pc2").c_str(), 0644);
    chmod(work_.Path("long.pc2").c_str(), 0644);
    expected_ = Fresh(false);
  }

  WriterRun Write(const std::string& target, const std::string& prefix = "", bool large = false) {
    return GetParam().run(WriteJob{work_.Dir(), target, prefix, large});
  }

  // What the writer writes to a new file.
  Bytes Fresh(bool large) {
    const std::string path = work_.Path(large ? "fresh-large" : "fresh");
    const WriterRun fresh = Write(path, "", large);
    EXPECT_TRUE(fresh.succeeded) << fresh.message;
    const Bytes bytes = ReadFile(path);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }

  Scratch work_;
  Bytes expected_;
};

TEST_P(WriteTarget, KeepsWhatTheTargetIsAndSaysWhatRefused) {
  for (const Target& target : Targets()) {
    SCOPED_TRACE(target.name);
    std::string prefix;
    if (target.needs == Needs::Root && geteuid() != 0) continue;
    if (target.needs == Needs::Unprivileged && !UnprivilegedPrefix(prefix)) continue;
    Scratch place;
    ASSERT_FALSE(place.Dir().empty());
    chmod(place.Dir().c_str(), 0755);
    std::string skip;
    const std::string path = target.make(place.Dir(), skip);
    if (path.empty()) {
      std::cout << target.name << " skipped: " << skip << "\n";
      continue;
    }
    const auto contentsBefore = Contents(place.Dir());
    struct stat before = {};
    stat(path.c_str(), &before);

    std::unique_ptr<FifoReader> reader;
    if (target.readsFromFifo) reader = std::make_unique<FifoReader>(path);
    // A writer that hangs (on a FIFO, say) is stopped, and fails.
    const WriterRun run = Write(path, "timeout 30 " + prefix);
    const Bytes received = reader ? reader->Finish() : Bytes();
    chmod(place.Dir().c_str(), 0755);

    std::vector<std::string> after;
    for (const std::string& entry : target.after) after.push_back(Replaced(entry, place.Dir()));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FolderListing(place.Dir()), after) << run.message;

    if (target.failure != nullptr) {
      EXPECT_FALSE(run.succeeded) << run.message;
      EXPECT_NE(run.message.find(path), std::string::npos) << run.message;
      EXPECT_NE(run.message.find(target.failure), std::string::npos) << run.message;
      EXPECT_EQ(Contents(place.Dir()), contentsBefore);
      continue;
    }
    EXPECT_TRUE(run.succeeded) << run.message;
    EXPECT_EQ(run.message, "");
    if (target.readsFromFifo) {
      EXPECT_EQ(received, expected_);
    } else if (fs::is_regular_file(path)) {
      EXPECT_EQ(ReadFile(path), expected_);
    }
    if (target.keepsItsInode) {
      struct stat now = {};
      ASSERT_EQ(stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, before.st_ino) << "written in place";
      EXPECT_EQ(now.st_nlink, before.st_nlink);
      if (fs::exists(place.Path("twin"))) {
        EXPECT_EQ(ReadFile(place.Path("twin")), expected_);
      }
    }
  }
}

// ---------------------------------------------------------------- SIGPIPE

// The handling of SIGPIPE that the writers inherit: the default, which ends
// a process that writes to a pipe whose reader has gone. Restored after.
class DefaultPipeSignal {
 public:
  DefaultPipeSignal() {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &saved_);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, &savedMask_);
  }
  ~DefaultPipeSignal() {
    sigaction(SIGPIPE, &saved_, nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }

 private:
  struct sigaction saved_ = {};
  sigset_t savedMask_;
};

// A reader that takes 100 bytes of a FIFO and goes away, as `head -c 100`
// does; opened before the writer starts, so that the writer finds it.
class QuittingReader {
 public:
  explicit QuittingReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { Read(); }) {}
  ~QuittingReader() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t Received() const { return received_; }

 private:
  void Read() {
    char block[100];
    while (received_ < sizeof block && !stop_) {
      const ssize_t got = read(fd_, block, sizeof block - received_);
      if (got > 0) {
        received_ += static_cast<std::size_t>(got);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    close(fd_);
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::size_t received_ = 0;
  std::thread thread_;
};

std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every writer writes far more than a pipe holds into a FIFO whose reader
// quits after 100 bytes: an ordinary failure with a message, never the end
// of the process by SIGPIPE (exit 141), whatever the process's handling of
// the signal.
TEST_P(WriteTarget, AFifoWhoseReaderQuitsIsAnErrorNotTheEndOfTheProcess) {
  const DefaultPipeSignal fallback;
  Scratch place;
  const std::string fifo = place.Path("out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  {
    // The same reader ends a program that does not guard its writes.
    QuittingReader reader(fifo);
    const zrtest::RunResult control =
        zrtest::RunProgram("sh", {"-c", "exec yes > " + ShellWord(fifo)}, {"", "timeout 30 "});
    EXPECT_EQ(control.exitCode, 128 + SIGPIPE) << "the fixture raises no SIGPIPE";
  }
  QuittingReader reader(fifo);
  const WriterRun run = Write(fifo, "timeout 30 ", true);
  reader.Stop();
  EXPECT_EQ(reader.Received(), 100u);
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.exitCode, GetParam().failureExit) << run.message;
  EXPECT_NE(run.message.find(fifo), std::string::npos) << run.message;
  EXPECT_NE(run.message.find("Broken pipe"), std::string::npos) << run.message;
  EXPECT_EQ(FolderListing(place.Dir()), std::vector<std::string>{"out:fifo"});
}

// ---------------------------------------------------------------- links and mounts

// A link that another user planted in a folder that everyone may write and
// only owners may clean (sticky): the system refuses to follow it where its
// link protection is on, and so must every writer. Where the protection is
// off the writer follows the link as the system does, and the test says
// that the refusal was not tried.
TEST_P(WriteTarget, FollowsALinkOnlyWhereTheSystemFollowsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a link to another user";
  Scratch place;
  chmod(place.Dir().c_str(), 0755);
  const std::string shared = place.Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = Old(place.Path("victim"));
  const std::string link = shared + "/out";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);

  const int probe = open(link.c_str(), O_RDONLY | O_CLOEXEC);
  const bool refused = probe < 0 && errno == EACCES;
  if (probe >= 0) close(probe);
  const WriterRun run = Write(link);
  const std::vector<std::string> listing = {"shared/out:link->" + victim, "shared:dir",
                                            "victim:file"};
  EXPECT_EQ(FolderListing(place.Dir()), listing);
  if (refused) {
    EXPECT_FALSE(run.succeeded);
    EXPECT_NE(run.message.find(link), std::string::npos) << run.message;
    EXPECT_NE(run.message.find("cannot follow the link: Permission denied (the system follows no "
                               "link that another user owns"),
              std::string::npos)
        << run.message;
    EXPECT_EQ(ReadFile(victim), Bytes("old"));
    return;
  }
  EXPECT_TRUE(run.succeeded) << run.message;
  EXPECT_EQ(ReadFile(victim), expected_);
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  std::string value = "unknown";
  setting >> value;
  GTEST_SKIP() << "fs.protected_symlinks is " << value
               << " on this machine: the system follows the link, and so did the writer; a "
                  "refusal was not tried";
}

// A file mounted on its own, as containers mount single files: no file may
// be moved over it, but it may be written, and so it is, in place. The
// mount lives in a private mount namespace of the writer's; outside it, the
// folder shows the file that was mounted, which got the new content, and
// the file it covered, untouched.
TEST_P(WriteTarget, WritesABindMountedFileInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "only root mounts a file";
  const zrtest::RunResult probe =
      zrtest::RunProgram("unshare", {"--mount", "--propagation", "private", "true"});
  if (probe.exitCode != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare: " << probe.err
                 << "): a bind-mounted file was not tried";
  }
  Scratch place;
  const std::string mounted = Old(place.Path("mounted"));
  const std::string out = Old(place.Path("out"));
  const std::string prefix =
      "unshare --mount --propagation private sh -c "
      "'mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"' mount " +
      ShellWord(mounted) + " " + ShellWord(out) + " ";
  const WriterRun run = Write(out, prefix);
  EXPECT_TRUE(run.succeeded) << run.message;
  EXPECT_EQ(run.message, "");
  EXPECT_EQ(ReadFile(mounted), expected_);
  EXPECT_EQ(ReadFile(out), Bytes("old"));
  EXPECT_EQ(FolderListing(place.Dir()), (std::vector<std::string>{"mounted:file", "out:file"}));
}

// ---------------------------------------------------------------- writes in place

// A write in place that fails part way (a limit of 4096 bytes on the size of
// files, as a full disk) has already emptied the file: the message says that its
// earlier content is lost and how much of the new it holds, and never that
// it was not written. A file that is only rewritten in place once complete
// (another user's in a sticky folder) keeps its earlier content when the new
// one cannot be completed.
TEST_P(WriteTarget, AFailedWriteInPlaceSaysWhatTheFileLost) {
  struct Case {
    const char* name;
    std::string (*make)(const std::string& dir, std::string& skip);
    Needs needs;
    const char* reason;  // null: the earlier content is kept
  };
  const Case cases[] = {
      {"hard_link",
       [](const std::string& dir, std::string&) {
         Old(dir + "/out");
         fs::create_hard_link(dir + "/out", dir + "/twin");
         return dir + "/out";
       },
       Needs::Nothing, "the file has more than one name"},
      {"writable_file_in_a_read_only_folder",
       [](const std::string& dir, std::string&) {
         fs::create_directory(dir + "/locked");
         Old(dir + "/locked/out");
         chmod((dir + "/locked/out").c_str(), 0666);
         chmod((dir + "/locked").c_str(), 0555);
         return dir + "/locked/out";
       },
       Needs::Unprivileged, "the file lies in a folder that takes no new file"},
      {"another_users_file_in_a_sticky_folder",
       [](const std::string& dir, std::string& skip) {
         Old(dir + "/out");
         chmod((dir + "/out").c_str(), 0666);
         if (chown((dir + "/out").c_str(), kOtherUser, kOtherUser) != 0) skip = "chown needs root";
         chmod(dir.c_str(), 01777);
         return skip.empty() ? dir + "/out" : std::string();
       },
       Needs::Unprivileged, nullptr},
  };
  const Bytes large = Fresh(true);
  ASSERT_GT(large.size(), 4096u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string user;
    if (c.needs == Needs::Unprivileged && !UnprivilegedPrefix(user)) continue;
    Scratch place;
    chmod(place.Dir().c_str(), 0755);
    std::string skip;
    const std::string path = c.make(place.Dir(), skip);
    if (path.empty()) {
      std::cout << c.name << " skipped: " << skip << "\n";
      continue;
    }
    const WriterRun run = Write(path, "trap '' XFSZ; prlimit --fsize=4096 " + user, true);
    chmod(place.Dir().c_str(), 0755);
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.exitCode, GetParam().failureExit) << run.message;
    EXPECT_NE(run.message.find(path), std::string::npos) << run.message;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.message.find("earlier content"), std::string::npos) << run.message;
      EXPECT_EQ(ReadFile(path), Bytes("old"));
      continue;
    }
    EXPECT_NE(run.message.find(std::string(c.reason) +
                               ", so it was written in place, and that failed: File too large; "
                               "its earlier content is lost, and it holds the first 4096 bytes "
                               "of the new content"),
              std::string::npos)
        << run.message;
    EXPECT_EQ(run.message.find("not written"), std::string::npos) << run.message;
    EXPECT_EQ(ReadFile(path), Bytes(large.str().substr(0, 4096)));
    if (fs::exists(place.Path("twin"))) {
      EXPECT_EQ(ReadFile(place.Path("twin")), ReadFile(path));
    }
  }
}

// ---------------------------------------------------------------- temporaries

// A temporary file is its owner's alone from its first instant: the one a
// writer leaves when it dies mid-write (ended by a file-size limit, like
// SIGKILL without a chance to clean up) is 0600 under a umask of 0. The
// complete file then gets what a plain writer's would: 0666 less the umask
// for a new file, the earlier file's own permissions for a replaced one.
TEST_P(WriteTarget, ATemporaryIsTheOwnersAloneAndTheFileGetsItsPermissions) {
  Scratch place;
  const WriterRun died = Write(place.Path("new"), "umask 000; ulimit -f 1; ", true);
  EXPECT_EQ(died.exitCode, 128 + SIGXFSZ) << died.message;
  const std::vector<std::string> left = FolderListing(place.Dir());
  ASSERT_EQ(left.size(), 1u);
  const std::string temporary = place.Path(left[0].substr(0, left[0].find(':')));
  ASSERT_TRUE(zrtest::IsTemporaryName(fs::path(temporary).filename().string())) << left[0];
  struct stat info = {};
  ASSERT_EQ(stat(temporary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  struct Case {
    const char* umask;
    mode_t earlier;  // 0: a new file
    mode_t after;
  };
  for (const Case& c : {Case{"000", 0, 0666}, Case{"027", 0, 0640}, Case{"000", 0640, 0640},
                        Case{"077", 0604, 0604}}) {
    SCOPED_TRACE(std::string("umask ") + c.umask + ", earlier " + std::to_string(c.earlier));
    const std::string path = place.Path("file");
    fs::remove(path);
    if (c.earlier != 0) {
      Old(path);
      chmod(path.c_str(), c.earlier);
    }
    const WriterRun run = Write(path, std::string("umask ") + c.umask + "; ");
    ASSERT_TRUE(run.succeeded) << run.message;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
  }
  // The writers ran in this folder: the dead one's temporary is gone.
  EXPECT_FALSE(fs::exists(temporary));
}

// A writer of this process's own, in a child process: it begins `target`
// through the core, writes a part, says so, and completes the file only when
// told to, or dies when killed.
class ChildWriter {
 public:
  explicit ChildWriter(const std::string& target) {
    int begun[2], proceed[2];
    if (pipe(begun) != 0 || pipe(proceed) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(begun[0]);
      close(proceed[1]);
      FileReplacement file;
      const bool started = file.Begin(target.c_str()) && file.Write("part of it\n", 11);
      const char sign = started ? 'y' : 'n';
      if (write(begun[1], &sign, 1) != 1 || !started) _exit(2);
      char go;
      if (read(proceed[0], &go, 1) != 1) _exit(3);
      _exit(file.Write("the rest\n", 9) && file.Commit() ? 0 : 1);
    }
    close(begun[1]);
    close(proceed[0]);
    toChild_ = proceed[1];
    char sign = 'n';
    begun_ = read(begun[0], &sign, 1) == 1 && sign == 'y';
    close(begun[0]);
  }
  ~ChildWriter() {
    if (toChild_ >= 0) close(toChild_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Begun() const { return begun_; }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Lets it complete; its exit status.
  int Complete() {
    const char go = 'g';
    if (write(toChild_, &go, 1) != 1) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  bool begun_ = false;
};

// The temporaries in `dir`, by name.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (zrtest::IsTemporaryName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer killed mid-write (SIGKILL) leaves its temporary file; the next
// write into the folder removes it, and removes a dead batch's folder of
// temporaries, but never the temporary of a writer still at work, nor
// anything not named exactly as a temporary is. The live writer then
// completes its file as if nothing had happened.
TEST_P(WriteTarget, RemovesTheTemporariesOfWritersThatDiedAndNoOther) {
  Scratch place;
  ChildWriter live(place.Path("live"));
  ASSERT_TRUE(live.Begun());
  const std::vector<std::string> liveOnes = Temporaries(place.Dir());
  ASSERT_EQ(liveOnes.size(), 1u);
  ChildWriter dead(place.Path("dead"));  // its own sweep keeps the live one's
  ASSERT_TRUE(dead.Begun());
  std::vector<std::string> deadOnes = Temporaries(place.Dir());
  deadOnes.erase(std::remove(deadOnes.begin(), deadOnes.end(), liveOnes[0]), deadOnes.end());
  ASSERT_EQ(deadOnes.size(), 1u);
  dead.Kill();

  // A dead batch: its folder holds complete temporaries. A folder named as
  // a temporary that holds something else keeps that.
  fs::create_directory(place.Path(".zr-0123abcd.tmp"));
  WriteFile(place.Path(".zr-0123abcd.tmp/.zr-aaaaaaaa.tmp"), Bytes("frame"));
  fs::create_directory(place.Path(".zr-4567efgh.tmp"));
  WriteFile(place.Path(".zr-4567efgh.tmp/keep"), Bytes("not ours"));
  WriteFile(place.Path(".zr-4567efgh.tmp/.zr-bbbbbbbb.tmp"), Bytes("frame"));
  const char* const kLookAlikes[] = {".zr-abcdefg.tmp",  ".zr-abcdefghi.tmp", ".zr-ABCDEFGH.tmp",
                                     ".zr-abcdefgw.tmp", "x.zr-abcdefgh.tmp", ".zr-abcdefgh.tmpx",
                                     ".zr-abcdefgh.TMP"};
  for (const char* name : kLookAlikes) WriteFile(place.Path(name), Bytes("mine"));

  const WriterRun run = Write(place.Path("out"));
  ASSERT_TRUE(run.succeeded) << run.message;
  std::vector<std::string> after = {liveOnes[0] + ":file", "out:file", ".zr-4567efgh.tmp:dir",
                                    ".zr-4567efgh.tmp/keep:file"};
  for (const char* name : kLookAlikes) after.push_back(std::string(name) + ":file");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(FolderListing(place.Dir()), after);

  EXPECT_EQ(live.Complete(), 0);
  EXPECT_EQ(ReadFile(place.Path("live")), Bytes("part of it\nthe rest\n"));
  EXPECT_EQ(Temporaries(place.Dir()), std::vector<std::string>{".zr-4567efgh.tmp"});
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteTarget, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace hostile
