#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NumberText.h"
#include "Sampling.h"

namespace pcache {

// Exit codes of every command.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,  // check found problems; a conversion was refused or could not be written
  kExitUsage = 2,   // bad usage or unreadable input
};

// A failure that ends the command: main prints "pcache: FILE: message" (or
// "pcache: message" when no file is concerned) and exits with exitCode.
struct ToolError {
  int exitCode;
  std::string file;
  std::string message;
  // A usage error of something missing: the command's usage line follows
  // the message, to say what it takes.
  bool showUsage = false;
};

[[noreturn]] void FailUsage(const std::string& message);
// A usage error for an argument or option the command cannot do without.
[[noreturn]] void FailMissing(const std::string& message);
[[noreturn]] void FailInput(const std::string& file, const std::string& message);
[[noreturn]] void Fail(int exitCode, const std::string& file, const std::string& message);

// One option of a command, one row of its table: its name, a short alias
// ("-o" beside "--output") or "", the placeholder of its value ("" for an
// option that takes none), and what it does, for the command's help.
struct OptionSpec {
  std::string name;
  std::string alias;
  std::string value;
  std::string help;
};

// What a command accepts: the one table that both its parser (Arguments)
// and its help read, so that the two cannot differ.
struct CommandLine {
  std::string name;
  // The positional arguments and the options it cannot do without:
  // "FILE -o OUT.html".
  std::string synopsis;
  // What it does, in a line of `pcache --help`.
  std::string summary;
  // What its help says besides, after the summary ("" for nothing).
  std::string details;
  std::vector<OptionSpec> options;
};

// Every command's line, in the order the usage lists them (Commands.cpp).
std::vector<const CommandLine*> AllCommandLines();

// "usage: pcache NAME SYNOPSIS [--option VALUE]...": every option of the
// table that the synopsis does not name.
std::string UsageLine(const CommandLine& line);
// `pcache NAME --help`: the usage line, the summary and details, and every
// option with what it does.
std::string HelpText(const CommandLine& line);

// `text` as lines of at most 79 characters, the first starting at `column`
// and the others after `indent` spaces; line breaks in it are spaces.
std::string Wrapped(const std::string& text, std::size_t column, std::size_t indent);

// Thrown by Arguments for --help or -h among the options: the command's help
// is printed on standard output, and the command does nothing else.
struct HelpAsked {};

// The words after the command name, split into positional arguments and
// options. Options are "--name", "--name value" or "--name=value"; anything
// not in the command's table is a usage error that says what was meant (the
// nearest option, or the commands whose option it is), so a typo never
// passes silently.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& words, const CommandLine& line);

  const std::vector<std::string>& Positional() const { return positional_; }
  bool Has(const std::string& option) const;
  std::optional<std::string> Value(const std::string& option) const;

  // Fails with a usage error unless there are exactly `count` positional
  // arguments; `names` describes them for the message ("FILE", "IN OUT").
  void ExpectPositional(std::size_t count, const std::string& names) const;

 private:
  std::vector<std::string> positional_;
  // By the option's name, whichever of its names was given.
  std::map<std::string, std::string> options_;
};

// Whole-string number parsing; `what` names the value in the error message.
std::int64_t ParseInteger(const std::string& text, const std::string& what);
double ParseNumber(const std::string& text, const std::string& what);

// --frames A:B: the frames from A to B, either end left out for "from the
// first" or "to the last" ("A:", ":B").
struct FrameRange {
  std::optional<double> first;
  std::optional<double> last;
};
FrameRange ParseFrameRange(const std::string& text);

// The interpolation modes by their names (the operator's labels, playback's
// kCurveLabels) or numbers.
inline constexpr const auto& kModeNames = kCurveLabels;
int ParseMode(const std::string& text);
// The modes' names for a message: "linear, cosine, cubic, hermite" and
// `beforeLast` and "bezier".
std::string ModeList(const std::string& beforeLast);
// The values of a --mode option, for its help: the names or numbers, and
// the default.
std::string ModeChoices();

}  // namespace pcache
