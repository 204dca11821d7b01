// Every writer of the project against every kind of target it may be given:
// the recorder, pcache convert, pcache plot and standin-host's eval, each
// run as a program on a regular file, links, a hard link, devices, FIFOs, a
// writable file in a read-only folder, the longest legal name and a folder.
// For each: what the target is afterwards, what its folder holds, the
// writer's answer and its message.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "HostileSupport.h"
#include "ProjectWriters.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

using zrtest::FolderListing;
using zrtest::kWriters;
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
    const WriterRun source = kWriters[0].run(work_.Dir(), "", work_.Path("source.pc2"));
    ASSERT_TRUE(source.succeeded) << source.message;
    chmod(work_.Path("source.pc2").c_str(), 0644);
    const WriterRun fresh = GetParam().run(work_.Dir(), "", work_.Path("fresh"));
    ASSERT_TRUE(fresh.succeeded) << fresh.message;
    expected_ = ReadFile(work_.Path("fresh"));
    ASSERT_FALSE(expected_.empty());
  }

  Scratch work_;
  Bytes expected_;
};

TEST_P(WriteTarget, KeepsWhatTheTargetIsAndSaysWhatRefused) {
  const Writer& writer = GetParam();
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
    const WriterRun run = writer.run(work_.Dir(), "timeout 30 " + prefix, path);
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

INSTANTIATE_TEST_SUITE_P(Writers, WriteTarget, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace hostile
