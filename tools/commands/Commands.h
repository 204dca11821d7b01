#pragma once

// The eight commands of pcache. Each lives in a file of its own, with its
// lines of the usage text beside it; this table gathers them in the order
// the usage lists them.

#include <string>
#include <vector>

#include "Cli.h"

namespace pcache {

// A command takes the words after its name and returns the exit code;
// failures that end it early are thrown as ToolError (Cli.h).
using CommandFunction = int (*)(const std::vector<std::string>& words);

struct Command {
  // Its name, synopsis, summary and the table of its options, from which
  // its parser, its help and its lines of `pcache --help` are all made.
  CommandLine line;
  CommandFunction run;
};

int RunInfo(const std::vector<std::string>& words);
int RunCheck(const std::vector<std::string>& words);
int RunConvert(const std::vector<std::string>& words);
int RunDiff(const std::vector<std::string>& words);
int RunJoin(const std::vector<std::string>& words);
int RunDump(const std::vector<std::string>& words);
int RunPlot(const std::vector<std::string>& words);
int RunPreview(const std::vector<std::string>& words);

extern const Command kInfoCommand;
extern const Command kCheckCommand;
extern const Command kConvertCommand;
extern const Command kDiffCommand;
extern const Command kJoinCommand;
extern const Command kDumpCommand;
extern const Command kPlotCommand;
extern const Command kPreviewCommand;

// The command of that name, or nullptr.
const Command* FindCommand(const std::string& name);
// Every command, in the order of the usage text.
std::vector<const Command*> AllCommands();
// The whole of `pcache --help`.
std::string UsageText();
// `pcache --version`: the version of the project and what it was built from.
std::string VersionText();

}  // namespace pcache
