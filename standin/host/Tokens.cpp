/*
 * Turns one script line into words, and words into numbers. Tokenize walks the line with a single
 * index, which Expand moves past each ${NAME}; once a word is complete, RequireUtf8 checks it
 * before it is stored. An error throws ScriptError, so a caller gets the whole token list or none.
 * Number parsing and formatting use from_chars and to_chars, which ignore the process locale.
 */
#include "Tokens.h"

#include <charconv>
#include <cstdlib>

#include "Utf8.h"

namespace standin_host {
namespace {

// Takes i at the "$" and leaves it just past the "}": for "${AB}" at 0, close is 4 and i becomes
// 5. The value is not scanned again, so spaces, quotes or # in it stay part of the word.
std::string Expand(const std::string& text, size_t& i) {
  // At "${": read the name up to "}".
  const size_t close = text.find('}', i + 2);
  if (close == std::string::npos) throw ScriptError("unclosed ${ in " + text);
  const std::string name = text.substr(i + 2, close - i - 2);
  const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
  if (!value) throw ScriptError("environment variable " + name + " is not set");
  i = close + 1;
  return value;
}

// The host takes narrow text as UTF-8 and turns what is not into U+FFFD, so
// that two names of other bytes would reach a plug-in as one: such a word is
// refused, shown with its stray bytes as \xHH.
void RequireUtf8(const std::string& word) {
  size_t first = 0;
  while (first < word.size() && utf8::SequenceLength(word, first) > 0)
    first += utf8::SequenceLength(word, first);
  if (first == word.size()) return;
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown = word.substr(0, first);
  for (size_t i = first; i < word.size();) {
    if (const size_t length = utf8::SequenceLength(word, i)) {
      shown.append(word, i, length);
      i += length;
    } else {
      // Unsigned, so that the shift gives an index from 0 to 15: byte 0xE9 gives 14 and 9, shown
      // as \xE9.
      const auto b = static_cast<unsigned char>(word[i++]);
      shown += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    }
  }
  throw ScriptError("the word \"" + shown + "\" is not UTF-8 (byte " + std::to_string(first) +
                    " begins no UTF-8 character): scripts are UTF-8 text, names and paths "
                    "included");
}

}  // namespace

std::vector<Token> Tokenize(const std::string& line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // Reached only between words, so a#b keeps its #.
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char q = line[i];
        if (q == '"') {
          closed = true;
          ++i;
          break;
        }
        // Any other backslash stays as written, so "C:\dir" needs no doubling.
        if (q == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          token.text += line[i + 1];
          i += 2;
        } else if (q == '$' && i + 1 < line.size() && line[i + 1] == '{') {
          token.text += Expand(line, i);
        } else {
          token.text += q;
          ++i;
        }
      }
      if (!closed) throw ScriptError("unclosed quote");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '\n') {
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '{') {
          token.text += Expand(line, i);
        } else {
          token.text += line[i++];
        }
      }
    }
    RequireUtf8(token.text);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

double ParseDouble(const std::string& text, const std::string& what) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  double value = 0.0;
  const auto result = std::from_chars(begin, end, value);
  // from_chars stops at the first character it cannot use, so 1.5x is refused because ptr falls
  // short of end.
  if (text.empty() || result.ec != std::errc() || result.ptr != end) {
    throw ScriptError(what + " must be a number, not '" + text + "'");
  }
  return value;
}

int ParseInt(const std::string& text, const std::string& what) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  const auto result = std::from_chars(begin, end, value);
  // 2.5 stops at the point and 3000000000 overflows int; both are refused.
  if (text.empty() || result.ec != std::errc() || result.ptr != end) {
    throw ScriptError(what + " must be a whole number, not '" + text + "'");
  }
  return value;
}

std::string FormatG9(double value) {
  char buffer[64];
  // Nine digits with sign, point and exponent fit in 64 characters, so ec is not checked; to_chars
  // writes no terminator, hence the end pointer.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  return std::string(buffer, result.ptr);
}

}  // namespace standin_host
