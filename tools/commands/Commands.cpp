/*
 * Keeps the table of commands that lookup, listings and the usage text all walk, so an entry added
 * there reaches each of them. Its order is the order the usage shows.
 */
#include "Commands.h"

#include <algorithm>
#include <iterator>

#include "BuildInfo.h"

namespace pcache {

namespace {

// The table holds addresses only; the strings behind them are built during static initialization,
// so these functions are for use from main on.
const Command* const kCommands[] = {
    &kInfoCommand, &kCheckCommand, &kConvertCommand, &kJoinCommand,
    &kDiffCommand, &kDumpCommand,  &kPlotCommand,    &kPreviewCommand,
};

}  // namespace

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->line.name) return command;
  }
  // The match is exact, case included; main turns null into its "unknown command" message.
  return nullptr;
}

std::vector<const Command*> AllCommands() {
  return std::vector<const Command*>(std::begin(kCommands), std::end(kCommands));
}

std::vector<const CommandLine*> AllCommandLines() {
  std::vector<const CommandLine*> lines;
  for (const Command* command : kCommands) lines.push_back(&command->line);
  return lines;
}

std::string UsageText() {
  std::string text = "usage: pcache COMMAND ARGUMENTS [OPTIONS]\n";
  std::size_t width = 0;
  for (const Command* command : kCommands) {
    width = std::max(width, command->line.name.size() + 1 + command->line.synopsis.size());
  }
  for (const Command* command : kCommands) {
    const std::string call = command->line.name + " " + command->line.synopsis;
    // Two spaces, the call and its padding end at column width + 4, where the summary starts. With
    // a width of 30, "check FILE..." takes 13 and gets 19 spaces: 2 + 13 + 19 = 34. The width is
    // the longest call's, so the unsigned subtraction cannot wrap.
    text += "  " + call + std::string(width - call.size() + 2, ' ') +
            Wrapped(command->line.summary, width + 4, width + 4) + "\n";
  }
  text += Wrapped(
      "pcache COMMAND --help lists a command's options; pcache --version says which pcache this "
      "is. Every command reads PC2, PTS and MDD files, OBJ sequences by a pattern such as "
      "frames/f.%04d.obj, glTF assets (.glb, .gltf) and USD layers (.usda, .usdc, .usd).",
      0, 0);
  text +=
      "\n" +
      Wrapped(
          "Exit status: 0 success; 1 problems found, caches that differ, or output not written; 2 "
          "bad usage, unreadable input or a file that pcache does not read. With several files, "
          "the worst of their results.",
          0, 0) +
      "\n";
  return text;
}

std::string VersionText() {
  std::string text = std::string("pcache ") + ZR_VERSION;
  if (*ZR_BUILT_FROM != '\0') text += std::string(", built from ") + ZR_BUILT_FROM;
  return text + "\n";
}

}  // namespace pcache
