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
#include "NearestName.h"
#include "Utf8Arguments.h"

namespace {

// "pcache: FILE: message", or "pcache: message"; when something the command
// cannot do without is missing, its usage line follows, which says what it
// takes.
void PrintError(const pcache::ToolError& error, const pcache::Command& command) {
  std::fflush(stdout);
  if (error.file.empty()) {
    std::fprintf(stderr, "pcache: %s\n", error.message.c_str());
  } else {
    std::fprintf(stderr, "pcache: %s: %s\n", error.file.c_str(), error.message.c_str());
  }
  if (error.showUsage) {
    std::fprintf(stderr, "%s(pcache %s --help says what each option does)\n",
                 pcache::UsageLine(command.line).c_str(), command.line.name.c_str());
  }
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const pcache::Command* command : pcache::AllCommands()) names.push_back(command->line.name);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  // Names go in and come out in UTF-8, as the commands and the core take them.
  const std::vector<std::string> arguments = utf8_arguments::Arguments(argc, argv);
  utf8_arguments::UseUtf8Console();
  if (arguments.size() < 2) {
    std::fputs(pcache::UsageText().c_str(), stderr);
    return pcache::kExitUsage;
  }
  std::string name = arguments[1];
  std::vector<std::string> words(arguments.begin() + 2, arguments.end());
  if (name == "--help" || name == "-h" || (name == "help" && words.empty())) {
    std::fputs(pcache::UsageText().c_str(), stdout);
    return pcache::kExitOk;
  }
  if (name == "help") {
    // "pcache help CMD" is "pcache CMD --help", a slip in CMD included.
    name = words[0];
    words = {"--help"};
  }
  if (name == "--version") {
    std::fputs(pcache::VersionText().c_str(), stdout);
    return pcache::kExitOk;
  }
  const pcache::Command* command = pcache::FindCommand(name);
  if (command == nullptr) {
    // A slip in an option of pcache's own, or in a command's name.
    const std::vector<std::string> names =
        name[0] == '-' ? std::vector<std::string>{"--help", "--version"} : CommandNames();
    std::fprintf(stderr, "pcache: unknown %s \"%s\"%s (pcache --help lists the commands)\n",
                 name[0] == '-' ? "option" : "command", name.c_str(),
                 names::DidYouMean(name, names).c_str());
    return pcache::kExitUsage;
  }
  int exitCode;
  try {
    exitCode = command->run(words);
  } catch (const pcache::HelpAsked&) {
    std::fputs(pcache::HelpText(command->line).c_str(), stdout);
    exitCode = pcache::kExitOk;
  } catch (const pcache::ToolError& error) {
    PrintError(error, *command);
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
