/*
 * Reads a text layer in two stages: one pass over the whole file that records the prims, metadata,
 * faces and the place of each sample, and later a parse of a single sample's text when its
 * positions are asked for. Scanner supplies characters with their line and offset, Lexer turns
 * them into tokens, and TextLayer descends through the statements recursively. Large arrays bypass
 * the tokens and are scanned straight from the characters, which works only while the lexer holds
 * no peeked token. Parse must succeed before the other methods are used, as its last step, Finish,
 * completes the prims. Syntax errors are thrown and become `error` text in OpenTextLayer and
 * ReadSample.
 */
#include "UsdaReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <string_view>

#include "LayerReading.h"

namespace pcache::usd {

namespace {

constexpr char kHeader[] = "#usda 1.0";

// The text, read a window at a time: a layer of any size is scanned with a
// few megabytes in memory.
class Scanner {
 public:
  // The window is allocated once at its full size; windowSize_ says how much of it holds text, 0
  // until the first read.
  explicit Scanner(ByteSource& bytes) : bytes_(bytes), window_(kWindow) {}

  // The character `ahead` places on, or -1 past the end.
  int Peek(std::size_t ahead = 0) {
    // A look past the window refills it from the current position, so what was already consumed is
    // dropped and the characters ahead lie in one piece again.
    if (at_ + std::int64_t(ahead) >= windowStart_ + std::int64_t(windowSize_)) Fill();
    const std::int64_t index = at_ + std::int64_t(ahead) - windowStart_;
    if (index >= std::int64_t(windowSize_)) return -1;
    // Through unsigned char, so that a byte such as 0xFF gives 255 and is not taken for the -1 of
    // the end.
    return static_cast<unsigned char>(window_[std::size_t(index)]);
  }

  int Get() {
    const int c = Peek();
    if (c < 0) return c;
    ++at_;
    // Lines are counted as their ends are consumed; peeking at a line end leaves the count alone.
    if (c == '\n') ++line_;
    return c;
  }

  std::int64_t Offset() const { return at_; }
  std::int64_t Line() const { return line_; }

  // The characters from here to the end of the window (read on when it is
  // used up), for a caller that scans many at once; empty at the end.
  std::string_view Ahead() {
    // The view points into the window and holds only until the next refill, so a caller finishes
    // with it and calls Skip before reading on.
    if (at_ >= windowStart_ + std::int64_t(windowSize_)) Fill();
    const std::size_t from = static_cast<std::size_t>(at_ - windowStart_);
    return std::string_view(window_.data() + from, windowSize_ - from);
  }
  // Moves past `count` of them, `lines` line ends among them.
  void Skip(std::size_t count, std::int64_t lines) {
    // `count` may not exceed the length of the view from Ahead, and `lines` must be the line ends
    // within it, since nothing is recounted here.
    at_ += std::int64_t(count);
    line_ += lines;
  }

 private:
  static constexpr std::size_t kWindow = 1 << 20;

  void Fill() {
    windowStart_ = at_;
    const std::int64_t left = bytes_.Size() - at_;
    // At the end of the file `left` is 0 and the window becomes empty, which Peek reports as -1
    // and Ahead as an empty view.
    windowSize_ = static_cast<std::size_t>(std::min<std::int64_t>(left, kWindow));
    if (!bytes_.Read(at_, window_.data(), windowSize_)) Refuse("the file could not be read");
  }

  ByteSource& bytes_;
  std::vector<char> window_;
  std::int64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
  std::int64_t at_ = 0;
  std::int64_t line_ = 1;
};

enum class Kind { kEnd, kWord, kNumber, kString, kAsset, kPath, kPunct };

struct Token {
  Kind kind = Kind::kEnd;
  std::string text;
  std::int64_t line = 0;
  std::int64_t offset = 0;

  bool Is(const char* punct) const { return kind == Kind::kPunct && text == punct; }
  bool IsWord(const char* word) const { return kind == Kind::kWord && text == word; }
};

// The characters of the numbers in a sample's array, as writers write them:
// digits, sign, point, exponent and the letters of inf and nan.
bool NumberChar(char c) {
  // Built once, on the first call. A table lookup replaces a chain of comparisons for each
  // character of the arrays.
  static const auto table = [] {
    std::array<bool, 256> chars{};
    for (const char n : std::string_view("0123456789.-+eEinfa"))
      chars[static_cast<unsigned char>(n)] = true;
    return chars;
  }();
  return table[static_cast<unsigned char>(c)];
}

bool WordStart(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool WordPart(int c) {
  return WordStart(c) || (c >= '0' && c <= '9');
}
bool Digit(int c) {
  return c >= '0' && c <= '9';
}
bool Space(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

[[noreturn]] void RefuseAt(std::int64_t line, const std::string& what) {
  Refuse("line " + std::to_string(line) + ": " + what);
}

class Lexer {
 public:
  explicit Lexer(Scanner& scan) : scan_(scan) {}

  // The reference lasts only until the next call of Next, which discards the stored token.
  // Repeated peeks give the same token.
  const Token& Peek() {
    if (!peeked_) peeked_ = Read();
    return *peeked_;
  }

  Token Next() {
    Token token = Peek();
    peeked_.reset();
    return token;
  }

  void Expect(const char* punct) {
    const Token token = Next();
    if (!token.Is(punct))
      RefuseAt(token.line, std::string("expected '") + punct + "', found " + Shown(token));
  }

  Token ExpectKind(Kind kind, const char* what) {
    Token token = Next();
    if (token.kind != kind)
      RefuseAt(token.line, std::string("expected ") + what + ", found " + Shown(token));
    return token;
  }

  static std::string Shown(const Token& token) {
    switch (token.kind) {
      case Kind::kEnd:
        return "the end of the file";
      case Kind::kString:
        return "a string";
      default:
        return "\"" + token.text.substr(0, 40) + "\"";
    }
  }

  // Passes over the rest of a bracketed value whose opening bracket was
  // just read, by its brackets, quotes and comments alone.
  void SkipBalanced(char open) {
    // A stack of the closing brackets still awaited. For "[(1, 2)]" after the '[' it holds "]",
    // then "])", then "]" again, and the loop ends when it is empty.
    std::string closers(1, Closer(open));
    while (!closers.empty()) {
      const std::int64_t line = scan_.Line();
      const int c = scan_.Get();
      if (c < 0)
        RefuseAt(line, std::string("the file ends inside a value opened with '") + open + "'");
      if (c == '"' || c == '\'') {
        // Quoted text, asset paths and comments are read whole, so that a bracket inside them does
        // not count.
        String(c, line);
      } else if (c == '@') {
        Asset(line);
      } else if (c == '<') {
        Path(line);
      } else if (c == '#' || (c == '/' && (scan_.Peek() == '/' || scan_.Peek() == '*'))) {
        Comment(c);
      } else if (c == '(' || c == '[' || c == '{') {
        // The stack is bounded, so a long run of opening brackets is refused instead of filling
        // memory.
        if (closers.size() > std::size_t(kMaxNesting) * 16) RefuseAt(line, "values nest too deep");
        closers += Closer(char(c));
      } else if (c == ')' || c == ']' || c == '}') {
        if (c != closers.back())
          RefuseAt(line, std::string("'") + char(c) + "' closes '" + Opener(closers.back()) + "'");
        closers.pop_back();
      }
    }
  }

  // For scanning an array directly. As with SkipBalanced, no token may be peeked when it is used,
  // or the scanner already stands past it.
  Scanner& Chars() { return scan_; }

 private:
  static char Closer(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }
  static char Opener(char close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }

  void Comment(int first) {
    if (first == '/' && scan_.Peek() == '*') {
      const std::int64_t line = scan_.Line();
      scan_.Get();
      for (;;) {
        const int c = scan_.Get();
        if (c < 0) RefuseAt(line, "a comment is never closed");
        if (c == '*' && scan_.Peek() == '/') {
          scan_.Get();
          return;
        }
      }
    }
    while (scan_.Peek() >= 0 && scan_.Peek() != '\n') scan_.Get();
  }

  // A single '/' is no comment and is left for Read, so the second character is looked at before
  // the first is consumed.
  void SkipSpace() {
    for (;;) {
      const int c = scan_.Peek();
      if (Space(c)) {
        scan_.Get();
      } else if (c == '#' || (c == '/' && (scan_.Peek(1) == '/' || scan_.Peek(1) == '*'))) {
        scan_.Get();
        Comment(c);
      } else {
        return;
      }
    }
  }

  // A quoted string whose first quote was read: single or tripled.
  std::string String(int quote, std::int64_t line) {
    // Two more quotes make a tripled string. The empty string "" has only one more, so it is read
    // as single and ends at once.
    const bool triple = scan_.Peek() == quote && scan_.Peek(1) == quote;
    if (triple) {
      scan_.Get();
      scan_.Get();
    }
    std::string text;
    for (;;) {
      const int c = scan_.Get();
      // A line end is allowed only within tripled quotes. The error names the line on which the
      // string began.
      if (c < 0 || (c == '\n' && !triple)) RefuseAt(line, "a string is never closed");
      if (c == quote && (!triple || (scan_.Peek() == quote && scan_.Peek(1) == quote))) {
        if (triple) {
          scan_.Get();
          scan_.Get();
        }
        return text;
      }
      if (c == '\\') {
        // The character after a backslash is taken here, so an escaped quote does not end the
        // string. Apart from n and t it stands for itself.
        const int escaped = scan_.Get();
        if (escaped < 0) RefuseAt(line, "a string is never closed");
        text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : char(escaped);
      } else {
        text += char(c);
      }
    }
  }

  std::string Asset(std::int64_t line) {
    // Tripled marks allow a single '@' within the path, as only three in a row end it.
    const bool triple = scan_.Peek() == '@' && scan_.Peek(1) == '@';
    if (triple) {
      scan_.Get();
      scan_.Get();
    }
    std::string text;
    for (;;) {
      const int c = scan_.Get();
      if (c < 0 || c == '\n') RefuseAt(line, "an asset path is never closed");
      if (c == '@' && (!triple || (scan_.Peek() == '@' && scan_.Peek(1) == '@'))) {
        if (triple) {
          scan_.Get();
          scan_.Get();
        }
        return text;
      }
      text += char(c);
    }
  }

  std::string Path(std::int64_t line) {
    std::string text;
    for (;;) {
      const int c = scan_.Get();
      if (c < 0 || c == '\n') RefuseAt(line, "a path is never closed");
      if (c == '>') return text;
      text += char(c);
    }
  }

  Token Read() {
    SkipSpace();
    Token token;
    // Taken after the spaces and comments are passed, so both name the token's first character.
    // TimeSamples relies on the offset to find a sample's '[' again.
    token.line = scan_.Line();
    token.offset = scan_.Offset();
    const int c = scan_.Peek();
    if (c < 0) return token;
    if (WordStart(c)) {
      token.kind = Kind::kWord;
      // A ':' belongs to the word only when another word follows it directly: "primvars:st" is one
      // token, while in "name: 1" the colon stands alone.
      while (WordPart(scan_.Peek()) || (scan_.Peek() == ':' && WordStart(scan_.Peek(1)))) {
        token.text += char(scan_.Get());
      }
      // These begin like words but are values, so ParseNumber gets to see them.
      if (token.text == "inf" || token.text == "nan") token.kind = Kind::kNumber;
      return token;
    }
    const bool sign = (c == '-' || c == '+');
    const int next = scan_.Peek(1);
    // A sign needs a digit, a point or the 'i' of "-inf" after it, and a point needs a digit;
    // otherwise the point is punctuation, as in "points.timeSamples".
    if (Digit(c) || (c == '.' && Digit(next)) ||
        (sign && (Digit(next) || next == '.' || next == 'i'))) {
      token.kind = Kind::kNumber;
      token.text += char(scan_.Get());
      // Collects loosely and leaves the verdict to ParseNumber. A sign is taken only after an
      // exponent letter, so "1e-5" is one token, while "1-5" stops after the 1.
      for (int d = scan_.Peek();
           Digit(d) || d == '.' || d == 'e' || d == 'E' || d == 'i' || d == 'n' || d == 'f' ||
           ((d == '-' || d == '+') && (token.text.back() == 'e' || token.text.back() == 'E'));
           d = scan_.Peek()) {
        token.text += char(scan_.Get());
      }
      return token;
    }
    scan_.Get();
    if (c == '"' || c == '\'') {
      token.kind = Kind::kString;
      token.text = String(c, token.line);
    } else if (c == '@') {
      token.kind = Kind::kAsset;
      token.text = Asset(token.line);
    } else if (c == '<') {
      token.kind = Kind::kPath;
      token.text = Path(token.line);
    } else if (std::strchr("()[]{}=,:;.&", c)) {
      token.kind = Kind::kPunct;
      token.text = std::string(1, char(c));
    } else {
      RefuseAt(token.line, "unexpected character '" + std::string(1, char(c)) + "'");
    }
    return token;
  }

  Scanner& scan_;
  std::optional<Token> peeked_;
};

// A number of the text, as USD's own readers take it: a double, rounded to a
// float where a float is stored.
bool ParseNumber(const char* begin, const char* end, double& value) {
  // One sign: "+-1" is no number.
  if (begin != end && *begin == '+') {
    // std::from_chars takes no leading '+', so it is dropped here.
    ++begin;
    if (begin != end && *begin == '-') return false;
  }
  const auto parsed = std::from_chars(begin, end, value);
  // The whole text has to be used up: "1.5.2" stops at the second point and is refused, and so is
  // 1e400, which is out of a double's range.
  return parsed.ec == std::errc() && parsed.ptr == end;
}

bool ParseNumber(const std::string& text, double& value) {
  return ParseNumber(text.data(), text.data() + text.size(), value);
}

// Where one time sample of a prim's points lies in the text.
struct SampleSpan {
  std::int64_t start = 0;  // its '['
  std::int64_t end = 0;    // past its ']'
  std::int64_t line = 0;
  std::int64_t points = 0;
  bool blocked = false;
};

// Value types stored as three 32-bit floats. Finish marks animated points of any other type as
// unreadable.
const char* const kFloatTriples[] = {"point3f[]", "float3[]", "vector3f[]", "normal3f[]",
                                     "color3f[]"};

// Maps a metadata key to the words of its note. Keys that share words, such as variantSets and
// variants, count once for a prim.
const std::map<std::string, const char*> kCompositionKeys = {
    {"references", "references on"},   {"payload", "payloads on"},     {"inherits", "inherits on"},
    {"specializes", "specializes on"}, {"variantSets", "variants on"}, {"variants", "variants on"},
    {"clips", "value clips on"},       {"clipSets", "value clips on"},
};

bool ListOpWord(const Token& token) {
  return token.IsWord("prepend") || token.IsWord("append") || token.IsWord("add") ||
         token.IsWord("delete") || token.IsWord("reorder") || token.IsWord("explicit");
}

class TextLayer : public Layer {
 public:
  explicit TextLayer(std::unique_ptr<ByteSource> bytes)
      : Layer(Encoding::kText, std::move(bytes)) {}

  void Parse() {
    Scanner scan(*bytes_);
    // The header is compared before a Lexer exists, because to the lexer a '#' begins a comment.
    for (const char expected : std::string(kHeader)) {
      if (scan.Get() != static_cast<unsigned char>(expected)) {
        Refuse("line 1: a text layer begins with \"#usda 1.0\"");
      }
    }
    while (scan.Peek() >= 0 && scan.Peek() != '\n') {
      // Only white space may follow on the first line, so "#usda 1.05" is refused while a carriage
      // return passes.
      if (!Space(scan.Get())) Refuse("line 1: a text layer begins with \"#usda 1.0\"");
    }
    Lexer lex(scan);
    if (lex.Peek().Is("(")) {
      lex.Next();
      // The index -1 stands for the layer itself, here and as the parent of the top prims.
      Metadata(lex, -1, true);
    }
    while (lex.Peek().kind != Kind::kEnd) Statement(lex, -1, 0);
    Finish();
  }

  bool ReadFaces(std::size_t prim, PrimFaces& faces, std::string& error) override {
    // faces_ is keyed by the prim's node, not by its place in prims_, hence the step through
    // primNode_. Prims without points have faces recorded too, but no index to ask for them by.
    const auto found = faces_.find(primNode_[prim]);
    if (found == faces_.end()) {
      faces = PrimFaces();
      return true;
    }
    // One problem stands for both lists, so a flaw in either withholds both.
    if (!found->second.problem.empty()) {
      error = "the faces of " + prims_[prim].path + " cannot be read: " + found->second.problem;
      return false;
    }
    faces = found->second.faces;
    return true;
  }

  bool ReadSample(std::size_t prim, std::size_t sample, float* xyz, std::string& error) override {
    // `sample` counts in order of time, matching PointPrim::times, and not in the order of the
    // text.
    const SampleSpan& span = spans_[prim][sample];
    // Matters where size_t is 32 bits wide: a longer span would be cut by the cast below.
    if (std::uint64_t(span.end - span.start) > SIZE_MAX) {
      error = "a sample larger than this machine's memory";
      return false;
    }
    std::vector<char> text(static_cast<std::size_t>(span.end - span.start));
    if (!bytes_->Read(span.start, text.data(), text.size())) {
      error = "the file changed while it was read";
      return false;
    }
    try {
      // Errors of layout inside the triples show up only now, since the first pass did not look
      // for them. `xyz` may then be partly filled.
      ParseTriples(text, span, xyz);
    } catch (const Malformed& malformed) {
      error = malformed.message;
      return false;
    }
    return true;
  }

 private:
  struct PrimNode {
    std::int32_t path = PathTable::kRoot;  // in pathTable_
    int parent = -1;
    bool transformed = false;
  };

  std::string Quoted(int node) const {
    // The layer itself has no node, so -1 is shown as the root path.
    return node < 0 ? "/" : pathTable_.Quoted(nodes_[std::size_t(node)].path);
  }

  // --- Statements ----------------------------------------------------------

  // Metadata in parentheses, the opening one read: the layer's, a prim's.
  void Metadata(Lexer& lex, int prim, bool layer) {
    for (;;) {
      Token token = lex.Next();
      if (token.Is(")")) return;
      if (token.Is(";") || token.kind == Kind::kString) continue;  // a doc string
      // In "prepend references = ..." the key is the second word. If no word follows, the first
      // one is kept as the key.
      if (ListOpWord(token) && lex.Peek().kind == Kind::kWord) token = lex.Next();
      if (token.kind != Kind::kWord)
        RefuseAt(token.line, "expected metadata, found " + Lexer::Shown(token));
      lex.Expect("=");
      if (layer) {
        LayerField(lex, token);
        continue;
      }
      const auto composition = kCompositionKeys.find(token.text);
      if (composition != kCompositionKeys.end()) {
        // The node's number serves as the place, so that several list edits of one kind on a prim
        // are noted once.
        notes_.Note(composition->second, std::to_string(prim), Quoted(prim));
      }
      SkipValue(lex);
      // A reference or payload may carry its layer offset.
      if (lex.Peek().Is("(")) {
        lex.Next();
        lex.SkipBalanced('(');
      }
    }
  }

  void LayerField(Lexer& lex, const Token& key) {
    std::optional<double>* number = key.text == "startTimeCode"        ? &facts_.startTimeCode
                                    : key.text == "endTimeCode"        ? &facts_.endTimeCode
                                    : key.text == "timeCodesPerSecond" ? &facts_.timeCodesPerSecond
                                    : key.text == "framesPerSecond"    ? &facts_.framesPerSecond
                                    : key.text == "metersPerUnit"      ? &facts_.metersPerUnit
                                                                       : nullptr;
    // The keys with a number share this branch; a key given twice keeps its last value.
    if (number) {
      const Token value = lex.Next();
      double parsed = 0;
      if (value.kind != Kind::kNumber || !ParseNumber(value.text, parsed)) {
        RefuseAt(value.line, key.text + " is no number");
      }
      *number = parsed;
    } else if (key.text == "upAxis") {
      facts_.upAxis = lex.ExpectKind(Kind::kString, "the up axis as a string").text;
    } else if (key.text == "subLayers") {
      lex.Expect("[");
      for (Token item = lex.Next(); !item.Is("]"); item = lex.Next()) {
        // The whole asset path is the place and its shortened form only the words, so two long
        // paths that shorten alike still count as two. Commas simply pass through the loop.
        if (item.kind == Kind::kAsset)
          notes_.Note("sublayers", item.text, "@" + Shortened(item.text) + "@");
        // A sublayer may carry an offset in parentheses, which is passed over as one value.
        if (item.Is("(")) lex.SkipBalanced('(');
        if (item.kind == Kind::kEnd) RefuseAt(item.line, "the sublayers are never closed");
      }
    } else {
      SkipValue(lex);
    }
  }

  void SkipValue(Lexer& lex) {
    const Token value = lex.Next();
    if (value.Is("[") || value.Is("(") || value.Is("{")) {
      // The token is the bracket itself, so its first character tells which closer to look for.
      lex.SkipBalanced(value.text[0]);
    } else if (value.kind == Kind::kAsset) {
      // A reference can name a prim within the asset, as in @chair.usd@</Chair>; both tokens are
      // one value.
      if (lex.Peek().kind == Kind::kPath) lex.Next();
    } else if (value.kind == Kind::kPunct || value.kind == Kind::kEnd) {
      RefuseAt(value.line, "expected a value, found " + Lexer::Shown(value));
    }
  }

  // One statement of a prim's body (or of the layer, below no prim).
  void Statement(Lexer& lex, int parent, int depth) {
    // A reference to the peeked token, which ends with the first Next, so each branch looks at it
    // before reading on.
    const Token& first = lex.Peek();
    if (first.IsWord("def") || first.IsWord("over") || first.IsWord("class")) {
      Prim(lex, parent, depth);
    } else if (first.IsWord("variantSet")) {
      lex.Next();
      lex.ExpectKind(Kind::kString, "the variant set's name");
      lex.Expect("=");
      lex.Expect("{");
      // Prims and points inside the variants are not recorded; the note is what tells of them.
      lex.SkipBalanced('{');
      notes_.Note("variants on", std::to_string(parent), Quoted(parent));
    } else if (first.IsWord("reorder")) {
      lex.Next();
      lex.ExpectKind(Kind::kWord, "what to reorder");
      lex.Expect("=");
      SkipValue(lex);
    } else if (first.kind == Kind::kWord) {
      Property(lex, parent);
    } else {
      RefuseAt(first.line, "expected a prim or a property, found " + Lexer::Shown(first));
    }
  }

  void Prim(Lexer& lex, int parent, int depth) {
    const Token specifier = lex.Next();
    // Prim and Statement call each other once per level, so this limit also bounds the depth of
    // the call stack.
    if (depth >= kMaxNesting) RefuseAt(specifier.line, "prims nest deeper than any scene's");
    std::string typeName;
    // The type is optional: in def Mesh "cloth" it is Mesh, and in def "cloth" it stays empty.
    if (lex.Peek().kind == Kind::kWord) typeName = lex.Next().text;
    const Token name = lex.ExpectKind(Kind::kString, "the prim's name");
    PrimNode node;
    node.parent = parent;
    const std::int32_t above = parent >= 0 ? nodes_[std::size_t(parent)].path : PathTable::kRoot;
    // Takes the place that the name will have in names_, so it has to run before the name is
    // appended below.
    node.path = pathTable_.Add(above, names_.size(), name.text.size(), '/');
    if (node.path < 0) {
      RefuseAt(name.line, "the path of the prim " + Shortened(name.text) + " below " +
                              Quoted(parent) + " would be longer than " +
                              std::to_string(kMaxPathText) + " bytes, longer than any scene's");
    }
    names_ += name.text;
    // The prim is known by index from here on: the recursion adds nodes, which can move the
    // vector's elements and leave a reference dangling. types_ grows in step with nodes_.
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    types_.push_back(typeName);
    if (lex.Peek().Is("(")) {
      lex.Next();
      Metadata(lex, index, false);
    }
    // Children and properties are read with this prim as their parent, so a node's parent comes
    // before it in nodes_.
    lex.Expect("{");
    for (;;) {
      const Token& next = lex.Peek();
      if (next.Is("}")) break;
      if (next.kind == Kind::kEnd)
        RefuseAt(name.line, "the prim " + Quoted(index) + " is never closed");
      Statement(lex, index, depth + 1);
    }
    lex.Next();
  }

  void Property(Lexer& lex, int prim) {
    Token token = lex.Next();
    // Qualifiers and list edits may stand before the type in a row and do not change what is
    // recorded.
    while (token.IsWord("custom") || token.IsWord("uniform") || token.IsWord("varying") ||
           token.IsWord("config") || ListOpWord(token)) {
      token = lex.Next();
    }
    if (token.kind != Kind::kWord)
      RefuseAt(token.line, "expected a property, found " + Lexer::Shown(token));
    std::string type;
    std::string name;
    // A relationship has no value type, so `type` stays empty and the word after "rel" is its
    // name.
    if (token.IsWord("rel")) {
      name = lex.ExpectKind(Kind::kWord, "the relationship's name").text;
    } else {
      type = token.text;
      if (lex.Peek().Is("[")) {
        lex.Next();
        lex.Expect("]");
        type += "[]";
      }
      name = lex.ExpectKind(Kind::kWord, "the attribute's name").text;
    }
    std::string suffix;
    if (lex.Peek().Is(".")) {
      lex.Next();
      // What follows the point is kept apart from the name: "points.timeSamples" gives the name
      // "points" and the suffix "timeSamples".
      suffix = lex.ExpectKind(Kind::kWord, "what of the property follows '.'").text;
    }
    // The presence of the property is enough; its value is not looked at. Finish carries the mark
    // down to the prims below.
    if (prim >= 0 && name == "xformOpOrder") nodes_[std::size_t(prim)].transformed = true;
    const bool points = prim >= 0 && name == "points" && !token.IsWord("rel");
    // Only plain int[] values are taken; faces with time samples are skipped like other
    // properties.
    const bool faces = prim >= 0 && suffix.empty() && type == "int[]" &&
                       (name == "faceVertexCounts" || name == "faceVertexIndices");
    if (lex.Peek().Is("=")) {
      lex.Next();
      if (faces) {
        PrimFaceText& text = faces_[prim];
        Ints(lex, name, name == "faceVertexCounts" ? text.faces.counts : text.faces.indices,
             text.problem);
      } else if (points && suffix == "timeSamples") {
        TimeSamples(lex, PointsOf(prim, type));
      } else {
        // A plain value makes an entry but reads no positions, which lets ChoosePrim say that the
        // points have no time samples.
        if (points && suffix.empty()) PointsOf(prim, type);
        SkipValue(lex);
      }
    } else if (points && suffix.empty()) {
      // A declaration without a value still counts as authoring points.
      PointsOf(prim, type);
    }
    // Metadata may follow with or without a value, so this stands outside both branches.
    if (lex.Peek().Is("(")) {
      lex.Next();
      lex.SkipBalanced('(');
    }
  }

  // The rest of a list whose token `read` was read, as SkipValue skips it.
  void SkipRestOfList(Lexer& lex, const Token& read, const std::string& name) {
    if (read.kind == Kind::kEnd) RefuseAt(read.line, "the file ends inside " + name);
    if (read.Is(")") || read.Is("}")) RefuseAt(read.line, "'" + read.text + "' closes '['");
    // A nested bracket is closed before the list goes on: for "[4, (1, 2), 3]" with '(' read, the
    // first skip ends after "2)" and the next after "3]". Callers deal with a ']' themselves, as
    // it would end the list already.
    if (read.Is("[") || read.Is("(") || read.Is("{")) lex.SkipBalanced(read.text[0]);
    lex.SkipBalanced('[');
  }

  // An int[] of a prim's faces, "[4, 4, 3]", the '=' read. A value of
  // another kind, or a list that holds what is no int, is skipped, and
  // `problem` says what it held.
  void Ints(Lexer& lex, const std::string& name, std::vector<std::int32_t>& values,
            std::string& problem) {
    // A second statement of the same list replaces the first.
    values.clear();
    if (!lex.Peek().Is("[")) {
      // Noted before SkipValue consumes the token and moves on.
      const std::int64_t line = lex.Peek().line;
      SkipValue(lex);
      if (problem.empty()) problem = "line " + std::to_string(line) + ": " + name + " is no list";
      return;
    }
    lex.Next();
    for (;;) {
      Token value = lex.Next();
      // Met at once for an empty list, and after a trailing comma.
      if (value.Is("]")) return;
      std::int32_t number = 0;
      const char* end = value.text.data() + value.text.size();
      const auto read = std::from_chars(value.text.data(), end, number);
      // All of the token must be used: "4.0" stops at the point, and 3000000000 is out of the
      // 32-bit range, so both are refused.
      if (value.kind != Kind::kNumber || read.ec != std::errc() || read.ptr != end) {
        if (problem.empty()) {
          problem = "line " + std::to_string(value.line) + ": " + name + " holds " +
                    Lexer::Shown(value) + ", no 32-bit integer";
        }
        // Values read so far are dropped, so that half a list is not taken for a whole one.
        values.clear();
        SkipRestOfList(lex, value, name);
        return;
      }
      values.push_back(number);
      const Token after = lex.Next();
      if (after.Is("]")) return;
      if (!after.Is(",")) {
        if (problem.empty()) {
          problem = "line " + std::to_string(after.line) + ": " + name + " holds " +
                    Lexer::Shown(after) + " after a value";
        }
        values.clear();
        SkipRestOfList(lex, after, name);
        return;
      }
    }
  }

  // The entry of a prim's points, made when its first statement of them is read.
  std::size_t PointsOf(int prim, const std::string& type) {
    const auto found = pointsOf_.find(prim);
    if (found != pointsOf_.end()) return found->second;
    // prims_, primPaths_, spans_ and primNode_ run in parallel, one element per entry, and must
    // grow together. The value type is that of the statement that made the entry.
    PointPrim entry;
    entry.path = Quoted(prim);
    entry.typeName = Shortened(types_[std::size_t(prim)]);
    entry.valueType = Shortened(type);
    prims_.push_back(entry);
    primPaths_.push_back(nodes_[std::size_t(prim)].path);
    spans_.emplace_back();
    primNode_.push_back(prim);
    pointsOf_[prim] = prims_.size() - 1;
    return prims_.size() - 1;
  }

  // points.timeSamples = { TIME: [(x, y, z), ...], ... }, the '=' read.
  void TimeSamples(Lexer& lex, std::size_t entry) {
    lex.Expect("{");
    // The reference stays good because nothing in this method adds to prims_.
    PointPrim& prim = prims_[entry];
    prim.animated = true;
    std::vector<std::pair<double, SampleSpan>> samples;
    for (;;) {
      const Token time = lex.Next();
      if (time.Is("}")) break;
      double value = 0;
      // Infinite and NaN time codes are refused here; a NaN among them would also break the order
      // that the sort below depends on.
      if (time.kind != Kind::kNumber || !ParseNumber(time.text, value) || !std::isfinite(value)) {
        RefuseAt(time.line, "expected a time code, found " + Lexer::Shown(time));
      }
      lex.Expect(":");
      const Token open = lex.Next();
      SampleSpan span;
      span.line = open.line;
      if (open.IsWord("None")) {
        span.blocked = true;
      } else if (open.Is("[")) {
        span.start = open.offset;
        // Only the '[' has been read and nothing is peeked, so the scanner stands right behind it.
        // Afterwards its offset lies just past the ']'.
        span.points = CountTriples(lex.Chars(), open.line, value);
        span.end = lex.Chars().Offset();
      } else {
        RefuseAt(open.line, "expected the points of time code " + Shortened(time.text) +
                                ", found " + Lexer::Shown(open));
      }
      samples.emplace_back(value, span);
      if (lex.Peek().Is(",")) lex.Next();
    }
    // The text may give the time codes in any order. Sorting brings equal ones side by side, where
    // one comparison with the previous finds them, and a stable sort keeps those in the order of
    // the text.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A second block of samples for the prim replaces the times and spans of the first.
    prim.times.clear();
    spans_[entry].clear();
    for (const auto& [time, span] : samples) {
      if (!prim.times.empty() && time == prim.times.back())
        Unreadable(prim, "time code " + FormatShortest(time) + " has two samples");
      if (span.blocked)
        Unreadable(prim, "the sample at time code " + FormatShortest(time) + " is blocked (None)");
      if (prim.times.empty()) {
        // The first sample in time sets the count. With 10: 100 points and 5: 120 points, the prim
        // has 120 and the sample at 10 is the one reported.
        prim.points = span.points;
      } else if (span.points != prim.points && !span.blocked) {
        Unreadable(prim, "the sample at time code " + FormatShortest(time) + " (line " +
                             std::to_string(span.line) + ") holds " + std::to_string(span.points) +
                             " points where the first holds " + std::to_string(prim.points) +
                             ", and a cache holds the same points in every sample");
      }
      prim.times.push_back(time);
      spans_[entry].push_back(span);
    }
  }

  static void Unreadable(PointPrim& prim, const std::string& why) {
    // The first reason stays. If the earliest sample is blocked, its count of 0 makes the later
    // ones differ, but the block is what gets reported.
    if (prim.unreadable.empty()) prim.unreadable = why;
  }

  // Counts the triples of a sample's array, its '[' read, up to its ']',
  // checking only that it holds numbers in parentheses. Most of a large
  // layer's text passes here, a window at a time.
  static std::int64_t CountTriples(Scanner& scan, std::int64_t line, double time) {
    std::int64_t triples = 0;
    // Both flags live outside the window loop, because a triple or a comment can run across the
    // end of a window.
    bool open = false;
    bool comment = false;
    for (;;) {
      const std::string_view ahead = scan.Ahead();
      if (ahead.empty())
        RefuseAt(line, "the points of time code " + FormatShortest(time) + " are never closed");
      // Line ends are counted locally and handed to Skip, which moves the scanner by many
      // characters at once.
      std::int64_t lines = 0;
      for (std::size_t i = 0; i < ahead.size(); ++i) {
        const char c = ahead[i];
        if (c == '\n') {
          ++lines;
          comment = false;
          continue;
        }
        if (comment || NumberChar(c) || c == ' ' || c == ',' || c == '\t' || c == '\r') continue;
        if (c == '(' && !open) {
          open = true;
          ++triples;
        } else if (c == ')' && open) {
          open = false;
        } else if (c == '#') {
          comment = true;
        } else if (c == ']' && !open) {
          // Steps past the ']' itself, which makes the offset read by TimeSamples the end of the
          // span.
          scan.Skip(i + 1, lines);
          return triples;
        } else {
          // Moves only up to the offending character, so that Line() names its line.
          scan.Skip(i, lines);
          RefuseAt(scan.Line(), "the points of time code " + FormatShortest(time) +
                                    " hold something other than triples of numbers");
        }
      }
      scan.Skip(ahead.size(), lines);
    }
  }

  // --- Samples ---------------------------------------------------------------

  void ParseTriples(const std::vector<char>& text, const SampleSpan& span, float* xyz) const {
    std::size_t at = 1;  // past '['
    std::int64_t line = span.line;
    // A comment is passed up to its line end, which the next turn counts and then skips as a
    // space, so the line numbers stay right.
    const auto skip = [&]() {
      while (at < text.size()) {
        if (text[at] == '\n') ++line;
        if (text[at] == '#') {
          while (at < text.size() && text[at] != '\n') ++at;
        } else if (Space(text[at])) {
          ++at;
        } else {
          return;
        }
      }
    };
    const auto expect = [&](char c) {
      skip();
      if (at >= text.size() || text[at] != c)
        RefuseAt(line, std::string("expected '") + c + "' among the points");
      ++at;
    };
    // Exactly as many numbers are read as the first pass counted, which is also the room `xyz`
    // must have.
    const std::size_t values = static_cast<std::size_t>(span.points) * 3;
    for (std::size_t i = 0; i < values; ++i) {
      if (i % 3 == 0) {
        if (i > 0) {
          skip();
          // The comma between triples is optional here, while those within a triple are required.
          if (at < text.size() && text[at] == ',') ++at;
        }
        expect('(');
      } else {
        expect(',');
      }
      skip();
      const std::size_t start = at;
      while (at < text.size() && NumberChar(text[at])) ++at;
      double value = 0;
      if (!ParseNumber(text.data() + start, text.data() + at, value)) {
        RefuseAt(line, "\"" +
                           std::string(text.data() + start, std::min<std::size_t>(at - start, 40)) +
                           "\" is no number");
      }
      xyz[i] = static_cast<float>(value);
      if (i % 3 == 2) expect(')');
    }
  }

  void Finish() {
    facts_.composition = notes_.Words();
    for (std::size_t i = 0; i < prims_.size(); ++i) {
      PointPrim& prim = prims_[i];
      // Climbs from the prim itself to the root and stops at the nearest node with transforms.
      for (int up = primNode_[i]; up >= 0; up = nodes_[std::size_t(up)].parent) {
        if (nodes_[std::size_t(up)].transformed) {
          prim.transformedAt = Quoted(up);
          break;
        }
      }
      if (prim.animated && std::find(std::begin(kFloatTriples), std::end(kFloatTriples),
                                     prim.valueType) == std::end(kFloatTriples)) {
        // Assigned directly and not through Unreadable, so an unsupported type takes the place of
        // a reason found in the samples.
        prim.unreadable = "its points are " + prim.valueType +
                          ", and pcache reads points of 32-bit float triples (point3f[])";
      }
      if (prim.points > INT32_MAX)
        Unreadable(prim, "its samples hold more points than a cache holds");
      // Empty text leaves `unreadable` as it was, so time codes that fit need no check of their
      // own. The times are already sorted, as that function requires.
      Unreadable(prim, TimeCodesBeyondFrames(prim.times));
    }
    // PathOf and IsAt of the base class follow this pointer, which is null until here. It points
    // into this object, so the layer must stay where it is.
    primPathTable_ = &pathTable_;
  }

  CompositionNotes notes_;
  // The prims' names one after another, and their paths over them.
  std::string names_;
  // Initialised from names_, which therefore has to be declared before it.
  PathTable pathTable_{names_};
  std::vector<PrimNode> nodes_;
  std::vector<std::string> types_;
  // From a node to its entry in prims_; primNode_ leads the other way.
  std::map<int, std::size_t> pointsOf_;
  std::vector<int> primNode_;
  std::vector<std::vector<SampleSpan>> spans_;
  // The faces each prim authors, and why they cannot be read, when not.
  struct PrimFaceText {
    PrimFaces faces;
    std::string problem;
  };
  std::map<int, PrimFaceText> faces_;
};

}  // namespace

std::unique_ptr<Layer> OpenTextLayer(std::unique_ptr<ByteSource> bytes, std::string& error) {
  auto layer = std::make_unique<TextLayer>(std::move(bytes));
  try {
    layer->Parse();
  } catch (const Malformed& malformed) {
    // A layer that fails halfway is dropped whole, so callers see either a finished layer or null
    // with the reason.
    error = "not a text layer pcache can read: " + malformed.message;
    return nullptr;
  }
  return layer;
}

}  // namespace pcache::usd
