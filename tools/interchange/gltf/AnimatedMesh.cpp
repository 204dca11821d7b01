#include "AnimatedMesh.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "Accessors.h"
#include "CacheFile.h"
#include "GlbContainer.h"
#include "GltfError.h"
#include "InputCheck.h"
#include "QuotedName.h"
#include "Utf8FileSystemPath.h"

namespace pcache::gltf {

namespace {

// The glTF library measures what it parses in 32 bits.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

// Reports failure through error and its result rather than by throwing, since it also serves a
// callback of the glTF library. An empty file succeeds with no bytes.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  CacheFile file;
  if (!file.OpenForReading(path.c_str())) {
    error = CacheFile::ErrorText(file.LastError());
    return false;
  }
  const std::int64_t size = file.RegularFileSize();
  if (size < 0) {
    error = "not a regular file";
    return false;
  }
  if (std::uint64_t(size) > kLargestFile) {
    error = "larger than the 4 GiB a glTF file can be";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  // A short read counts as failure; otherwise the tail of bytes would keep the zeros that resize
  // put there.
  if (size > 0 && file.ReadAt(0, bytes.data(), size) != size) {
    error = "the file could not be read";
    return false;
  }
  return true;
}

// The files a .gltf keeps its buffers in: only in its own folder or below,
// by a relative name that does not climb out of it, and, once every link is
// followed, still there: a link in the folder may lead anywhere (archives
// carry links), and what it leads to outside is not the asset's.
struct BufferFiles {
  std::string folder;  // as the asset was named; empty: no file may be read
  std::filesystem::path realFolder;
  std::vector<std::string> read;
  std::string error;

  bool NameAllowed(const std::string& path) const {
    if (folder.empty()) return false;
    const char last = folder.back();
    // As the glTF library joins the folder and the name.
    const std::string prefix = last == '/' || last == '\\' ? folder : folder + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string name = path.substr(prefix.size());
    if (name.empty() || name.front() == '/' || name.front() == '\\' ||
        name.find(':') != std::string::npos) {
      return false;
    }
    for (std::size_t start = 0; start <= name.size();) {
      std::size_t end = name.find_first_of("/\\", start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0) return false;
      start = end + 1;
    }
    return true;
  }

  // The file a name leads to, when it is a regular file in the asset's
  // real folder or below; otherwise nothing, and `outside` tells whether it
  // exists elsewhere.
  std::optional<std::filesystem::path> RealFile(const std::string& path, bool& outside) const {
    outside = false;
    std::error_code failed;
    const std::filesystem::path real = RealPath(path, failed);
    if (failed || realFolder.empty() || !std::filesystem::is_regular_file(real, failed)) {
      return std::nullopt;
    }
    const std::vector<std::filesystem::path> file = Parts(real);
    const std::vector<std::filesystem::path> within = Parts(realFolder);
    if (file.size() <= within.size() || !std::equal(within.begin(), within.end(), file.begin())) {
      outside = true;
      return std::nullopt;
    }
    return real;
  }

  // The path a UTF-8 name really leads to. The std::filesystem of mingw
  // makes the extended "\\?\" form a long name takes into a name on the
  // current drive ("\\?\C:\a" made absolute is "Z:\?\C:\a"), so its
  // canonical() never finds such a file. That form is absolute and
  // normalised already, and on Windows that canonical() resolves no link
  // either, so once it exists it is the real path.
  static std::filesystem::path RealPath(const std::string& utf8, std::error_code& failed) {
    const std::filesystem::path path = utf8_paths::FileSystemPath(utf8);
#ifdef _WIN32
    if (path.native().rfind(L"\\\\?\\", 0) == 0) {
      if (std::filesystem::exists(path, failed)) return path;
      if (!failed) failed = std::make_error_code(std::errc::no_such_file_or_directory);
      return {};
    }
#endif
    return std::filesystem::canonical(path, failed);
  }

  // A real path's elements, without the extended form's prefix that Windows
  // gives a long name and not a short one, and without an empty last one.
  static std::vector<std::filesystem::path> Parts(const std::filesystem::path& real) {
    std::filesystem::path plain = real;
#ifdef _WIN32
    const std::wstring& text = real.native();
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      plain = std::filesystem::path(L"\\\\" + text.substr(8));
    } else if (text.rfind(L"\\\\?\\", 0) == 0) {
      plain = std::filesystem::path(text.substr(4));
    }
#endif
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : plain) {
      if (!part.empty()) parts.push_back(part);
    }
    return parts;
  }

  void Refuse(const std::string& path, const std::string& why) {
    if (error.empty()) error = ShownPath(path) + ": " + why;
  }
};

constexpr const char* kOutside = "it lies outside the asset's folder, where no buffer is read";

bool FileExists(const std::string& path, void* user) {
  BufferFiles& files = *static_cast<BufferFiles*>(user);
  if (!files.NameAllowed(path)) {
    if (!files.folder.empty()) files.Refuse(path, kOutside);
    return false;
  }
  bool outside = false;
  if (files.RealFile(path, outside)) return true;
  if (outside) files.Refuse(path, kOutside);
  return false;
}

// The path is handed back unchanged, with no expansion of variables or a home directory, so the
// name Allows tests is the name that gets opened.
std::string ExpandFilePath(const std::string& path, void*) {
  return path;
}

bool ReadBufferFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                    void* user) {
  BufferFiles& files = *static_cast<BufferFiles*>(user);
  bool outside = true;
  const auto real = files.NameAllowed(path) ? files.RealFile(path, outside) : std::nullopt;
  std::string error = outside ? kOutside : "it is no file";
  // The file the checks found, not the name again, which a link swapped
  // meanwhile could lead elsewhere.
  if (!real || !ReadWhole(real->u8string(), *out, error)) {
    files.Refuse(path, error);
    if (err) *err += files.error;
    return false;
  }
  files.read.push_back(path);
  return true;
}

// The library's callback table has an entry for writing; this one refuses every request.
bool WriteNoFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// Images are neither decoded nor kept: a cache has no use for them.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
  return true;
}

// The library's messages, one per line, as one sentence.
std::string Sentence(const std::string& lines) {
  std::string out;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    if (end > start) out += (out.empty() ? "" : "; ") + lines.substr(start, end - start);
    start = end + 1;
  }
  // The library's words may quote the asset's own names.
  return out.empty() ? "no reason given" : ShownPath(out);
}

// What the glTF library is given: the asset's JSON as CheckBeforeParsing
// leaves it, and a .glb's binary chunk after it in a container of its own.
struct LibraryInput {
  std::string bytes;
  bool binary = false;
};

LibraryInput Prepare(const unsigned char* data, std::size_t size, const BufferFiles& files) {
  if (size > kLargestFile) throw Error("larger than the 4 GiB a glTF file can be");
  EmbeddedData embedded;
  embedded.filesAllowed = !files.folder.empty();
  std::string_view json(reinterpret_cast<const char*>(data), size);
  GlbParts parts;
  if (StartsAsGlb(data, size)) {
    parts = SplitGlb(data, size);
    embedded.binary = true;
    embedded.hasBin = parts.bin != nullptr;
    embedded.binSize = parts.binSize;
    json = parts.json;
  }
  LibraryInput input;
  input.binary = embedded.binary;
  input.bytes = CheckBeforeParsing(json, embedded);
  if (input.binary) {
    std::string container = GlbBeforeBinary(input.bytes, parts.binSize);
    container.reserve(container.size() + parts.binSize + GlbPadding(parts.binSize));
    container.append(reinterpret_cast<const char*>(parts.bin), parts.binSize);
    container.append(GlbPadding(parts.binSize), '\0');
    input.bytes = std::move(container);
  }
  return input;
}

tinygltf::Model Load(const LibraryInput& input, BufferFiles& files) {
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadBufferFile, &WriteNoFile, &files});
  loader.SetImageLoader(&IgnoreImage, nullptr);
  tinygltf::Model model;
  std::string error, warning;
  bool loaded = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.bytes.data());
  const auto size = static_cast<unsigned int>(input.bytes.size());
  try {
    loaded = input.binary
                 ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes, size, files.folder)
                 : loader.LoadASCIIFromString(&model, &error, &warning, input.bytes.data(), size,
                                              files.folder);
  } catch (const std::bad_alloc&) {
    throw Error("it is too large to read into memory");
  } catch (const std::exception& exception) {
    throw Error(std::string("the glTF library cannot read it: ") + exception.what());
  }
  if (!files.error.empty()) throw Error("a buffer cannot be read: " + files.error);
  if (!loaded) throw Error("the glTF library cannot read it: " + Sentence(error));
  return model;
}

std::string Quoted(const std::string& name) {
  return QuotedName(name);
}

// The node must refer to an existing mesh, which Choose ensures for its candidates. A node "Face"
// with a mesh "Head" gives "Face" (mesh "Head"); a nameless node 3 with a nameless mesh gives node
// 3.
std::string NodeLabel(const tinygltf::Model& model, int index) {
  const tinygltf::Node& node = model.nodes[std::size_t(index)];
  std::string label = node.name.empty() ? "node " + std::to_string(index) : Quoted(node.name);
  const std::string& mesh = model.meshes[std::size_t(node.mesh)].name;
  if (!mesh.empty() && mesh != node.name) label += " (mesh " + Quoted(mesh) + ")";
  return label;
}

std::string AnimationLabel(const tinygltf::Model& model, int index) {
  const std::string& name = model.animations[std::size_t(index)].name;
  return name.empty() ? "animation " + std::to_string(index) : Quoted(name);
}

// Matches the node's name, its mesh's name or its index in decimal. One text can therefore match
// several nodes, which Choose reports as ambiguous. The node's mesh must exist here too.
bool NodeIs(const tinygltf::Model& model, int index, const std::string& wanted) {
  const tinygltf::Node& node = model.nodes[std::size_t(index)];
  return node.name == wanted || model.meshes[std::size_t(node.mesh)].name == wanted ||
         std::to_string(index) == wanted;
}

bool AnimationIs(const tinygltf::Model& model, int index, const std::string& wanted) {
  return model.animations[std::size_t(index)].name == wanted || std::to_string(index) == wanted;
}

// Picks the most helpful explanation when no usable weights channel was found. Skinning is tested
// first because the joints of a skeleton are moved by node animations too, so the next message
// would also apply but say less.
std::string WhyNoMorphAnimation(const tinygltf::Model& model) {
  bool morphs = false;
  for (const tinygltf::Mesh& mesh : model.meshes) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      morphs = morphs || !primitive.targets.empty();
    }
  }
  const bool skinned = std::any_of(model.nodes.begin(), model.nodes.end(),
                                   [](const tinygltf::Node& node) { return node.skin >= 0; });
  if (!model.animations.empty() && skinned) {
    return "it is animated by skinning (joints of a skeleton move its meshes), not by the weights "
           "of morph targets, and a point cache takes positions from morph targets alone: bake "
           "the deformation into shape keys (morph targets) before exporting";
  }
  if (!model.animations.empty()) {
    return "its animations move nodes (translation, rotation, scale), not the weights of morph "
           "targets, which is what a point cache reads";
  }
  if (morphs) return "its meshes have morph targets, but no animation moves their weights";
  return "it holds no animation";
}

// Indices into the model, with -1 for unset; channel counts within its animation, not across the
// model.
struct Chosen {
  int animation = -1;
  int channel = -1;
  int node = -1;
};

// The first few, and how many more: a message stays a line.
template <typename Label>
std::string ListOf(const std::set<int>& indices, Label label) {
  constexpr std::size_t kListed = 8;
  std::string list;
  std::size_t listed = 0;
  for (const int index : indices) {
    if (listed++ == kListed)
      return list + " and " + std::to_string(indices.size() - kListed) + " more";
    list += (list.empty() ? "" : ", ") + label(index);
  }
  return list;
}

// Collects every usable weights channel first and filters afterwards, so that the error messages
// can list what could have been chosen.
Chosen Choose(const tinygltf::Model& model, const MeshChoice& choice) {
  std::vector<Chosen> animated;
  for (std::size_t a = 0; a < model.animations.size(); ++a) {
    const tinygltf::Animation& animation = model.animations[a];
    for (std::size_t c = 0; c < animation.channels.size(); ++c) {
      const tinygltf::AnimationChannel& channel = animation.channels[c];
      const int node = channel.target_node;
      // Channels that cannot be used are passed over rather than refused, so one bad channel does
      // not spoil an asset with a good one. The index tests here are what lets NodeLabel, NodeIs
      // and BuildAnimation index the model without tests of their own.
      if (channel.target_path != "weights" || node < 0 || std::size_t(node) >= model.nodes.size()) {
        continue;
      }
      const int mesh = model.nodes[std::size_t(node)].mesh;
      if (mesh < 0 || std::size_t(mesh) >= model.meshes.size() || channel.sampler < 0 ||
          std::size_t(channel.sampler) >= animation.samplers.size()) {
        continue;
      }
      animated.push_back({int(a), int(c), node});
    }
  }
  if (animated.empty()) throw Error(WhyNoMorphAnimation(model));

  const auto nodeLabel = [&model](int node) { return NodeLabel(model, node); };
  const auto animationLabel = [&model](int animation) { return AnimationLabel(model, animation); };
  std::vector<Chosen> kept;
  std::set<int> allNodes, allAnimations;
  for (const Chosen& candidate : animated) {
    allNodes.insert(candidate.node);
    allAnimations.insert(candidate.animation);
    if (choice.mesh && !NodeIs(model, candidate.node, *choice.mesh)) continue;
    if (choice.animation && !AnimationIs(model, candidate.animation, *choice.animation)) continue;
    kept.push_back(candidate);
  }
  // With candidates present, nothing kept means that a filter was given. If the mesh filter
  // matches some candidate, or is absent, the animation filter must be the cause, so
  // choice.animation is set where it is dereferenced below.
  if (kept.empty()) {
    if (choice.mesh && std::none_of(animated.begin(), animated.end(), [&](const Chosen& c) {
          return NodeIs(model, c.node, *choice.mesh);
        })) {
      throw Error("no mesh animated by morph weights is named " + Quoted(*choice.mesh) +
                  "; the animated ones: " + ListOf(allNodes, nodeLabel));
    }
    throw Error("no animation named " + Quoted(*choice.animation) +
                " moves the morph weights of that mesh; the animations that move morph weights: " +
                ListOf(allAnimations, animationLabel));
  }
  std::set<int> nodes, animations;
  for (const Chosen& candidate : kept) nodes.insert(candidate.node);
  // Nodes are settled before animations, so the message about several animations can speak of a
  // single mesh.
  if (nodes.size() > 1) {
    throw Error("several meshes are animated by morph weights: " + ListOf(nodes, nodeLabel) +
                "; choose one with --gltf-mesh NAME");
  }
  for (const Chosen& candidate : kept) animations.insert(candidate.animation);
  if (animations.size() > 1) {
    throw Error(NodeLabel(model, kept.front().node) + " is animated by several animations: " +
                ListOf(animations, animationLabel) + "; choose one with --gltf-animation NAME");
  }
  // What is left shares one node and one animation; should that animation have two weights
  // channels for the node, the first is taken.
  return kept.front();
}

// Counts the bytes actually loaded, not the sizes that accessors claim, which makes it fit to
// bound allocations.
std::size_t BufferBytes(const tinygltf::Model& model) {
  std::size_t bytes = 0;
  for (const tinygltf::Buffer& buffer : model.buffers) bytes += buffer.data.size();
  return bytes;
}

// The vertices of a mesh pcache wrote: its first vertices are the cache's
// points, in order, and the copies made where faces meet with other texture
// coordinates or normals follow them, each naming its point in this attribute
// (low and high 16 bits). Returns the number of points, or the vertex count
// when the attribute says anything else.
std::size_t PointsOfVertices(const Accessor& points, std::size_t vertices) {
  std::size_t largest = 0;
  std::vector<std::size_t> point(vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
    // The pair (3, 1) names point 3 + 65536 = 65539. Get returns the plain 16 bit values, since
    // the accessor was checked with integerValues.
    point[v] = std::size_t(points.Get(v, 0)) + (std::size_t(points.Get(v, 1)) << 16);
    largest = std::max(largest, point[v]);
  }
  // Five vertices naming points 0, 1, 2, 1, 0 give a count of 3: the first three name themselves
  // and the other two are copies. With 0, 2, 1 the second vertex does not name itself, so all
  // vertices are kept as points.
  const std::size_t count = largest + 1;
  if (count > vertices) return vertices;
  for (std::size_t v = 0; v < vertices; ++v) {
    if (v < count ? point[v] != v : point[v] >= count) return vertices;
  }
  return count;
}

}  // namespace

// There is no default case, so a compiler can warn when a new enumerator lacks a name.
const char* BetweenName(Between between) {
  switch (between) {
    case Between::kStep:
      return "STEP";
    case Between::kLinear:
      return "LINEAR";
    case Between::kCubicSpline:
      return "CUBICSPLINE";
  }
  return "";
}

struct AnimatedMesh::State {
  tinygltf::Model model;
  std::vector<std::string> files;
  std::string description;
  std::string nodeLabel, animationLabel;
  std::vector<std::string> notes;

  // The offsets of one accessor, and the targets that name it: targets that
  // share an accessor are added once, by the sum of their weights, so that
  // the work of a sample is bounded by the accessors' bytes, not by how
  // many targets name them. Targets that leave out POSITION are in none.
  struct Moved {
    Accessor offsets;
    std::vector<std::size_t> targets;
  };
  struct Part {
    Accessor base;
    std::vector<Moved> moved;
    std::size_t points = 0;  // its first vertices, the rest being copies
  };
  std::vector<Part> parts;
  // Counts every vertex of the parts, copies included, and sizes sum; points counts what is
  // written out.
  std::size_t vertices = 0;
  int points = 0;
  int targets = 0;

  // One flat run of scalars, key after key: one value per target, or three with a cubic spline.
  // WeightsAtKey knows the layout.
  Accessor weights;
  std::vector<double> times;
  Between between = Between::kLinear;
  std::optional<double> framesPerSecond;

  // Scratch space that the const evaluation methods overwrite; nothing in it carries over to the
  // next call.
  mutable std::vector<double> sum;     // 3 * vertices
  mutable std::vector<double> weight;  // one per target

  void Build(const MeshChoice& choice);
  void BuildParts(int node);
  void BuildAnimation(const Chosen& chosen);
  void WeightsAtKey(int key, std::vector<double>& out) const;
  void Show(float* xyz) const;
};

void AnimatedMesh::State::Build(const MeshChoice& choice) {
  if (!model.extensionsRequired.empty()) {
    std::string names;
    for (const std::string& name : model.extensionsRequired) {
      names += (names.empty() ? "" : ", ") + name;
    }
    throw Error("it requires the extension(s) " + names + ", which pcache does not read");
  }
  const Chosen chosen = Choose(model, choice);
  const tinygltf::Node& node = model.nodes[std::size_t(chosen.node)];
  nodeLabel = NodeLabel(model, chosen.node);
  animationLabel = AnimationLabel(model, chosen.animation);
  description = nodeLabel + ", " + animationLabel;
  if (node.skin >= 0) {
    throw Error(
        NodeLabel(model, chosen.node) +
        " is skinned as well as morphed, and a point cache takes positions from morph "
        "targets alone: bake the skinning into shape keys (morph targets) before exporting");
  }
  BuildParts(chosen.node);
  BuildAnimation(chosen);
  sum.resize(vertices * 3);
  weight.resize(std::size_t(targets));
}

void AnimatedMesh::State::BuildParts(int nodeIndex) {
  const tinygltf::Node& node = model.nodes[std::size_t(nodeIndex)];
  const tinygltf::Mesh& mesh = model.meshes[std::size_t(node.mesh)];
  const std::string meshName = NodeLabel(model, nodeIndex);
  if (mesh.primitives.empty()) throw Error(meshName + " has no primitives");
  const std::size_t targetCount = mesh.primitives.front().targets.size();
  if (targetCount == 0)
    throw Error("the weights of " + meshName + " are animated, but it has no morph targets");
  if (targetCount > std::size_t(INT_MAX)) throw Error(meshName + " has too many morph targets");
  targets = int(targetCount);
  // What the asset's buffers hold, which bounds what its accessors may name.
  const std::size_t held = BufferBytes(model);
  std::set<int> seen;
  std::map<int, Accessor> checked;  // the targets' accessors, each checked once
  std::uint64_t targetElements = 0;
  std::size_t total = 0;
  std::vector<std::size_t> partPrimitives;
  for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
    const tinygltf::Primitive& primitive = mesh.primitives[p];
    const std::string name = "primitive " + std::to_string(p) + " of " + meshName;
    if (primitive.targets.size() != targetCount) {
      throw Error(name + " has " + std::to_string(primitive.targets.size()) +
                  " morph targets, and primitive 0 has " + std::to_string(targetCount) +
                  ": one weight cannot move them all");
    }
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) throw Error(name + " has no positions");
    // Primitives that share their vertices (other faces on the same points)
    // give the cache those points once.
    if (!seen.insert(position->second).second) continue;
    Part part;
    part.base = Accessor::Check(model, position->second,
                                {TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, true},
                                "the positions of " + name);
    const std::size_t count = part.base.Count();
    vertices += count;
    // Accessors may share their bytes; their sum must not ask for more
    // memory than the asset holds.
    if (vertices > held / 12) {
      throw Error(meshName + "'s primitives name " + std::to_string(vertices) +
                  " vertices or more, more than its buffers hold");
    }
    part.points = count;
    const auto pointOf = primitive.attributes.find("_POINT");
    if (mesh.primitives.size() == 1 && pointOf != primitive.attributes.end()) {
      AccessorNeeds needs{TINYGLTF_TYPE_VEC2, {TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, true, true};
      const Accessor map = Accessor::Check(model, pointOf->second, needs, "the points of " + name);
      if (map.Count() == count) part.points = PointsOfVertices(map, count);
    }
    total += part.points;
    if (total > std::size_t(INT_MAX / 3))
      throw Error(meshName + " has more points than a cache holds");
    parts.push_back(std::move(part));
    partPrimitives.push_back(p);
  }
  points = int(total);
  // The targets once every part's vertices are known to lie in the asset.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    const std::size_t p = partPrimitives[i];
    const tinygltf::Primitive& primitive = mesh.primitives[p];
    const std::string name = "primitive " + std::to_string(p) + " of " + meshName;
    const std::size_t count = part.base.Count();
    std::map<int, std::size_t> movedOf;  // accessor: its place in part.moved
    for (std::size_t t = 0; t < targetCount; ++t) {
      const auto moves = primitive.targets[t].find("POSITION");
      if (moves == primitive.targets[t].end()) continue;
      const auto [at, added] = movedOf.emplace(moves->second, part.moved.size());
      if (added) {
        const std::string role = "morph target " + std::to_string(t) + " of " + name;
        auto known = checked.find(moves->second);
        if (known == checked.end()) {
          const Accessor offsets =
              Accessor::Check(model, moves->second,
                              {TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, false}, role);
          known = checked.emplace(moves->second, offsets).first;
        }
        if (known->second.Count() != count) {
          throw Error(role + " moves " + std::to_string(known->second.Count()) +
                      " vertices, and the primitive has " + std::to_string(count));
        }
        part.moved.push_back({known->second, {}});
        // Accessors of other numbers may still share their bytes: what all
        // of them read must lie in the bytes the asset holds.
        targetElements += known->second.ElementsRead();
        if (targetElements > held / 12) {
          throw Error(meshName + "'s morph targets name " + std::to_string(targetElements) +
                      " offsets or more (through accessors that share their bytes), more than "
                      "its buffers of " +
                      std::to_string(held) + " bytes hold");
        }
      }
      part.moved[at->second].targets.push_back(t);
    }
  }
}

void AnimatedMesh::State::BuildAnimation(const Chosen& chosen) {
  const tinygltf::Animation& animation = model.animations[std::size_t(chosen.animation)];
  const tinygltf::AnimationChannel& channel = animation.channels[std::size_t(chosen.channel)];
  const tinygltf::AnimationSampler& sampler = animation.samplers[std::size_t(channel.sampler)];
  const std::string name = AnimationLabel(model, chosen.animation);
  if (sampler.interpolation == "LINEAR" || sampler.interpolation.empty()) {
    between = Between::kLinear;
  } else if (sampler.interpolation == "STEP") {
    between = Between::kStep;
  } else if (sampler.interpolation == "CUBICSPLINE") {
    between = Between::kCubicSpline;
  } else {
    throw Error(name + " interpolates its weights by " + Quoted(sampler.interpolation) +
                ", which glTF does not know");
  }
  const Accessor input = Accessor::Check(
      model, sampler.input, {TINYGLTF_TYPE_SCALAR, {TINYGLTF_COMPONENT_TYPE_FLOAT}, true},
      "the keyframe times of " + name);
  if (input.Count() > std::size_t(INT_MAX)) throw Error(name + " has too many keyframes");
  times.resize(input.Count());
  input.CopyTo(times.data());
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (!std::isfinite(times[k]) || (k > 0 && !(times[k] > times[k - 1]))) {
      throw Error("the keyframe times of " + name + " do not rise: key " + std::to_string(k) +
                  " lies at " + std::to_string(times[k]) + " s" +
                  (k > 0 ? ", after " + std::to_string(times[k - 1]) + " s" : std::string()));
    }
  }
  weights = Accessor::Check(model, sampler.output,
                            {TINYGLTF_TYPE_SCALAR,
                             {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                             false},
                            "the weights of " + name);
  const std::uint64_t perKey = std::uint64_t(targets) * (between == Between::kCubicSpline ? 3 : 1);
  if (weights.Count() % perKey != 0 || weights.Count() / perKey != times.size()) {
    throw Error("the weights of " + name + " are " + std::to_string(weights.Count()) +
                " values, and " + std::to_string(times.size()) + " keyframes of " +
                std::to_string(targets) + " morph targets need " +
                (between == Between::kCubicSpline ? "three times " : "") +
                std::to_string(std::uint64_t(times.size()) * std::uint64_t(targets)));
  }
  // Stored weights take a byte each at least; an accessor that stores none
  // (zeros but where its sparse part says) must not make every sample read
  // more weights than the asset could hold.
  if (weights.Count() > BufferBytes(model)) {
    throw Error("the weights of " + name + " are " + std::to_string(weights.Count()) + " values (" +
                std::to_string(times.size()) + " keyframes of " + std::to_string(targets) +
                " morph targets), more than its buffers of " + std::to_string(BufferBytes(model)) +
                " bytes could hold");
  }
  const tinygltf::Value& extras = animation.extras;
  if (extras.IsObject() && extras.Has("framesPerSecond") &&
      extras.Get("framesPerSecond").IsNumber()) {
    const double rate = extras.Get("framesPerSecond").GetNumberAsDouble();
    if (std::isfinite(rate) && rate > 0) framesPerSecond = rate;
  }
  for (const tinygltf::AnimationChannel& other : animation.channels) {
    if (other.target_node == chosen.node && other.target_path != "weights") {
      const std::string& path = other.target_path;
      const bool known = path == "translation" || path == "rotation" || path == "scale";
      notes.push_back(NodeLabel(model, chosen.node) + " also moves (its " +
                      (known ? path : QuotedName(path)) +
                      " is animated); the cache holds its mesh's points in the mesh's own space, "
                      "without that movement");
      break;
    }
  }
}

// The key must lie within times, and out must have room for one weight per target; neither is
// tested.
void AnimatedMesh::State::WeightsAtKey(int key, std::vector<double>& out) const {
  const std::size_t n = std::size_t(targets);
  // A cubic spline keeps an in-tangent, the value and an out-tangent per key.
  const std::size_t first =
      between == Between::kCubicSpline ? (3 * std::size_t(key) + 1) * n : std::size_t(key) * n;
  for (std::size_t t = 0; t < n; ++t) out[t] = weights.Get(first + t, 0);
}

void AnimatedMesh::State::Show(float* xyz) const {
  std::size_t at = 0, out = 0;
  for (const Part& part : parts) {
    double* sumOfPart = sum.data() + at;
    part.base.CopyTo(sumOfPart);
    for (const Moved& moved : part.moved) {
      double sumOfWeights = 0;
      for (const std::size_t t : moved.targets) sumOfWeights += weight[t];
      if (sumOfWeights != 0) moved.offsets.AddScaled(sumOfWeights, sumOfPart);
    }
    for (std::size_t i = 0; i < part.points * 3; ++i) xyz[out++] = static_cast<float>(sumOfPart[i]);
    at += part.base.Count() * 3;
  }
}

// Starting with an empty State lets the plain getters work before anything is opened.
AnimatedMesh::AnimatedMesh() : state_(std::make_unique<State>()) {}
// Defined here because destroying the State needs its full definition, which this source file
// holds.
AnimatedMesh::~AnimatedMesh() = default;

void AnimatedMesh::Open(const std::string& path, const MeshChoice& choice) {
  std::vector<unsigned char> bytes;
  std::string error;
  if (!ReadWhole(path, bytes, error)) throw Error(error);
  BufferFiles files;
  const std::string folder = std::filesystem::u8path(path).parent_path().u8string();
  files.folder = folder.empty() ? "." : folder;
  std::error_code realError;
  files.realFolder = BufferFiles::RealPath(files.folder, realError);
  files.read.push_back(path);
  auto state = std::make_unique<State>();
  LibraryInput input = Prepare(bytes.data(), bytes.size(), files);
  bytes = {};
  state->model = Load(input, files);
  input = {};
  state->files = files.read;
  state->Build(choice);
  state_ = std::move(state);
}

void AnimatedMesh::OpenBytes(const unsigned char* data, std::size_t size,
                             const MeshChoice& choice) {
  BufferFiles none;
  auto state = std::make_unique<State>();
  state->model = Load(Prepare(data, size, none), none);
  state->Build(choice);
  state_ = std::move(state);
}

int AnimatedMesh::Points() const {
  return state_->points;
}
int AnimatedMesh::Targets() const {
  return state_->targets;
}
const std::vector<double>& AnimatedMesh::KeyTimes() const {
  return state_->times;
}
Between AnimatedMesh::Interpolation() const {
  return state_->between;
}
std::optional<double> AnimatedMesh::NamedFramesPerSecond() const {
  return state_->framesPerSecond;
}
const std::string& AnimatedMesh::Description() const {
  return state_->description;
}
const std::string& AnimatedMesh::NodeWords() const {
  return state_->nodeLabel;
}
const std::string& AnimatedMesh::AnimationWords() const {
  return state_->animationLabel;
}
const std::vector<std::string>& AnimatedMesh::Notes() const {
  return state_->notes;
}
const std::vector<std::string>& AnimatedMesh::Files() const {
  return state_->files;
}

// The key must be from 0 to one below the number of key times, and xyz must hold three floats per
// point; neither is tested.
void AnimatedMesh::AtKey(int key, float* xyz) const {
  state_->WeightsAtKey(key, state_->weight);
  state_->Show(xyz);
}

// Holds the first and last key outside the animated range and interpolates the weights, not the
// positions, inside it.
void AnimatedMesh::AtTime(double seconds, float* xyz) const {
  const State& s = *state_;
  const std::vector<double>& times = s.times;
  // The negated form also catches a time that is not a number, which then shows key 0. A single
  // key always ends here, as no time lies strictly between it and itself. Past this test, both key
  // and key + 1 exist.
  if (!(seconds > times.front()) || !(seconds < times.back())) {
    AtKey(seconds > times.front() ? int(times.size()) - 1 : 0, xyz);
    return;
  }
  // The search finds the first key later than seconds, and the one before it is wanted. With keys
  // at 0, 0.5 and 1, the time 0.5 finds index 2 and so gives key 1.
  const int key = int(std::upper_bound(times.begin(), times.end(), seconds) - times.begin()) - 1;
  s.WeightsAtKey(key, s.weight);
  // STEP keeps the weights of the earlier key until the next is reached.
  if (s.between != Between::kStep) {
    std::vector<double> next(s.weight.size());
    s.WeightsAtKey(key + 1, next);
    const double span = times[std::size_t(key) + 1] - times[std::size_t(key)];
    const double f = (seconds - times[std::size_t(key)]) / span;
    const std::size_t n = std::size_t(s.targets);
    for (std::size_t t = 0; t < n; ++t) {
      if (s.between == Between::kLinear) {
        // From 0.2 to 0.6 at f = 0.25 this gives 0.2 + 0.25 * 0.4 = 0.3.
        s.weight[t] += f * (next[t] - s.weight[t]);
        continue;
      }
      // Hermite between the two values, with the out-tangent of this key and
      // the in-tangent of the next, both per second.
      const double outTangent = s.weights.Get((3 * std::size_t(key) + 2) * n + t, 0);
      const double inTangent = s.weights.Get((3 * std::size_t(key) + 3) * n + t, 0);
      const double f2 = f * f, f3 = f2 * f;
      // Multiplying by span turns the tangents from per second into per interval, which is what f
      // measures. At f = 0 this leaves the weight of this key and at f = 1 it would reach that of
      // the next; halfway, the values count 0.5 each and the tangents 0.125 and -0.125 times span.
      s.weight[t] = (2 * f3 - 3 * f2 + 1) * s.weight[t] + (f3 - 2 * f2 + f) * span * outTangent +
                    (-2 * f3 + 3 * f2) * next[t] + (f3 - f2) * span * inTangent;
    }
  }
  s.Show(xyz);
}

}  // namespace pcache::gltf
