#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
};

[[noreturn]] void FailUsage(const std::string& message);
[[noreturn]] void FailInput(const std::string& file, const std::string& message);
[[noreturn]] void Fail(int exitCode, const std::string& file, const std::string& message);

// The words after the command name, split into positional arguments and
// options. Options are "--name", "--name value" or "--name=value"; anything
// not declared is a usage error, so a typo never passes silently.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& words, const std::vector<std::string>& flags,
            const std::vector<std::string>& valued);

  const std::vector<std::string>& Positional() const { return positional_; }
  bool Has(const std::string& option) const;
  std::optional<std::string> Value(const std::string& option) const;

  // Fails with a usage error unless there are exactly `count` positional
  // arguments; `names` describes them for the message ("FILE", "IN OUT").
  void ExpectPositional(std::size_t count, const std::string& names) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

// Whole-string number parsing; `what` names the value in the error message.
std::int64_t ParseInteger(const std::string& text, const std::string& what);
double ParseNumber(const std::string& text, const std::string& what);

// "%.9g" of a float or double: enough digits to give a float32 back exactly.
std::string FormatNumber(double value);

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

}  // namespace pcache
