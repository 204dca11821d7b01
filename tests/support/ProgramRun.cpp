#include "ProgramRun.h"

#include <cstdlib>

#include "ScratchFolder.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zrtest {

namespace {

#ifdef _WIN32
// cmd /c: double quotes around each word, and a pair around the whole line
// that it drops.
std::string Quote(const std::string& word) {
  return "\"" + word + "\"";
}
#else
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
#endif

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  const Scratch streams;
  const std::string in = streams.Write("stdin", Bytes());
  const std::string out = streams.Path("stdout");
  const std::string err = streams.Path("stderr");
  std::string line;
#ifdef _WIN32
  // cmd's cd changes the drive too only when told to.
  if (!options.workDir.empty()) line += "cd /d " + Quote(options.workDir) + " && ";
#else
  if (!options.workDir.empty()) line += "cd " + Quote(options.workDir) + " && ";
#endif
  line += options.shellPrefix + Quote(program);
  for (const std::string& arg : args) line += " " + Quote(arg);
  line += " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);

  RunResult result;
#ifdef _WIN32
  result.exitCode = std::system(("\"" + line + "\"").c_str());
#else
  const int status = std::system(line.c_str());
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = ReadFile(out).str();
  result.err = ReadFile(err).str();
  return result;
}

bool UnprivilegedPrefix(std::string& prefix) {
  prefix.clear();
#ifndef _WIN32
  if (geteuid() != 0) return true;
  if (access("/usr/bin/setpriv", X_OK) != 0) return false;
  prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
#endif
  return true;
}

}  // namespace zrtest
