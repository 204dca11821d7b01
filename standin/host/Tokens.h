#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace standin_host {

// A mistake in a script line; the runner adds the script name and line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words. "..." quotes a word (\" and \\ escape), # starts
// a comment outside quotes, and ${NAME} takes the environment variable NAME.
// A word (its variables taken) that is not UTF-8 is a ScriptError.
std::vector<Token> Tokenize(const std::string& line);

// Strict, locale-independent number parsing; ScriptError naming `what`.
double ParseDouble(const std::string& text, const std::string& what);
int ParseInt(const std::string& text, const std::string& what);

// Number text: %.9g-style (9 significant digits) for OBJ output, shortest
// round trip for everything else.
std::string FormatG9(double value);

}  // namespace standin_host
