// Every writer of the project (the recorder, pcache convert, pcache plot and
// standin-host's eval), each run as a program, on the targets that every
// system has: a regular file, one that a reader holds open (an operator
// playing it: on Windows the file is then rewritten in place), a read-only
// file, a folder, and the longest name the system takes. For each: the
// writer's answer and message, what the target holds and what its folder
// holds. Links, hard links, FIFOs and devices, which only Linux makes here,
// are tests/hostile's.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ProgramRun.h"
#include "ProjectWriters.h"
#include "Scratch.h"

namespace {

namespace fs = std::filesystem;
using zrtest::Bytes;
using zrtest::FolderListing;
using zrtest::kWriters;
using zrtest::ReadFile;
using zrtest::Scratch;
using zrtest::Writer;
using zrtest::WriterRun;

// The longest file name the system takes in `dir`: 255 bytes where a name
// may be that long, and on Windows no longer than keeps the whole path within
// MAX_PATH, which its file calls take without a prefix.
std::string LongestName([[maybe_unused]] const std::string& dir) {
  std::size_t length = 255;
#ifdef _WIN32
  length = std::min<std::size_t>(length, MAX_PATH - 1 - dir.size() - 1);
#endif
  return std::string(length, 'n');
}

// A reader that holds the file open, as an operator playing it does. On
// Windows the plug-in shares every access with other programs; a reader that
// does not share deletion leaves the routine no way to replace the file, so
// it rewrites it in place.
class HeldOpen {
 public:
  HeldOpen(const std::string& path, [[maybe_unused]] bool sharesDeletion) {
    if (path.empty()) return;
#ifdef _WIN32
    const DWORD share =
        FILE_SHARE_READ | FILE_SHARE_WRITE | (sharesDeletion ? FILE_SHARE_DELETE : 0);
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    open_ = handle_ != INVALID_HANDLE_VALUE;
#else
    descriptor_ = open(path.c_str(), O_RDONLY);
    open_ = descriptor_ >= 0;
#endif
  }
  ~HeldOpen() {
#ifdef _WIN32
    if (open_) CloseHandle(handle_);
#else
    if (open_) close(descriptor_);
#endif
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool IsOpen() const {
    return open_;
  }
#ifdef _WIN32
  // Locks one byte at `offset`, as a program that guards a part of the file
  // does: a write that reaches it fails.
  bool LockByteAt(DWORD offset) {
    OVERLAPPED at = {};
    at.Offset = offset;
    return LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
           0;
  }
#endif

  // What the reader sees now, from the start of the file it holds.
  Bytes Content() const {
    std::string text;
    char block[4096];
#ifdef _WIN32
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    while (::ReadFile(handle_, block, sizeof block, &got, nullptr) && got > 0)
      text.append(block, got);
#else
    off_t at = 0;
    for (ssize_t got; (got = pread(descriptor_, block, sizeof block, at)) > 0; at += got) {
      text.append(block, static_cast<std::size_t>(got));
    }
#endif
    return Bytes(text);
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int descriptor_ = -1;
#endif
  bool open_ = false;
};

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void MakeWritable(const std::string& path) {
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
}

struct Target {
  const char* name;
  // Makes the target in `dir`; returns its path.
  std::string (*make)(const std::string& dir);
  // Null: the writer succeeds and the target holds what it wrote. Otherwise
  // a part of the message, and the target keeps its earlier content.
  const char* failure = nullptr;
  enum class Reader { kNone, kSharesDeletion, kKeepsDeletion } reader = Reader::kNone;
  bool readOnly = false;  // run the writer without root's power on Linux
};

std::string Old(const std::string& path) {
  zrtest::WriteFile(path, Bytes("old"));
  return path;
}

const Target kTargets[] = {
    {"regular_file", [](const std::string& dir) { return Old(dir + "/out"); }},
    {"file_held_open_as_the_plug_in_holds_caches",
     [](const std::string& dir) { return Old(dir + "/out"); }, nullptr,
     Target::Reader::kSharesDeletion},
    {"file_held_open_without_sharing_deletion",
     [](const std::string& dir) { return Old(dir + "/out"); }, nullptr,
     Target::Reader::kKeepsDeletion},
    {"read_only_file",
     [](const std::string& dir) {
       Old(dir + "/out");
       MakeReadOnly(dir + "/out");
       return dir + "/out";
     },
     "Permission denied", Target::Reader::kNone, true},
    {"longest_name", [](const std::string& dir) { return Old(dir + "/" + LongestName(dir)); }},
    {"directory",
     [](const std::string& dir) {
       fs::create_directory(dir + "/out");
       Old(dir + "/out/inside");
       return dir + "/out";
     },
     "is a directory"},
};

// Opens a folder to every user, so that a writer run as another user can
// read the source and reach the target.
void OpenToAll(const std::string& dir) {
  std::error_code ignored;
  fs::permissions(dir,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace, ignored);
}

// What each writer writes to a fresh file: what a target that is written
// must then hold.
class ReplaceTarget : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work_.Dir().empty());
    OpenToAll(work_.Dir());
    ASSERT_TRUE(zrtest::writers::MakeSources(work_.Dir()));
    fs::permissions(work_.Path("source.pc2"), fs::perms::others_read, fs::perm_options::add);
    const WriterRun fresh = GetParam().run({work_.Dir(), work_.Path("fresh"), "", false});
    ASSERT_TRUE(fresh.succeeded) << fresh.message;
    expected_ = ReadFile(work_.Path("fresh"));
    ASSERT_FALSE(expected_.empty());
  }

  Scratch work_;
  Bytes expected_;
};

TEST_P(ReplaceTarget, LeavesTheTargetWholeAndSaysWhatRefused) {
  const Writer& writer = GetParam();
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    std::string prefix;
    if (target.readOnly && !zrtest::UnprivilegedPrefix(prefix)) {
      std::cout << target.name << " skipped: root cannot drop its privileges here\n";
      continue;
    }
    Scratch place;
    ASSERT_FALSE(place.Dir().empty());
    OpenToAll(place.Dir());
    const std::string path = target.make(place.Dir());
    const std::vector<std::string> listing = FolderListing(place.Dir());
    const Bytes before = fs::is_regular_file(path) ? ReadFile(path) : Bytes();

    const bool held = target.reader != Target::Reader::kNone;
    const HeldOpen reader(held ? path : std::string(),
                          target.reader == Target::Reader::kSharesDeletion);
    if (held) {
      ASSERT_TRUE(reader.IsOpen());
    }
    const WriterRun run = writer.run({work_.Dir(), path, prefix, false});
    EXPECT_EQ(FolderListing(place.Dir()), listing) << "no temporary file is left\n" << run.message;

    if (target.failure != nullptr) {
      EXPECT_FALSE(run.succeeded) << run.message;
      EXPECT_NE(run.message.find(path), std::string::npos) << run.message;
      EXPECT_NE(run.message.find(target.failure), std::string::npos) << run.message;
      if (fs::is_regular_file(path)) {
        EXPECT_EQ(ReadFile(path), before);
      }
    } else {
      EXPECT_TRUE(run.succeeded) << run.message;
      EXPECT_EQ(run.message, "");
      EXPECT_EQ(ReadFile(path), expected_);
    }
#ifdef _WIN32
    // Where the file could not be moved aside, the reader's own file now
    // holds the new content: it was rewritten in place.
    if (target.reader == Target::Reader::kKeepsDeletion) {
      EXPECT_EQ(reader.Content(), expected_);
    }
#else
    // A replaced file stays whole for the reader that still holds it.
    if (held) {
      EXPECT_EQ(reader.Content(), before);
    }
#endif
    if (target.readOnly) MakeWritable(path);
  }
}

#ifdef _WIN32
// A file held open without sharing deletion is rewritten in place once the
// new file is complete; one that its reader lets nobody write either keeps
// its earlier content, and the message says why it could not be written.
// (A rewrite that fails part way says what the file lost in the words that
// tests/hostile checks on Linux; wine lets no write fail part way here: it
// keeps no byte-range lock from a write and no limit on a file's size.)
TEST_P(ReplaceTarget, AHeldFileThatNobodyMayWriteKeepsItsContent) {
  Scratch place;
  const std::string path = Old(place.Path("out"));
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const WriterRun run = GetParam().run({work_.Dir(), path, "", false});
  CloseHandle(reader);
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.exitCode, GetParam().failureExit) << run.message;
  EXPECT_NE(run.message.find(path), std::string::npos) << run.message;
  EXPECT_NE(run.message.find("the file is open in another program, so no new file may take its "
                             "place, and it cannot be written in place: Permission denied"),
            std::string::npos)
      << run.message;
  EXPECT_EQ(ReadFile(path), Bytes("old"));
  EXPECT_EQ(FolderListing(place.Dir()), std::vector<std::string>{"out:file"});
}
#endif

INSTANTIATE_TEST_SUITE_P(Writers, ReplaceTarget, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
