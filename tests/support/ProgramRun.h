#pragma once

// The one way tests run a program of ours (standin-host, pcache) as a user
// would, with both output streams caught: through the system's shell on
// POSIX, started directly on Windows, where a shell between would be one
// more process for the system to start, and one more that can fail to.

#include <string>
#include <vector>

namespace zrtest {

struct RunResult {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  // The folder the program starts in; empty: where the test runs.
  std::string workDir;
  // Shell text put before the command line: variables ("LC_ALL=C "), limits
  // or a change of user. POSIX shells only.
  std::string shellPrefix;
};

// Runs `program` with `args`, each passed as one word. Standard input is an
// empty file.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Shell text that runs a program without root's power over permissions:
// nothing for an ordinary user, a switch to the user "nobody" for root.
// False when root has no way to drop its privileges.
bool UnprivilegedPrefix(std::string& prefix);

// A word of a host script, quoted: the host reads \" and \\ inside quotes.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace zrtest
