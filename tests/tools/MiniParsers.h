#pragma once

// Strict little parsers for what the tool prints, so the tests need no
// interpreter: a JSON validator and an XML reader that keeps the tree.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pcache_test {

// The keys of a JSON text that is one object, in order; none when the text
// is not well-formed JSON (trailing whitespace allowed).
std::optional<std::vector<std::string>> JsonObjectKeys(const std::string& text);

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<XmlElement>> children;
  // The character data between its tags, entities left out.
  std::string text;

  // Every descendant (not this element) with the given tag name.
  std::vector<const XmlElement*> FindAll(const std::string& tag) const;
};

// The root element of a well-formed XML document; none, with `error` set,
// when the document is not well-formed.
std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string& error);

}  // namespace pcache_test
