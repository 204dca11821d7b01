/*
 * Ties each command word to the function that runs it through one constant table, which serves
 * both the exact, case-sensitive lookup and the list of names.
 */
#include "Commands.h"

namespace pcache {

namespace {

struct Command {
  const char* name;
  CommandFunction run;
};

// Row order is the order CommandNames returns.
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

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

}  // namespace pcache
