/*
 * Keeps paths as links from child to parent, and makes, shortens or compares their text by walking
 * those links up to the root. Set works out a path's text size and depth from its parent's, so
 * parents must be set before their children. Text and Is use the stored size to work from the last
 * byte backwards. The element bytes are read from the caller's string each time, so those already
 * used must not change.
 */
#include "PathTable.h"

#include <algorithm>
#include <limits>

namespace pcache::usd {

namespace {

// The deepest path a table holds; the readers refuse far shallower ones.
constexpr int kDeepest = std::numeric_limits<std::uint16_t>::max();

}  // namespace

std::string Shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[cut] is the first byte left out. For "aé" with limit 2 it is the second byte of "é", so
  // the cut moves back to 1.
  std::size_t cut = limit;
  // Back to the start of a character, so that no UTF-8 sequence is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes)";
}

bool PathTable::Set(std::size_t index, std::int32_t parent, std::size_t begin, std::size_t length,
                    char separator) {
  const std::size_t above = parent == kRoot ? 0 : nodes_[std::size_t(parent)].textSize;
  const int depth = parent == kRoot ? 1 : nodes_[std::size_t(parent)].depth + 1;
  const std::size_t size = above + (separator != 0 ? 1 : 0) + length;
  // The length is tested by itself too, since a huge one could wrap the sum. Past this line the
  // narrowing casts lose nothing, and a refused path leaves its node as it was.
  if (length > kMaxPathText || size > kMaxPathText || depth > kDeepest) return false;
  Node& node = nodes_[index];
  node.parent = parent;
  node.begin = begin;
  node.length = static_cast<std::uint32_t>(length);
  node.textSize = static_cast<std::uint32_t>(size);
  node.depth = static_cast<std::uint16_t>(depth);
  node.separator = separator;
  return true;
}

std::int32_t PathTable::Add(std::int32_t parent, std::size_t begin, std::size_t length,
                            char separator) {
  // Indices are 32-bit and signed, as parents are.
  if (nodes_.size() >= std::size_t(std::numeric_limits<std::int32_t>::max())) return -1;
  nodes_.emplace_back();
  if (!Set(nodes_.size() - 1, parent, begin, length, separator)) {
    nodes_.pop_back();
    return -1;
  }
  return static_cast<std::int32_t>(nodes_.size() - 1);
}

std::string_view PathTable::Element(std::int32_t index) const {
  const Node& node = nodes_[std::size_t(index)];
  return std::string_view(elements_).substr(node.begin, node.length);
}

std::size_t PathTable::TextSize(std::int32_t index) const {
  // The root stores size 0, so that its children's sizes do not count its "/" twice, but its own
  // text is one byte.
  return index == kRoot ? 1 : std::max<std::size_t>(nodes_[std::size_t(index)].textSize, 1);
}

int PathTable::Depth(std::int32_t index) const {
  return index == kRoot ? 0 : nodes_[std::size_t(index)].depth;
}

std::string PathTable::Text(std::int32_t index) const {
  if (index == kRoot || nodes_[std::size_t(index)].textSize == 0) return "/";
  std::string text(TextSize(index), '\0');
  std::size_t end = text.size();
  // "/World/cloth" has 12 bytes: "cloth" goes to 7, its '/' to 6, "World" to 1, its '/' to 0. A
  // root held as a node adds nothing.
  for (std::int32_t at = index; at != kRoot; at = nodes_[std::size_t(at)].parent) {
    const Node& node = nodes_[std::size_t(at)];
    end -= node.length;
    elements_.copy(&text[end], node.length, node.begin);
    if (node.separator != 0) text[--end] = node.separator;
  }
  return text;
}

std::string PathTable::Quoted(std::int32_t index) const {
  if (TextSize(index) <= kQuotedText) return Text(index);
  // The last elements that fit, the last always, shortened when it alone
  // is long.
  std::string tail;
  std::int32_t at = index;
  while (at != kRoot && nodes_[std::size_t(at)].textSize > 0) {
    const Node& node = nodes_[std::size_t(at)];
    std::string element = Shortened(Element(at), kQuotedText / 4);
    if (node.separator != 0) element.insert(element.begin(), node.separator);
    // The test for an empty tail lets the last element in whatever its size.
    if (!tail.empty() && element.size() + tail.size() > kQuotedText / 2) break;
    tail.insert(0, element);
    at = node.parent;
  }
  // The walk reached the root, so no element was dropped and no "/…" is needed.
  if (at == kRoot || nodes_[std::size_t(at)].textSize == 0) return tail;
  return "/…" + tail + " (a path " + std::to_string(Depth(index)) + " deep)";
}

bool PathTable::Is(std::int32_t index, std::string_view text) const {
  // Equal sizes keep `end` from falling below zero in the loop.
  if (TextSize(index) != text.size()) return false;
  if (index == kRoot || nodes_[std::size_t(index)].textSize == 0) return text == "/";
  std::size_t end = text.size();
  for (std::int32_t at = index; at != kRoot; at = nodes_[std::size_t(at)].parent) {
    const Node& node = nodes_[std::size_t(at)];
    end -= node.length;
    if (text.compare(end, node.length, elements_, node.begin, node.length) != 0) return false;
    if (node.separator != 0 && text[--end] != node.separator) return false;
  }
  return end == 0;
}

}  // namespace pcache::usd
