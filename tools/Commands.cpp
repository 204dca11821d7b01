#include "Commands.h"

namespace pcache {

namespace {

struct Command {
  const char* name;
  CommandFunction run;
};

constexpr Command kCommands[] = {
    {"info", RunInfo}, {"check", RunCheck}, {"convert", RunConvert}, {"diff", RunDiff},
    {"dump", RunDump}, {"plot", RunPlot},   {"preview", RunPreview},
};

}  // namespace

CommandFunction FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return command.run;
  }
  return nullptr;
}

}  // namespace pcache
