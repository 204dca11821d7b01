#include "Cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pcache {

void Fail(int exitCode, const std::string& file, const std::string& message) {
  throw ToolError{exitCode, file, message};
}

void FailUsage(const std::string& message) {
  Fail(kExitUsage, "", message);
}

void FailInput(const std::string& file, const std::string& message) {
  Fail(kExitUsage, file, message);
}

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& flags,
                     const std::vector<std::string>& valued) {
  auto declared = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  bool onlyPositional = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (onlyPositional || word.size() < 2 || word[0] != '-' ||
        (word[1] != '-' && !declared(valued, word) && !declared(flags, word))) {
      // A lone "-" or a negative number ("-5") is a value, not an option.
      if (!onlyPositional && word.size() >= 2 && word[0] == '-' &&
          !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.') {
        FailUsage("unknown option " + word);
      }
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyPositional = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    if (const auto eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    if (declared(flags, name)) {
      if (inlineValue) FailUsage("option " + name + " takes no value");
      options_[name] = "";
    } else if (declared(valued, name)) {
      if (inlineValue) {
        options_[name] = *inlineValue;
      } else if (i + 1 < words.size()) {
        options_[name] = words[++i];
      } else {
        FailUsage("option " + name + " needs a value");
      }
    } else {
      FailUsage("unknown option " + name);
    }
  }
}

bool Arguments::Has(const std::string& option) const {
  return options_.count(option) != 0;
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
  const auto it = options_.find(option);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

void Arguments::ExpectPositional(std::size_t count, const std::string& names) const {
  if (positional_.size() < count) FailUsage("missing " + names);
  if (positional_.size() > count) FailUsage("unexpected argument " + positional_[count]);
}

std::int64_t ParseInteger(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    FailUsage(what + " must be a whole number, not \"" + text + "\"");
  }
  return value;
}

double ParseNumber(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    FailUsage(what + " must be a finite number, not \"" + text + "\"");
  }
  return value;
}

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "nan";  // whatever its sign bit
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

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
    list += (m == 0 ? "" : m + 1 == kCurveCount ? beforeLast : ", ") + kModeNames[m];
  }
  return list;
}

int ParseMode(const std::string& text) {
  for (int m = 0; m < kCurveCount; ++m) {
    if (text == kModeNames[m] || text == std::to_string(m)) return m;
  }
  FailUsage("unknown mode \"" + text + "\" (" + ModeList(" or ") + ", or 0 to " +
            std::to_string(kCurveCount - 1) + ")");
}

}  // namespace pcache
