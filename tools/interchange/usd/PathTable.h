#pragma once

// The paths of a layer, each held as its last element under its parent's
// path: a path that nests deep in long names costs what its own element
// costs, and its whole text is made only when it is asked for. A message
// names a long path by its last elements and its depth, so that what it
// quotes stays short however long the path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcache::usd {

// No scene's path comes near this; a layer with a longer one is refused
// before any path's text is made.
constexpr std::size_t kMaxPathText = 1 << 16;

// What a message quotes of a path, a name or a type, at most about this.
constexpr std::size_t kQuotedText = 160;

// `text`, or when it is longer than `limit` bytes its first bytes (whole
// characters) and its length: "mesh_aaaa… (70000 bytes)".
std::string Shortened(std::string_view text, std::size_t limit = kQuotedText / 2);

class PathTable {
 public:
  static constexpr std::int32_t kRoot = -1;

  // The elements are bytes of `elements`, which the caller keeps (and may
  // append to) while the table is used.
  explicit PathTable(const std::string& elements) : elements_(elements) {}

  void Resize(std::size_t count) { nodes_.resize(count); }
  std::size_t Size() const { return nodes_.size(); }

  // Sets path `index` to the element of `length` bytes at `begin` under
  // `parent` (kRoot for the root's own children), joined by '/' for a prim,
  // '.' for a property, or nothing for a variant selection. The parent is
  // set already. False when the path's text would pass kMaxPathText.
  bool Set(std::size_t index, std::int32_t parent, std::size_t begin, std::size_t length,
           char separator);
  // Sets path `index` to the root itself, "/", as a crate file holds it.
  void SetRoot(std::size_t index) { nodes_[index] = Node(); }
  // The same as Set, appended; its index, or -1 when its text would pass the limit.
  std::int32_t Add(std::int32_t parent, std::size_t begin, std::size_t length, char separator);

  // "/World/cloth"; "/" for kRoot.
  std::string Text(std::int32_t index) const;
  // The text when it is short, else "/…/cloth/points (a path 500 deep)".
  std::string Quoted(std::int32_t index) const;
  // Whether path `index` is `text`, found without making its text.
  bool Is(std::int32_t index, std::string_view text) const;

  std::size_t TextSize(std::int32_t index) const;
  int Depth(std::int32_t index) const;
  std::int32_t Parent(std::int32_t index) const { return nodes_[std::size_t(index)].parent; }
  std::string_view Element(std::int32_t index) const;

 private:
  struct Node {
    std::int32_t parent = kRoot;
    std::uint32_t length = 0;
    std::size_t begin = 0;
    std::uint32_t textSize = 0;  // of the whole path; 0 for the root
    std::uint16_t depth = 0;
    char separator = 0;
  };

  const std::string& elements_;
  std::vector<Node> nodes_;
};

}  // namespace pcache::usd
