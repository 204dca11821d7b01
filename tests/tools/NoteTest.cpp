// pcache's one way of writing a note: "pcache: FILE: note: TEXT", on stderr,
// after whatever the command has written to stdout so far, so that where the
// two streams share a terminal or a log the note follows the result it is
// about.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Note.h"
#include "Scratch.h"

namespace {

using NoteTest = zrtest::ScratchTest;

TEST_F(NoteTest, NamesTheFileAndFollowsWhatStdoutHolds) {
  EXPECT_EQ(pcache::NoteLine("walk.pc2", "a note"), "pcache: walk.pc2: note: a note\n");

  // Both streams into one file, as a log that takes a command's output whole.
  const std::string log = scratch.Path("log");
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = dup(1);
  const int err = dup(2);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  dup2(file, 2);
  // Without a line's end, the result waits in stdout's buffer, however it is
  // buffered.
  std::fputs("the result, ", stdout);
  pcache::Note("walk.pc2", "and its note");
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(file);
  close(out);
  close(err);

  std::ifstream in(log);  // as text: a Windows line's end is read as '\n'
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "the result, pcache: walk.pc2: note: and its note\n");
}

}  // namespace
