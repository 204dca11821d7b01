#include "ProgramRun.h"

#include <cstdio>
#include <cstdlib>

#include "ScratchFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zrtest {

namespace {

#ifdef _WIN32
// One word as the C runtime of the started program splits its command line:
// in quotes, a quote escaped, and the backslashes before a quote or the
// closing quote doubled.
std::string Quote(const std::string& word) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// UTF-8 as the system's wide text: names and words reach the program whole,
// whatever the code page.
std::wstring Wide(const std::string& utf8) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (count <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], count);
  wide.resize(static_cast<std::size_t>(count) - 1);
  return wide;
}

// A file the started program inherits as one of its standard streams.
HANDLE OpenStream(const std::string& path, bool forWriting) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                     forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What wine's CreateProcess reports when the new process ended before any of
// the program ran (its loader had not yet reported it started): about one
// start in a few hundred on a loaded machine. Such a start is made again; a
// program that ran is never run twice.
constexpr DWORD kStartLost = ERROR_INTERNAL_ERROR;
constexpr int kStartAttempts = 3;

// Runs the program itself, no shell between: its exit code, or the system's
// error in `err` and -1 when it could not be started.
int Run(const std::string& line, const RunOptions& options, const std::string& in,
        const std::string& out, const std::string& err) {
  const HANDLE streams[3] = {OpenStream(in, false), OpenStream(out, true), OpenStream(err, true)};
  int exitCode = -1;
  DWORD cause = 0;
  if (streams[0] == INVALID_HANDLE_VALUE || streams[1] == INVALID_HANDLE_VALUE ||
      streams[2] == INVALID_HANDLE_VALUE) {
    cause = GetLastError();
  } else {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    PROCESS_INFORMATION process = {};
    std::wstring mutableLine = Wide(line);
    const std::wstring workDir = Wide(options.workDir);
    const wchar_t* folder = options.workDir.empty() ? nullptr : workDir.c_str();
    bool started = false;
    for (int attempt = 1;; ++attempt) {
      started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, folder,
                               &startup, &process) != 0;
      cause = started ? 0 : GetLastError();
      if (cause != kStartLost || attempt == kStartAttempts) break;
      // Told where the test's own output goes, so that a log shows each one.
      std::fprintf(stderr, "the start of %s was lost (system error %lu); starting it again\n",
                   line.c_str(), cause);
    }
    if (started) {
      DWORD code = 0;
      if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(process.hProcess, &code)) {
        exitCode = static_cast<int>(code);
      } else {
        cause = GetLastError();
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  for (const HANDLE stream : streams) {
    if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
  }
  if (cause != 0) {
    zrtest::WriteFile(
        err, Bytes("cannot run " + line + ": system error " + std::to_string(cause) + "\n"));
  }
  return exitCode;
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
  std::string line = Quote(program);
  for (const std::string& arg : args) line += " " + Quote(arg);

  RunResult result;
#ifdef _WIN32
  result.exitCode = Run(line, options, in, out, err);
#else
  line = options.shellPrefix + line + " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);
  if (!options.workDir.empty()) line = "cd " + Quote(options.workDir) + " && " + line;
  const int status = std::system(line.c_str());
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = zrtest::ReadFile(out).str();
  result.err = zrtest::ReadFile(err).str();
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
