#pragma once

#include <string>
#include <vector>

namespace pcache {

// Each command takes the words after its name and returns the exit code;
// failures that end it early are thrown as ToolError (Cli.h).
int RunInfo(const std::vector<std::string>& words);
int RunCheck(const std::vector<std::string>& words);
int RunConvert(const std::vector<std::string>& words);
int RunDiff(const std::vector<std::string>& words);
int RunDump(const std::vector<std::string>& words);
int RunPlot(const std::vector<std::string>& words);
int RunPreview(const std::vector<std::string>& words);

using CommandFunction = int (*)(const std::vector<std::string>& words);

// The command of that name, or nullptr.
CommandFunction FindCommand(const std::string& name);
// The names of every command, in the order of the usage text.
std::vector<std::string> CommandNames();

}  // namespace pcache
