/*
 * Prunes and parses an asset's JSON, tests the resulting tree against the bytes that can back it,
 * and returns that tree as text. The form of placement numbers is tested first, so a malformed
 * offset is reported by its owner and key. Buffers come next, giving one declared size per buffer,
 * and those sizes then bound the views that images name. The first failed test throws Error, so no
 * text comes back for a refused asset.
 */
#include "InputCheck.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "GltfError.h"
#include "PrunedJson.h"
#include "QuotedName.h"

namespace pcache::gltf {

namespace {

using Json = nlohmann::json;

// Returns false and leaves `value` as it was when the key is absent or its number is not stored as
// unsigned: 16 passes, while -4 and 16.0 do not. Callers therefore set their own default
// beforehand.
bool Unsigned(const Json& object, const char* key, std::uint64_t& value) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return false;
  value = found->get<std::uint64_t>();
  return true;
}

// A missing list gives null, which callers treat as nothing to check, while a list of the wrong
// type throws. The pointer reaches into `root` and is good only while that tree lives unchanged.
const Json* ArrayOf(const Json& root, const char* key) {
  const auto found = root.find(key);
  if (found == root.end()) return nullptr;
  if (!found->is_array()) throw Error(std::string("its \"") + key + "\" is not a list");
  return &*found;
}

// Each buffer's declared size, checked against what can back it.
std::vector<std::uint64_t> CheckBuffers(const Json& root, const EmbeddedData& embedded) {
  // Every turn of the loop either pushes one size or throws, so sizes[i] belongs to buffer i.
  // CheckImages relies on this when it indexes by a view's buffer number.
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
      // A declared length below the chunk's is accepted, since a chunk is padded to four bytes: a
      // 10-byte buffer in a 12-byte chunk passes, 13 bytes do not.
      if (length > embedded.binSize) {
        throw Error(name + " gives itself " + std::to_string(length) +
                    " bytes, more than the binary chunk's " + std::to_string(embedded.binSize));
      }
    } else if (!uri->is_string()) {
      throw Error(name + "'s uri is not a string");
    } else if (uri->get_ref<const std::string&>().rfind("data:", 0) == 0) {
      // Base64 takes four letters for three bytes.
      if (length > uri->get_ref<const std::string&>().size()) {
        // The bound is the length of the whole URI, prefix included, so nothing has to be decoded
        // here. It is generous: a 100-character URI may declare up to 100 bytes, though its base64
        // holds fewer than 75.
        throw Error(name + " gives itself " + std::to_string(length) +
                    " bytes, more than its embedded data can hold");
      }
    } else {
      const std::string& file = uri->get_ref<const std::string&>();
      if (!embedded.filesAllowed) {
        throw Error(name + " lies in the file " + QuotedName(file) +
                    ", which is read only beside an asset opened from a file");
      }
      if (!files.insert(file).second) throw Error("two buffers name the file " + QuotedName(file));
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
    // An image without a buffer view has no range in a buffer to test.
    if (!image.is_object() || image.find("bufferView") == image.end()) continue;
    const std::string name = "image " + std::to_string(i);
    std::uint64_t view = 0, buffer = 0, offset = 0, length = 0;
    // The order of these tests matters: `view` is filled before it is compared, and `views` is
    // known to be non-null before its size is asked for.
    if (!Unsigned(image, "bufferView", view) || !views || view >= views->size()) {
      throw Error(name + " names a buffer view that does not exist");
    }
    const Json& bufferView = (*views)[static_cast<std::size_t>(view)];
    // Past this test `buffer` is a valid index into bufferSizes, which the lookup of `size` below
    // needs.
    if (!bufferView.is_object() || !Unsigned(bufferView, "buffer", buffer) ||
        buffer >= bufferSizes.size() || !Unsigned(bufferView, "byteLength", length)) {
      throw Error(name + "'s buffer view " + std::to_string(view) + " names no buffer");
    }
    // An absent byteOffset leaves `offset` at 0, glTF's default; one that is present must be
    // readable.
    if (bufferView.find("byteOffset") != bufferView.end() &&
        !Unsigned(bufferView, "byteOffset", offset)) {
      throw Error("buffer view " + std::to_string(view) + " has a bad byteOffset");
    }
    const std::uint64_t size = bufferSizes[static_cast<std::size_t>(buffer)];
    // Comparing with size - offset avoids the sum offset + length, which could wrap in 64 bits.
    // The first test keeps the subtraction from going below zero. With size 100 and offset 90, a
    // length of 10 passes and 20 throws.
    if (offset > size || length > size - offset) {
      throw Error(name + "'s buffer view " + std::to_string(view) +
                  " reaches past the end of its buffer");
    }
  }
}

// A number that says where bytes lie, when it is given at all, must be a
// whole number of 0 or more: the library reads any other as 0 (or as no
// view), which would read other bytes than the asset names.
void CheckPlace(const Json& object, const char* key, const std::string& owner) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_number_unsigned()) return;
  // The message quotes a bad number as it reads in JSON, such as -4 or 1.5; a value of another
  // type is only called "not a number".
  const std::string value = found->is_number() ? found->dump() : std::string("not a number");
  throw Error(owner + "'s " + key + " is " + value +
              ", where a whole number of 0 or more is needed");
}

// Tests only the form of the numbers, not whether they lie in range. Absent lists and entries that
// are not objects are passed over.
void CheckPlacements(const Json& root) {
  if (const Json* views = ArrayOf(root, "bufferViews")) {
    for (std::size_t i = 0; i < views->size(); ++i) {
      const Json& view = (*views)[i];
      if (!view.is_object()) continue;
      const std::string name = "buffer view " + std::to_string(i);
      for (const char* key : {"buffer", "byteOffset", "byteLength", "byteStride"}) {
        CheckPlace(view, key, name);
      }
    }
  }
  const Json* accessors = ArrayOf(root, "accessors");
  if (!accessors) return;
  for (std::size_t i = 0; i < accessors->size(); ++i) {
    const Json& accessor = (*accessors)[i];
    if (!accessor.is_object()) continue;
    const std::string name = "accessor " + std::to_string(i);
    for (const char* key : {"bufferView", "byteOffset", "count"}) CheckPlace(accessor, key, name);
    // A sparse accessor places its indices and its values separately, each with its own view and
    // offset, so both are tested one level further down.
    const auto sparse = accessor.find("sparse");
    if (sparse == accessor.end() || !sparse->is_object()) continue;
    CheckPlace(*sparse, "count", name + "'s sparse part");
    for (const char* part : {"indices", "values"}) {
      const auto at = sparse->find(part);
      if (at == sparse->end() || !at->is_object()) continue;
      for (const char* key : {"bufferView", "byteOffset"}) {
        CheckPlace(*at, key, name + "'s sparse " + part);
      }
    }
  }
}

}  // namespace

std::string CheckBeforeParsing(std::string_view json, const EmbeddedData& embedded) {
  const Json root = ParsePruned(json);
  if (!root.is_object()) throw Error("its JSON is not an object, as a glTF asset's is");
  CheckPlacements(root);
  // CheckBuffers runs first, as its result is the argument.
  CheckImages(root, CheckBuffers(root, embedded));
  // Writing out the checked tree, not the input, gives the library the very values tested above,
  // even where the input repeated a key. The replace handler substitutes bytes that are not valid
  // UTF-8, where the default would throw an exception other than Error.
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pcache::gltf
