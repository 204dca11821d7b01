/*
 * Checks an asset's JSON in stages, each relying on the one before: the nesting is measured on the
 * raw text, then the text is parsed, then the buffers are checked, then the images against the
 * sizes the buffers declared. The parsed tree is dropped at the end, since the caller learns only
 * whether an Error was thrown. The parser's own exceptions are turned into Error as well.
 */
#include "InputCheck.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "GltfError.h"

namespace pcache::gltf {

namespace {

using Json = nlohmann::json;

// Counts open brackets without building anything, so that deep nesting is refused before Parse
// makes a tree of it. Brackets inside strings do not count. A stray closing bracket can take the
// depth below zero; that text is no JSON, and Parse refuses it.
void CheckDepth(std::string_view json) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The 64th level passes and the 65th throws.
      if (++depth > kDeepestJson) {
        throw Error("its JSON nests deeper than " + std::to_string(kDeepestJson) +
                    " levels, which no asset needs");
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

Json Parse(std::string_view json) {
  try {
    return Json::parse(json.begin(), json.end());
  } catch (const Json::exception& error) {
    std::string what = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, ..."
    if (const std::size_t end = what.find("] ");
        what.rfind("[json.", 0) == 0 && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    throw Error("its JSON cannot be read: " + what);
  }
}

// False for a missing key and for a negative, fractional or non-numeric value; 12.0 counts as
// fractional, since the parser stores it as floating point. `value` is then left as it was, which
// lets callers preset a default.
bool Unsigned(const Json& object, const char* key, std::uint64_t& value) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return false;
  value = found->get<std::uint64_t>();
  return true;
}

// Null means that the key is absent, which callers accept; a value of another type throws. The
// pointer looks into `root` and lives as long as it does.
const Json* ArrayOf(const Json& root, const char* key) {
  const auto found = root.find(key);
  if (found == root.end()) return nullptr;
  if (!found->is_array()) throw Error(std::string("its \"") + key + "\" is not a list");
  return &*found;
}

// Each buffer's declared size, checked against what can back it.
std::vector<std::uint64_t> CheckBuffers(const Json& root, const EmbeddedData& embedded) {
  // One entry per buffer, in order: each turn of the loop either throws or pushes a size, so
  // CheckImages can use a buffer's index in the JSON directly.
  std::vector<std::uint64_t> sizes;
  const Json* buffers = ArrayOf(root, "buffers");
  if (!buffers) return sizes;
  std::set<std::string> files;
  for (std::size_t i = 0; i < buffers->size(); ++i) {
    const Json& buffer = (*buffers)[i];
    const std::string name = "buffer " + std::to_string(i);
    std::uint64_t length = 0;
    if (!buffer.is_object() || !Unsigned(buffer, "byteLength", length)) {
      throw Error(name + " has no byteLength");
    }
    const auto uri = buffer.find("uri");
    if (uri == buffer.end()) {
      // Only the first buffer of a .glb is its binary chunk.
      if (!embedded.binary || i != 0 || !embedded.hasBin) {
        throw Error(name + " names no file" +
                    (embedded.binary ? std::string(" and is not the binary chunk of the .glb")
                                     : std::string("")));
      }
      if (length > embedded.binSize) {
        throw Error(name + " gives itself " + std::to_string(length) +
                    " bytes, more than the binary chunk's " + std::to_string(embedded.binSize));
      }
    } else if (!uri->is_string()) {
      throw Error(name + "'s uri is not a string");
    } else if (uri->get_ref<const std::string&>().rfind("data:", 0) == 0) {
      // Base64 takes four letters for three bytes.
      if (length > uri->get_ref<const std::string&>().size()) {
        throw Error(name + " gives itself " + std::to_string(length) +
                    " bytes, more than its embedded data can hold");
      }
    } else {
      const std::string& file = uri->get_ref<const std::string&>();
      if (!embedded.filesAllowed) {
        throw Error(name + " lies in the file \"" + file +
                    "\", which is read only beside an asset opened from a file");
      }
      // insert reports false for a name already in the set, which is how a second buffer on the
      // same file is noticed.
      if (!files.insert(file).second) throw Error("two buffers name the file \"" + file + "\"");
    }
    sizes.push_back(length);
  }
  return sizes;
}

// An image's bytes in a buffer view must lie inside its buffer.
void CheckImages(const Json& root, const std::vector<std::uint64_t>& bufferSizes) {
  const Json* images = ArrayOf(root, "images");
  if (!images) return;
  const Json* views = ArrayOf(root, "bufferViews");
  for (std::size_t i = 0; i < images->size(); ++i) {
    const Json& image = (*images)[i];
    // Images that do not use a buffer view have no bytes to check here. Views that no image names
    // are not looked at.
    if (!image.is_object() || image.find("bufferView") == image.end()) continue;
    const std::string name = "image " + std::to_string(i);
    // The zero in `offset` is also the value used when a view has no byteOffset.
    std::uint64_t view = 0, buffer = 0, offset = 0, length = 0;
    // The order matters: `views` is null when the asset has no such list, and must be tested
    // before its size is asked for.
    if (!Unsigned(image, "bufferView", view) || !views || view >= views->size()) {
      throw Error(name + " names a buffer view that does not exist");
    }
    const Json& bufferView = (*views)[static_cast<std::size_t>(view)];
    if (!bufferView.is_object() || !Unsigned(bufferView, "buffer", buffer) ||
        buffer >= bufferSizes.size() || !Unsigned(bufferView, "byteLength", length)) {
      throw Error(name + "'s buffer view " + std::to_string(view) + " names no buffer");
    }
    if (bufferView.find("byteOffset") != bufferView.end() &&
        !Unsigned(bufferView, "byteOffset", offset)) {
      throw Error("buffer view " + std::to_string(view) + " has a bad byteOffset");
    }
    const std::uint64_t size = bufferSizes[static_cast<std::size_t>(buffer)];
    // Written as a subtraction because offset + length could wrap around in 64 bits and look
    // small. With a buffer of 100 bytes and an offset of 60, a length of 40 passes and 41 throws.
    if (offset > size || length > size - offset) {
      throw Error(name + "'s buffer view " + std::to_string(view) +
                  " reaches past the end of its buffer");
    }
  }
}

}  // namespace

void CheckBeforeParsing(std::string_view json, const EmbeddedData& embedded) {
  CheckDepth(json);
  const Json root = Parse(json);
  if (!root.is_object()) throw Error("its JSON is not an object, as a glTF asset's is");
  // CheckBuffers is evaluated first, as the argument, so the buffers are checked even when the
  // asset has no images.
  CheckImages(root, CheckBuffers(root, embedded));
}

}  // namespace pcache::gltf
