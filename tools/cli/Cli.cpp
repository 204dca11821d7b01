/*
 * Turns a command's words into options and positional arguments, and prints its usage and help,
 * both from the same CommandLine table. The Arguments constructor sorts the words, and commands
 * then look options up by name and pass their texts through the Parse functions, which return a
 * checked value or fail. Failure anywhere here is a thrown ToolError, and a request for help a
 * thrown HelpAsked, so nothing returns an error code. Wrapped lays out the text of both UsageLine
 * and HelpText.
 */
#include "Cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "NearestName.h"

namespace pcache {

// Throws and so never returns; callers rely on that, for instance by using a looked-up option
// right after the check that fails when it is null.
void Fail(int exitCode, const std::string& file, const std::string& message) {
  throw ToolError{exitCode, file, message, false};
}

// Differs from FailUsage only in the last flag of the ToolError, which is true here alone.
void FailMissing(const std::string& message) {
  throw ToolError{kExitUsage, "", message, true};
}

void FailUsage(const std::string& message) {
  Fail(kExitUsage, "", message);
}

void FailInput(const std::string& file, const std::string& message) {
  Fail(kExitUsage, file, message);
}

namespace {

// The result points into `line.options`, so it holds only as long as that table does. The test for
// an empty alias keeps an empty name from matching an option that has none.
const OptionSpec* FindOption(const CommandLine& line, const std::string& name) {
  for (const OptionSpec& option : line.options) {
    if (name == option.name || (!option.alias.empty() && name == option.alias)) return &option;
  }
  return nullptr;
}

// Why an option is not one of this command's, and what was likely meant:
// the commands whose option it is, or the nearest of this command's own.
std::string UnknownOption(const std::string& name, const CommandLine& line) {
  std::vector<std::string> owners;
  for (const CommandLine* other : AllCommandLines()) {
    if (other != &line && FindOption(*other, name)) owners.push_back(other->name);
  }
  if (!owners.empty()) {
    std::string list = owners[0];
    for (std::size_t k = 1; k < owners.size(); ++k) {
      // Three owners read "a, b and c", two read "a and b".
      list += (k + 1 == owners.size() ? " and " : ", ") + owners[k];
    }
    return name + " is an option of " + list + ", not of " + line.name;
  }
  std::vector<std::string> names = {"--help"};
  for (const OptionSpec& option : line.options) {
    names.push_back(option.name);
    if (!option.alias.empty()) names.push_back(option.alias);
  }
  return "unknown option " + name + " of " + line.name + names::DidYouMean(name, names);
}

std::string Named(const OptionSpec& option) {
  return option.value.empty() ? option.name : option.name + " " + option.value;
}

constexpr std::size_t kTextWidth = 79;
// The widest names of an option that its help follows on the same line.
constexpr std::size_t kMostNameWidth = 24;

}  // namespace

// `column` is where the first word will stand on a line the caller has already begun; `indent` is
// where later lines start. Runs of spaces and newlines count as one break. A word is never cut, so
// one longer than the width overruns it.
std::string Wrapped(const std::string& text, std::size_t column, std::size_t indent) {
  std::string out;
  std::size_t at = column;
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \n", i);
    if (begin == std::string::npos) break;
    std::size_t end = text.find_first_of(" \n", begin);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(begin, end - begin);
    // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and stays,
    // one of 9 moves down.
    if (!first && at + 1 + word.size() > kTextWidth) {
      out += "\n" + std::string(indent, ' ');
      at = indent;
    } else if (!first) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    first = false;
    i = end;
  }
  return out;
}

Arguments::Arguments(const std::vector<std::string>& words, const CommandLine& line) {
  bool onlyPositional = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" or a negative number ("-5") is a value, not an option.
    const bool optionLike = word.size() >= 2 && word[0] == '-' &&
                            !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.';
    // "-5" and "-.5" pass as positional, but "-inf" counts as an option.
    if (onlyPositional || !optionLike) {
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyPositional = true;
      continue;
    }
    // Thrown as soon as it is reached, so a wrong option earlier in the words is reported instead.
    if (word == "--help" || word == "-h") throw HelpAsked{};
    std::string name = word;
    std::optional<std::string> inlineValue;
    // Splits at the first "=", so the value may itself contain more of them.
    if (const auto eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    const OptionSpec* option = FindOption(line, name);
    if (option == nullptr) FailUsage(UnknownOption(name, line));
    if (option->value.empty()) {
      if (inlineValue) FailUsage("option " + name + " takes no value");
      // Stored under the main name even when the alias was typed, so Has and Value must be asked
      // by the main name. A repeated option keeps its last value.
      options_[option->name] = "";
    } else if (inlineValue) {
      options_[option->name] = *inlineValue;
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like, so a value may start with "-"; even
      // "--help" is consumed here.
      options_[option->name] = words[++i];
    } else {
      FailUsage("option " + name + " needs a value: " + Named(*option));
    }
  }
}

std::string UsageLine(const CommandLine& line) {
  const std::string call = "usage: pcache " + line.name + " ";
  // Words that wrap as one: an option and its value stay together.
  std::string text = line.synopsis;
  const auto unbreakable = [](std::string words) {
    std::replace(words.begin(), words.end(), ' ', '\x1f');
    return words;
  };
  for (const OptionSpec& option : line.options) {
    // An option the synopsis names already (as "-o OUT.html") is not said twice.
    const std::string given = " " + line.synopsis + " ";
    // The spaces on both sides make this a whole-word match: "-o" is not found inside "--output".
    if (given.find(" " + option.name + " ") != std::string::npos ||
        (!option.alias.empty() && given.find(" " + option.alias + " ") != std::string::npos)) {
      continue;
    }
    text += " " + unbreakable("[" + Named(option) + "]");
  }
  std::string wrapped = Wrapped(text, call.size(), call.size());
  std::replace(wrapped.begin(), wrapped.end(), '\x1f', ' ');
  return call + wrapped + "\n";
}

std::string HelpText(const CommandLine& line) {
  // The summary as a sentence, the details after it.
  std::string about = line.summary + ".";
  // The full stop added above means there is a first character even when the summary is empty.
  about[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(about[0])));
  if (!line.details.empty()) about += " " + line.details;
  std::string text = UsageLine(line) + "\n" + Wrapped(about, 0, 0) + "\n\noptions:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const OptionSpec& option : line.options) {
    rows.push_back(
        {(option.alias.empty() ? "" : option.alias + ", ") + Named(option), option.help});
  }
  rows.push_back({"-h, --help", "this help"});
  // What an option does starts in one column, after the names of all but
  // the longest, which have it on the line below.
  std::size_t width = 0;
  for (const auto& row : rows) {
    if (row.first.size() <= kMostNameWidth) width = std::max(width, row.first.size());
  }
  // Two spaces before the names and at least two after: with a width of 20, names of 12 letters
  // get 10 spaces and the help starts at column 24.
  const std::string indent(width + 4, ' ');
  for (const auto& [names, help] : rows) {
    text += "  " + names;
    text += names.size() <= width ? std::string(width - names.size() + 2, ' ') : "\n" + indent;
    text += Wrapped(help, width + 4, width + 4) + "\n";
  }
  return text;
}

bool Arguments::Has(const std::string& option) const {
  return options_.count(option) != 0;
}

// None means the option was not given; an option without a value gives an empty string when
// present.
std::optional<std::string> Arguments::Value(const std::string& option) const {
  const auto it = options_.find(option);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

void Arguments::ExpectPositional(std::size_t count, const std::string& names) const {
  if (positional_.size() < count) FailMissing("missing " + names);
  if (positional_.size() > count) FailUsage("unexpected argument " + positional_[count]);
}

std::int64_t ParseInteger(const std::string& text, const std::string& what) {
  // strtoll leaves errno alone on success, so an old ERANGE would otherwise be taken for this
  // call's.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test, as `end` then points at the terminator just as after a full
  // parse. "12x" is refused because `end` stops at the x.
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    FailUsage(what + " must be a whole number, not \"" + text + "\"");
  }
  return value;
}

double ParseNumber(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod accepts "inf" and "nan", which the last test refuses.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    FailUsage(what + " must be a finite number, not \"" + text + "\"");
  }
  return value;
}

// "5:" sets only the first frame, ":" neither, and "3:3" is a valid range of one frame. A second
// colon ends up in the last part, where ParseNumber refuses it.
FrameRange ParseFrameRange(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) FailUsage("--frames takes A:B, A: or :B, not \"" + text + "\"");
  const std::string a = text.substr(0, colon);
  const std::string b = text.substr(colon + 1);
  FrameRange range;
  if (!a.empty()) range.first = ParseNumber(a, "the first frame of --frames");
  if (!b.empty()) range.last = ParseNumber(b, "the last frame of --frames");
  if (range.first && range.last && *range.first > *range.last) {
    FailUsage("--frames " + text + " ends before it begins");
  }
  return range;
}

std::string ModeList(const std::string& beforeLast) {
  std::string list;
  for (int m = 0; m < kCurveCount; ++m) {
    // With " or " three names read "a, b or c"; a single name gets no separator, since m == 0 is
    // tested first.
    list += (m == 0 ? "" : m + 1 == kCurveCount ? beforeLast : ", ") + kModeNames[m];
  }
  return list;
}

std::string ModeChoices() {
  return ModeList(" or ") + " (or 0 to " + std::to_string(kCurveCount - 1) + "; default " +
         kModeNames[0] + ")";
}

// Returns the index into kModeNames. Numbers must match exactly, so "01" is unknown.
int ParseMode(const std::string& text) {
  for (int m = 0; m < kCurveCount; ++m) {
    if (text == kModeNames[m] || text == std::to_string(m)) return m;
  }
  FailUsage("unknown mode \"" + text + "\" (" + ModeList(" or ") + ", or 0 to " +
            std::to_string(kCurveCount - 1) + ")");
}

}  // namespace pcache
