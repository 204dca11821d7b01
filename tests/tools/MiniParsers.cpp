/*
 * Two recursive-descent readers share one forward-only cursor over the caller's string. The JSON
 * half checks the grammar and keeps nothing but the outermost object's keys; the XML half first
 * checks the bytes as UTF-8, then builds a tree in which each element owns its children. Helpers
 * report failure by returning false or null, and their callers pass it straight up, so the first
 * failure ends the parse.
 */
#include "MiniParsers.h"

#include <cctype>
#include <cstring>

namespace pcache_test {

namespace {

// Holds a reference, not a copy, so the text must outlive the cursor. The position never passes
// the end of the text; Peek and Next give '\0' there, which only AtEnd can tell from a real zero
// byte.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Next() { return AtEnd() ? '\0' : text_[pos_++]; }
  // All or nothing: on a mismatch, or when too few characters are left, the position stays put, so
  // callers can try one alternative after another.
  bool Take(const char* word) {
    if (text_.compare(pos_, std::strlen(word), word) != 0) return false;
    pos_ += std::strlen(word);
    return true;
  }
  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  std::size_t pos() const { return pos_; }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

// JSON ---------------------------------------------------------------------

bool JsonValue(Cursor& c, std::vector<std::string>* keys);

// Escapes are checked but not decoded, and they are left out of `out`: a key written a\nb is
// stored as ab.
bool JsonString(Cursor& c, std::string* out) {
  if (c.Next() != '"') return false;
  while (true) {
    const char ch = c.Next();
    // The end of the text arrives here as '\0' too, so an unterminated string fails instead of
    // looping forever.
    if (ch == '\0' || static_cast<unsigned char>(ch) < 0x20) return false;
    if (ch == '"') return true;
    if (ch == '\\') {
      const char e = c.Next();
      if (e == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (!std::isxdigit(static_cast<unsigned char>(c.Next()))) return false;
        }
      } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
        // strchr also finds the zero that ends its list, so a text that stops right after the
        // backslash needs the separate test for '\0'.
        return false;
      }
    } else if (out) {
      *out += ch;
    }
  }
}

bool JsonNumber(Cursor& c) {
  c.Take("-");
  // A leading zero stands alone: of 012 only the 0 is taken, and the caller then fails on the 1
  // where it expects a comma, a bracket or the end.
  if (c.Take("0")) {
  } else if (std::isdigit(static_cast<unsigned char>(c.Peek()))) {
    while (std::isdigit(static_cast<unsigned char>(c.Peek()))) c.Next();
  } else {
    return false;
  }
  if (c.Take(".")) {
    if (!std::isdigit(static_cast<unsigned char>(c.Peek()))) return false;
    while (std::isdigit(static_cast<unsigned char>(c.Peek()))) c.Next();
  }
  if (c.Peek() == 'e' || c.Peek() == 'E') {
    c.Next();
    if (c.Peek() == '+' || c.Peek() == '-') c.Next();
    if (!std::isdigit(static_cast<unsigned char>(c.Peek()))) return false;
    while (std::isdigit(static_cast<unsigned char>(c.Peek()))) c.Next();
  }
  return true;
}

bool JsonValue(Cursor& c, std::vector<std::string>* keys) {
  c.SkipSpace();
  const char ch = c.Peek();
  if (ch == '{') {
    c.Next();
    c.SkipSpace();
    if (c.Take("}")) return true;
    do {
      c.SkipSpace();
      std::string key;
      if (!JsonString(c, &key)) return false;
      if (keys) keys->push_back(key);
      c.SkipSpace();
      // Nested values get null for `keys`, so {"a": {"b": 1}} yields only a.
      if (!c.Take(":") || !JsonValue(c, nullptr)) return false;
      c.SkipSpace();
    } while (c.Take(","));
    return c.Take("}");
  }
  if (ch == '[') {
    c.Next();
    c.SkipSpace();
    if (c.Take("]")) return true;
    do {
      // A comma must be followed by a value: in [1,] the closing bracket falls through to
      // JsonNumber, which rejects it.
      if (!JsonValue(c, nullptr)) return false;
      c.SkipSpace();
    } while (c.Take(","));
    return c.Take("]");
  }
  if (ch == '"') return JsonString(c, nullptr);
  if (c.Take("true") || c.Take("false") || c.Take("null")) return true;
  return JsonNumber(c);
}

// XML ----------------------------------------------------------------------

bool IsNameChar(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == ':' ||
         ch == '.';
}

std::string XmlName(Cursor& c) {
  std::string name;
  while (IsNameChar(c.Peek())) name += c.Next();
  return name;
}

// Character data or an attribute value up to `stop`; entities must be valid.
bool XmlText(Cursor& c, char stop, std::string* out) {
  // Stops in front of `stop` without taking it, and returns true at the end of the text as well;
  // the caller's next Take or AtEnd tells the two apart.
  while (!c.AtEnd() && c.Peek() != stop) {
    const char ch = c.Next();
    if (ch == '<' && stop == '"') return false;
    if (ch == '&') {
      std::string entity;
      while (!c.AtEnd() && c.Peek() != ';' && entity.size() < 10) entity += c.Next();
      // The search for the semicolon gives up after 10 characters. A known entity adds nothing to
      // `out`, so a&amp;b gives ab.
      if (!c.Take(";")) return false;
      const bool known = entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" ||
                         entity == "apos" || (entity.size() > 1 && entity[0] == '#');
      if (!known) return false;
    } else if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t' && ch != '\r') {
      return false;
    } else if (out) {
      *out += ch;
    }
  }
  return true;
}

// Reads one element and, by recursion, everything inside it. On failure `error` comes from the
// innermost call, and the partly built tree is freed on the way out. The root has depth 0, so at
// most 201 levels nest.
std::unique_ptr<XmlElement> XmlElementAt(Cursor& c, std::string& error, int depth) {
  if (depth > 200 || !c.Take("<")) {
    error = "expected an element at byte " + std::to_string(c.pos());
    return nullptr;
  }
  auto element = std::make_unique<XmlElement>();
  element->name = XmlName(c);
  // Comments, CDATA sections and a DOCTYPE are refused here, because the ! after the < is no name
  // character.
  if (element->name.empty()) {
    error = "element without a name at byte " + std::to_string(c.pos());
    return nullptr;
  }
  while (true) {
    c.SkipSpace();
    if (c.Take("/>")) return element;
    if (c.Take(">")) break;
    const std::string attribute = XmlName(c);
    std::string value;
    if (attribute.empty() || !c.Take("=\"") || !XmlText(c, '"', &value) || !c.Take("\"")) {
      error = "bad attribute in <" + element->name + "> at byte " + std::to_string(c.pos());
      return nullptr;
    }
    // emplace keeps the first value and reports false when the name is already there.
    if (!element->attributes.emplace(attribute, value).second) {
      error = "attribute " + attribute + " twice in <" + element->name + ">";
      return nullptr;
    }
  }
  while (true) {
    // Each pass appends to the same string, so the text before and after a child is joined: x, a
    // child, then y gives xy.
    if (!XmlText(c, '<', &element->text)) {
      error = "bad text in <" + element->name + "> at byte " + std::to_string(c.pos());
      return nullptr;
    }
    // Must be tried before a child is read: XmlElementAt would take the < of the closing tag and
    // fail for want of a name.
    if (c.Take("</")) {
      if (XmlName(c) != element->name || !c.Take(">")) {
        error = "</" + element->name + "> does not close at byte " + std::to_string(c.pos());
        return nullptr;
      }
      return element;
    }
    if (c.AtEnd()) {
      error = "<" + element->name + "> is never closed";
      return nullptr;
    }
    auto child = XmlElementAt(c, error, depth + 1);
    if (!child) return nullptr;
    element->children.push_back(std::move(child));
  }
}

// Adds each match before its own descendants, which gives document order, and searches inside
// matches too. The pointers are borrowed from the tree and last only as long as it does.
void Collect(const XmlElement& element, const std::string& tag,
             std::vector<const XmlElement*>& found) {
  for (const auto& child : element.children) {
    if (child->name == tag) found.push_back(child.get());
    Collect(*child, tag, found);
  }
}

}  // namespace

std::optional<std::vector<std::string>> JsonObjectKeys(const std::string& text) {
  Cursor c(text);
  c.SkipSpace();
  // JsonValue would also accept an array, a string or a number, so the outermost type is settled
  // first.
  if (c.Peek() != '{') return std::nullopt;
  std::vector<std::string> keys;
  if (!JsonValue(c, &keys)) return std::nullopt;
  c.SkipSpace();
  if (!c.AtEnd()) return std::nullopt;
  return keys;
}

std::vector<const XmlElement*> XmlElement::FindAll(const std::string& tag) const {
  std::vector<const XmlElement*> found;
  Collect(*this, tag, found);
  return found;
}

std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string& error) {
  // The document says UTF-8: every byte must belong to a well-formed sequence.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: 0xC3 means 2, so 0xC3 0xA9 passes. Stray
    // continuation bytes and the leads 0xC0, 0xC1 and 0xF5 upwards get 0, which fails and also
    // keeps the loop from standing still.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {
      error = "not UTF-8 at byte " + std::to_string(i);
      return nullptr;
    }
    i += length;
  }
  Cursor c(text);
  // The declaration is skipped unread. If it never closes, the cursor runs to the end and
  // XmlElementAt reports the missing element.
  if (c.Take("<?xml")) {
    while (!c.AtEnd() && !c.Take("?>")) c.Next();
  }
  c.SkipSpace();
  auto root = XmlElementAt(c, error, 0);
  if (!root) return nullptr;
  c.SkipSpace();
  if (!c.AtEnd()) {
    error = "content after the root element";
    return nullptr;
  }
  return root;
}

}  // namespace pcache_test
