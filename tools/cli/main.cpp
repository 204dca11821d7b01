// pcache: a toolbox of seven commands that inspect, check, convert, compare, dump, plot
// and preview point cache files.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(pcache::UsageText().c_str(), stderr);
    return pcache::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(pcache::UsageText().c_str(), stdout);
    return pcache::kExitOk;
  }
  const std::vector<std::string> words(argv + 2, argv + argc);
  const pcache::Command* command = pcache::FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "pcache: unknown command \"%s\" (pcache --help lists them)\n",
                 name.c_str());
    return pcache::kExitUsage;
  }
  int exitCode;
  try {
    exitCode = command->run(words);
  } catch (const pcache::ToolError& error) {
    std::fflush(stdout);
    if (error.file.empty()) {
      std::fprintf(stderr, "pcache: %s\n", error.message.c_str());
    } else {
      std::fprintf(stderr, "pcache: %s: %s\n", error.file.c_str(), error.message.c_str());
    }
    return error.exitCode;
  } catch (const std::bad_alloc&) {
    // Whatever was being written is left as it was, as on any failure.
    std::fflush(stdout);
    std::fprintf(stderr, "pcache: not enough memory for the work asked\n");
    return pcache::kExitFailed;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "pcache: %s\n", error.what());
    return pcache::kExitFailed;
  }
  // A full disk or a closed pipe behind stdout must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "pcache: cannot write the output: %s\n", std::strerror(errno));
    return pcache::kExitFailed;
  }
  return exitCode;
}
