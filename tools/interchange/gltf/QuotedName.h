#pragma once

// A name that an asset gives (a node's, a mesh's, a buffer file's), as a
// message shows it: whatever the asset holds, a message stays one line of
// bounded length. Control characters and bytes that are no UTF-8 are escaped
// (\x1B), and a name longer than its bound is cut there, with its whole
// length said.

#include <cstddef>
#include <string>

namespace pcache::gltf {

// In quotes, at most 64 characters of it (quotes and backslashes escaped).
std::string QuotedName(const std::string& name);
// A path that holds such a name, as it is, at most 256 characters of it.
std::string ShownPath(const std::string& path);

}  // namespace pcache::gltf
