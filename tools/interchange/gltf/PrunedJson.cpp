#include "PrunedJson.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GltfError.h"

namespace pcache::gltf {

namespace {

using Json = nlohmann::json;

// What of an asset's top level a cache is made of; the rest (materials,
// textures, samplers, cameras, and names glTF does not know) is not given to
// the library.
bool Kept(const std::string& key) {
  for (const char* kept :
       {"asset", "scene", "scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers",
        "animations", "skins", "images", "extensionsUsed", "extensionsRequired"}) {
    if (key == kept) return true;
  }
  return false;
}

// What the library takes to hold an element of a top-level list (its
// structures' sizes, rounded up), and how much of that an asset may ask for.
std::uint64_t LibrarySize(const std::string& list) {
  return list == "accessors" ? 448 : list == "nodes" ? 512 : 384;
}
constexpr std::uint64_t kLibraryBytesPerByte = 64;
constexpr std::uint64_t kLibraryBytesAnyway = std::uint64_t(64) << 20;

// Builds the document as the library's own parser does, but for the values
// it is told to leave out, which it skips whole.
class PruningBuilder {
 public:
  PruningBuilder(Json& root, std::uint64_t libraryBudget)
      : root_(root), libraryBudget_(libraryBudget) {}

  bool null() { return Add(nullptr); }
  bool boolean(bool value) { return Add(value); }
  bool number_integer(Json::number_integer_t value) { return Add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return Add(value); }
  bool string(std::string& value) { return Add(std::move(value)); }
  bool binary(Json::binary_t& value) { return Add(std::move(value)); }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& name) {
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& Failure() const { return error_; }
  // Whether it stopped of its own accord, rather than at a parse error.
  bool Stopped() const { return stopped_; }

 private:
  struct Level {
    Json* value;       // null: a value left out, with all it holds
    std::string name;  // its key in the object that holds it, "[]" in a list
  };

  // Whether the value about to be added, at key_ of the innermost level, is
  // one a cache needs.
  bool Wanted() const {
    if (levels_.empty()) return true;
    const Level& in = levels_.back();
    if (!in.value) return false;
    if (!in.value->is_object()) return true;
    if (levels_.size() == 1) return Kept(key_);
    // An animation's extras: only its frame rate, which pcache writes there.
    const bool animationExtras =
        levels_.size() == 4 && levels_[1].name == "animations" && levels_[3].name == "extras";
    if (animationExtras) return key_ == "framesPerSecond";
    if (key_ != "extras" && key_ != "extensions") return true;
    return levels_.size() == 3 && levels_[1].name == "animations" && key_ == "extras";
  }

  Json* Place(Json&& value) {
    if (levels_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& in = *levels_.back().value;
    if (in.is_array()) {
      in.push_back(std::move(value));
      return &in.back();
    }
    Json& slot = in[key_];
    slot = std::move(value);
    return &slot;
  }

  template <typename Value>
  bool Add(Value&& value) {
    if (!Wanted()) return true;
    if (!Afford()) return false;
    Place(Json(std::forward<Value>(value)));
    return true;
  }

  // Each element of a top-level list becomes one of the library's objects,
  // far larger than its text can be ("{}" makes a node of 456 bytes): their
  // sum is held to the budget before the library is given them.
  bool Afford() {
    if (levels_.size() != 2 || !levels_.back().value || !levels_.back().value->is_array()) {
      return true;
    }
    const std::string& list = levels_.back().name;
    libraryBytes_ += LibrarySize(list);
    if (libraryBytes_ <= libraryBudget_) return true;
    error_ = "its " + std::to_string(levels_.back().value->size() + 1) + " " + list +
             " and more would take the glTF library more than " +
             std::to_string(libraryBudget_ >> 20) +
             " MiB to hold (with the lists before them), far more than an asset of this size "
             "needs";
    stopped_ = true;
    return false;
  }

  bool Open(Json&& container) {
    if (int(levels_.size()) >= kDeepestJson) {
      error_ = "its JSON nests deeper than " + std::to_string(kDeepestJson) +
               " levels, which no asset needs";
      stopped_ = true;
      return false;
    }
    const bool inList =
        !levels_.empty() && levels_.back().value && levels_.back().value->is_array();
    std::string name = inList ? "[]" : key_;
    const bool wanted = Wanted();
    if (wanted && !Afford()) return false;
    Json* placed = wanted ? Place(std::move(container)) : nullptr;
    levels_.push_back({placed, std::move(name)});
    return true;
  }

  bool Close() {
    levels_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Level> levels_;
  std::string key_;
  std::uint64_t libraryBudget_;
  std::uint64_t libraryBytes_ = 0;
  std::string error_;
  bool stopped_ = false;
};

}  // namespace

Json ParsePruned(std::string_view text) {
  Json root;
  PruningBuilder builder(root, kLibraryBytesPerByte * text.size() + kLibraryBytesAnyway);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& error) {
    throw Error(std::string("its JSON cannot be read: ") + error.what());
  }
  if (parsed) return root;
  if (builder.Stopped()) throw Error(builder.Failure());
  std::string what = builder.Failure();
  // "[json.exception.parse_error.101] parse error at line 1, ..."
  if (const std::size_t end = what.find("] ");
      what.rfind("[json.", 0) == 0 && end != std::string::npos) {
    what.erase(0, end + 2);
  }
  throw Error("its JSON cannot be read: " + what);
}

}  // namespace pcache::gltf
