#pragma once

// An asset's JSON, parsed once into what a cache is made of. The extras and
// extensions of its objects (all but an animation's frame rate) are left
// out as they are met, never held: the glTF library keeps every value of
// them in a form many times its text's size, and an asset of megabytes of
// extras would otherwise take gigabytes.

#include <nlohmann/json.hpp>
#include <string_view>

namespace pcache::gltf {

// Deeper JSON than any asset needs (extras included) is refused.
inline constexpr int kDeepestJson = 64;

// Throws Error when the text is no JSON or nests deeper than kDeepestJson.
nlohmann::json ParsePruned(std::string_view text);

}  // namespace pcache::gltf
