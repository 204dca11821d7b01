/*
 * Turns a surface and a run of point samples into a glTF 2.0 asset in which each sample is one
 * morph target, shown at full weight at its own keyframe. The constructor fixes the place of every
 * block in one binary buffer and works out the keyframe times. Add then takes the samples in
 * order, writes each one's offsets from the rest positions into that buffer and keeps their
 * bounds. Write refuses to run until all samples have arrived, has Json describe the blocks, and
 * saves either one .glb or a .gltf with its .bin. Constructor, Fill, Add and Json share the
 * offsets in layout_, so a change to a block's size or order must be made in all of them.
 */
#include "AssetWriter.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FileReplacement.h"
#include "GlbContainer.h"
#include "GltfError.h"
#include "MorphNormals.h"
#include "NumberText.h"

namespace pcache::gltf {

namespace {

// Rounds up to a multiple of four, so 6 becomes 8 while 0 and 8 stay. Blocks placed with it start
// on the four-byte boundaries that glTF asks of float and 32-bit index data.
std::uint64_t Aligned(std::uint64_t size) {
  return (size + 3) / 4 * 4;
}

// An offset that the rest plus it gives `value` back bit for bit (the sign
// of a zero too), where one exists next to the rounded difference; added as
// a reader adds them: in double, then rounded to float32 (which is what a
// float32 sum gives as well).
float OffsetTo(float rest, float value) {
  // Compares bytes because == would take -0 and +0 for the same value.
  const auto gives = [rest, value](float candidate) {
    const float sum = static_cast<float>(double(rest) + double(candidate));
    return std::memcmp(&sum, &value, sizeof sum) == 0;
  };
  const float offset = static_cast<float>(double(value) - double(rest));
  if (gives(offset)) return offset;
  const float infinity = std::numeric_limits<float>::infinity();
  // The negated offset serves zeros: with rest and value both -0 the difference is +0, and -0 plus
  // +0 gives +0, while -0 plus -0 gives the -0 wanted. The two neighbours serve differences that
  // rounded the wrong way.
  for (const float candidate :
       {-offset, std::nextafter(offset, infinity), std::nextafter(offset, -infinity)}) {
    if (gives(candidate)) return candidate;
  }
  // No candidate fits when the rest is far larger than the value. From rest 100000000 to 0.1 the
  // offset rounds to -100000000 and the sum is 0, and neighbouring floats there lie 8 apart, so
  // the nearest offset has to do.
  return offset;
}

// Percent-encodes every byte of a file name that a URI may not hold as it is.
std::string UriOf(const std::string& name) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri;
  for (const char c : name) {
    // As a signed char, a byte above 127 would be negative and its shift would index kHex out of
    // range. The two UTF-8 bytes C3 A9 become "%C3%A9", and a space becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

// Appends a view of the asset's single buffer, number 0, which Json adds to the text only at the
// end. Returns the view's index for AddAccessor. A target of 0 marks data that is not for vertices
// or indices, such as animation data.
int AddView(tinygltf::Model& model, std::uint64_t offset, std::uint64_t length, int target) {
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = static_cast<std::size_t>(offset);
  view.byteLength = static_cast<std::size_t>(length);
  view.target = target;
  model.bufferViews.push_back(view);
  return int(model.bufferViews.size()) - 1;
}

// The accessor's own byte offset stays 0, so the view must begin exactly at the accessor's first
// element. Empty min and max mean that no bounds are written.
int AddAccessor(tinygltf::Model& model, int view, int componentType, int type, std::size_t count,
                std::vector<double> min = {}, std::vector<double> max = {},
                const std::string& name = "") {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  accessor.name = name;
  model.accessors.push_back(accessor);
  return int(model.accessors.size()) - 1;
}

// Finds the smallest and largest x, y and z separately. Widening float to double is exact, so the
// bounds equal values that are really in the data.
void Bounds(const float* xyz, std::size_t count, std::vector<double>& min,
            std::vector<double>& max) {
  min.assign(3, std::numeric_limits<double>::infinity());
  max.assign(3, -std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      min[c] = std::min(min[c], double(xyz[i * 3 + c]));
      max[c] = std::max(max[c], double(xyz[i * 3 + c]));
    }
  }
}

// Each failure names what refused; `which` is empty for the asset's own file
// (the caller names it), or names its buffer file. A file written in place
// (one with other names) that failed is cut, not left as it was: the core's
// words say so.
std::string Failure(const FileReplacement& file, const std::string& which) {
  return (file.LostEarlierContent() ? "" : "not written: ") + which + file.ErrorText();
}

// With a batch, the file joins it and takes its place when the batch commits; without one, it is
// replaced on its own. Like Put and Commit, it turns a refusal into an Error that starts with the
// words in `which`.
void Begin(FileReplacement& file, const std::string& path, const std::string& which,
           FileReplacementBatch* batch = nullptr) {
  const bool begun = batch ? file.Begin(path.c_str(), *batch) : file.Begin(path.c_str());
  if (!begun) throw Error(Failure(file, which));
}

void Put(FileReplacement& file, const void* data, std::size_t size, const std::string& which) {
  if (!file.Write(data, size)) throw Error(Failure(file, which));
}

void Commit(FileReplacement& file, const std::string& which) {
  if (!file.Commit()) throw Error(Failure(file, which));
}

}  // namespace

AssetWriter::AssetWriter(Surface surface, const AnimationTiming& timing, std::string name)
    : surface_(std::move(surface)), timing_(timing), name_(std::move(name)) {
  if (timing_.samples < 1) throw Error("an animation needs at least one sample");
  const std::uint64_t vertices = surface_.Vertices();
  const std::uint64_t samples = std::uint64_t(timing_.samples);
  Layout& l = layout_;
  // With 65535 vertices the highest index is 65534, which still fits two bytes; one vertex more
  // would use 65535 itself.
  l.indexSize = vertices <= 65535 ? 2 : 4;  // 65535 would be a strip's restart
  std::uint64_t at = 0;
  // Records where a block starts, then moves past it and its padding. One triangle with two-byte
  // indices takes 6 bytes, so the positions begin at 8. An absent block has size 0 and moves
  // nothing.
  const auto place = [&at](std::uint64_t& offset, std::uint64_t size) {
    offset = at;
    at += Aligned(size);
  };
  place(l.indices, surface_.triangles.size() * l.indexSize);
  place(l.positions, vertices * 12);
  place(l.normals, surface_.normals.empty() ? 0 : vertices * 12);
  place(l.texcoords, surface_.texcoords.empty() ? 0 : vertices * 8);
  place(l.points, surface_.copyOf.empty() ? 0 : vertices * 4);
  place(l.times, samples * 4);
  // One row of weights per keyframe and one weight per target, so this block grows with the square
  // of the samples: 100 samples take 40000 bytes.
  place(l.weights, samples * samples * 4);
  place(l.targets, samples * vertices * 12);
  place(l.targetNormals, NormalsMove() ? samples * vertices * 12 : 0);
  l.total = at;

  for (int j = 0; j < timing_.samples; ++j) {
    // Each frame is computed from the start, not added to the one before, so rounding errors do
    // not pile up over a long animation.
    const double frame = timing_.start + j * timing_.step;
    times_.push_back(static_cast<float>(frame / timing_.framesPerSecond));
    // Also catches a frame rate of zero, which makes the quotient infinite or NaN.
    if (!std::isfinite(times_.back())) {
      throw Error("sample " + std::to_string(j) + " lies at frame " + FormatNumber(frame) +
                  ", which is no time in float32 seconds at " +
                  FormatNumber(timing_.framesPerSecond) + " fps");
    }
    // Different frames can meet once narrowed to float32: near 1000000 seconds floats lie 0.0625 s
    // apart, more than the 0.0417 s between frames at 24 fps. The test also refuses a step that is
    // zero or negative, since glTF needs keyframe times that strictly rise.
    if (j > 0 && !(times_[std::size_t(j)] > times_[std::size_t(j) - 1])) {
      throw Error("samples " + std::to_string(j - 1) + " and " + std::to_string(j) +
                  " fall on one time in float32 seconds (" + FormatNumber(times_.back()) +
                  " s), where each keyframe needs its own");
    }
    targetNames_.push_back("frame " + FormatNumber(frame));
  }
}

// Writes everything that does not depend on a sample's own shape. It copies the rest positions, so
// Add must settle those before its first call here. The targets and their normals stay zero until
// Add writes them.
void AssetWriter::Fill() {
  const Layout& l = layout_;
  if (l.total > std::numeric_limits<std::size_t>::max()) {
    throw Error("an asset of " + std::to_string(l.total) + " bytes does not fit in memory here");
  }
  // The zeros matter: they are the padding between blocks and all the weights off the diagonal.
  buffer_.assign(static_cast<std::size_t>(l.total), 0);
  unsigned char* out = buffer_.data();
  for (std::size_t i = 0; i < surface_.triangles.size(); ++i) {
    const std::uint32_t index = surface_.triangles[i];
    if (l.indexSize == 2) {
      const auto narrow = static_cast<std::uint16_t>(index);
      std::memcpy(out + l.indices + i * 2, &narrow, 2);
    } else {
      std::memcpy(out + l.indices + i * 4, &index, 4);
    }
  }
  const auto copy = [out](std::uint64_t offset, const std::vector<float>& values) {
    if (!values.empty()) std::memcpy(out + offset, values.data(), values.size() * 4);
  };
  copy(l.positions, surface_.positions);
  copy(l.normals, surface_.normals);
  copy(l.texcoords, surface_.texcoords);
  for (std::size_t v = 0; !surface_.copyOf.empty() && v < surface_.Vertices(); ++v) {
    const std::size_t point = surface_.PointOf(v);
    // glTF allows no 32-bit integers in vertex attributes, so a point's number is split into two
    // 16-bit halves, low half first. Point 70000 is stored as 4464 and 1, since 1 * 65536 + 4464 =
    // 70000.
    const std::uint16_t halves[2] = {static_cast<std::uint16_t>(point & 0xFFFF),
                                     static_cast<std::uint16_t>(point >> 16)};
    std::memcpy(out + l.points + v * 4, halves, 4);
  }
  copy(l.times, times_);
  // Sample j alone at its own keyframe.
  const std::size_t samples = std::size_t(timing_.samples);
  // Row j holds keyframe j's weights and column j is target j. With 3 samples, sample 1 has its
  // one at index 1 * 3 + 1 = 4, which is byte 16 of the block.
  const float one = 1;
  for (std::size_t j = 0; j < samples; ++j) {
    std::memcpy(out + l.weights + (j * samples + j) * 4, &one, 4);
  }
}

// Takes the next sample, 3 values for each point; the order of the calls decides which keyframe a
// sample belongs to. All values are checked before anything is stored, so a sample refused for a
// value that is not finite leaves the writer as it was.
void AssetWriter::Add(const float* xyz) {
  const std::size_t points = std::size_t(surface_.points);
  for (std::size_t i = 0; i < points * 3; ++i) {
    if (std::isfinite(xyz[i])) continue;
    throw Error("sample " + std::to_string(added_) + " holds " + FormatNumber(xyz[i]) +
                " at point " + std::to_string(i / 3) +
                ", and a glTF asset holds finite numbers only");
  }
  // A surface that comes without positions takes the first sample as its rest shape, and that
  // sample's own offsets are then zero. This must come before Fill, which copies the rest
  // positions into the buffer.
  if (surface_.positions.empty()) surface_.positions.assign(xyz, xyz + points * 3);
  if (buffer_.empty()) Fill();
  const std::size_t vertices = surface_.Vertices();
  const std::size_t start =
      static_cast<std::size_t>(layout_.targets) + std::size_t(added_) * vertices * 12;
  std::vector<float> offsets(vertices * 3);
  for (std::size_t v = 0; v < vertices; ++v) {
    // The rest is held per vertex but the sample per point, so vertices that stand for the same
    // point all read the same sampled position.
    const std::size_t point = surface_.PointOf(v);
    for (std::size_t c = 0; c < 3; ++c) {
      offsets[v * 3 + c] = OffsetTo(surface_.positions[v * 3 + c], xyz[point * 3 + c]);
    }
  }
  std::memcpy(buffer_.data() + start, offsets.data(), offsets.size() * 4);
  if (NormalsMove()) {
    // The rest shape no longer changes after the first sample, so its normals are computed once
    // and kept for the later ones.
    if (restNormals_.empty()) restNormals_ = PointNormals(surface_, surface_.positions.data());
    const std::vector<float> changes =
        NormalChanges(surface_, restNormals_, PointNormals(surface_, xyz));
    std::memcpy(buffer_.data() + layout_.targetNormals + std::size_t(added_) * vertices * 12,
                changes.data(), changes.size() * 4);
  }
  std::vector<double> min, max;
  Bounds(offsets.data(), vertices, min, max);
  // Three values are appended per sample, and Json finds those of sample j at j * 3.
  targetMin_.insert(targetMin_.end(), min.begin(), min.end());
  targetMax_.insert(targetMax_.end(), max.begin(), max.end());
  // Counted last, because the offsets into the buffer above use added_ as this sample's index.
  ++added_;
}

// Describes the blocks of the layout as a glTF model and returns its text; the bytes themselves
// are not touched. bufferUri is used for a .gltf only. The target bounds come from Add, so all
// samples must be in before this runs.
std::string AssetWriter::Json(Container container, const std::string& bufferUri) const {
  const Layout& l = layout_;
  const std::size_t vertices = surface_.Vertices();
  const std::size_t samples = std::size_t(timing_.samples);
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "pcache";

  tinygltf::Primitive primitive;
  if (!surface_.triangles.empty()) {
    primitive.indices =
        AddAccessor(model,
                    AddView(model, l.indices, surface_.triangles.size() * l.indexSize,
                            TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                    l.indexSize == 2 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                     : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                    TINYGLTF_TYPE_SCALAR, surface_.triangles.size());
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
  } else {
    // Without triangles the vertices are shown as loose points and no index accessor is made.
    primitive.mode = TINYGLTF_MODE_POINTS;
  }
  // glTF requires min and max on the POSITION accessor, so these are computed here from the rest
  // positions.
  std::vector<double> min, max;
  Bounds(surface_.positions.data(), vertices, min, max);
  primitive.attributes["POSITION"] =
      AddAccessor(model, AddView(model, l.positions, vertices * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices, min, max);
  if (!surface_.normals.empty()) {
    primitive.attributes["NORMAL"] =
        AddAccessor(model, AddView(model, l.normals, vertices * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
  }
  if (!surface_.texcoords.empty()) {
    primitive.attributes["TEXCOORD_0"] =
        AddAccessor(model, AddView(model, l.texcoords, vertices * 8, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vertices);
  }
  if (!surface_.copyOf.empty()) {
    // The leading underscore is how glTF marks an attribute of an application's own. The pair of
    // unsigned shorts matches the halves that Fill writes.
    primitive.attributes["_POINT"] =
        AddAccessor(model, AddView(model, l.points, vertices * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC2, vertices);
  }
  tinygltf::Value::Array names;
  for (std::size_t j = 0; j < samples; ++j) {
    const int view =
        AddView(model, l.targets + j * vertices * 12, vertices * 12, TINYGLTF_TARGET_ARRAY_BUFFER);
    // Cuts one sample's three bounds out of the joined list: for sample 2, values 6 to 8.
    const auto bounds = [j](const std::vector<float>& all) {
      return std::vector<double>(all.begin() + std::ptrdiff_t(j * 3),
                                 all.begin() + std::ptrdiff_t(j * 3 + 3));
    };
    std::map<std::string, int> target = {
        {"POSITION",
         AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices,
                     bounds(targetMin_), bounds(targetMax_), targetNames_[j])}};
    if (NormalsMove()) {
      target["NORMAL"] = AddAccessor(model,
                                     AddView(model, l.targetNormals + j * vertices * 12,
                                             vertices * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
    }
    primitive.targets.push_back(target);
    names.emplace_back(targetNames_[j]);
  }

  tinygltf::Mesh mesh;
  mesh.name = name_;
  mesh.primitives.push_back(primitive);
  // One zero per target, so a viewer that does not play the animation shows the rest shape.
  mesh.weights.assign(samples, 0.0);
  // glTF has no field for the names of morph targets; "targetNames" in the mesh's extras is the
  // convention that common tools read.
  mesh.extras = tinygltf::Value(tinygltf::Value::Object{{"targetNames", tinygltf::Value(names)}});
  model.meshes.push_back(mesh);

  tinygltf::Node node;
  node.name = name_;
  node.mesh = 0;
  model.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.name = name_;
  scene.nodes.push_back(0);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  tinygltf::AnimationSampler sampler;
  // The first and last times are the minimum and maximum because the constructor refuses times
  // that do not rise.
  sampler.input =
      AddAccessor(model, AddView(model, l.times, samples * 4, 0), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_SCALAR, samples, {times_.front()}, {times_.back()});
  sampler.output =
      AddAccessor(model, AddView(model, l.weights, samples * samples * 4, 0),
                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, samples * samples);
  // With LINEAR, halfway between keyframes j and j + 1 their two targets weigh 0.5 each, which
  // gives the midpoint of the two samples. With STEP, sample j holds until the next keyframe.
  sampler.interpolation = timing_.between == Between::kStep ? "STEP" : "LINEAR";
  tinygltf::AnimationChannel channel;
  channel.sampler = 0;
  channel.target_node = 0;
  channel.target_path = "weights";
  tinygltf::Animation animation;
  animation.name = name_;
  animation.samplers.push_back(sampler);
  animation.channels.push_back(channel);
  // Keyframes are stored in seconds only, so the frame rate is kept in the extras for a reader to
  // find the frames again.
  animation.extras = tinygltf::Value(
      tinygltf::Value::Object{{"framesPerSecond", tinygltf::Value(timing_.framesPerSecond)}});
  model.animations.push_back(animation);

  // The library writes every part of the model but a buffer kept in a file
  // of the caller's own; the one buffer is added to its JSON here.
  std::ostringstream text;
  if (!tinygltf::TinyGLTF().WriteGltfSceneToStream(&model, text, false, false)) {
    throw Error("the glTF library could not write the asset");
  }
  // Parsed again so that the buffer can be added and the order changed. The plain json type sorts
  // its keys, which would put "accessors" and "animations" before "asset"; ordered_json keeps the
  // order in which they are inserted.
  const nlohmann::json parsed = nlohmann::json::parse(text.str());
  // The asset's facts first, as readers of the text expect them.
  nlohmann::ordered_json json = {{"asset", parsed.at("asset")}};
  for (const auto& [key, value] : parsed.items()) {
    if (key != "asset") json[key] = value;
  }
  nlohmann::ordered_json buffer = {{"byteLength", l.total}};
  // In a .glb the first buffer has no URI, which is how glTF says that its bytes are in the binary
  // chunk.
  if (container == Container::kGltf) buffer["uri"] = bufferUri;
  json["buffers"] = nlohmann::ordered_json::array({buffer});
  return container == Container::kGltf ? json.dump(1) + "\n" : json.dump();
}

// Swaps the extension and keeps the folder: "a/wave.gltf" gives "a/wave.bin". Paths are taken and
// returned as UTF-8.
std::string AssetWriter::BufferPathOf(const std::string& gltfPath) {
  return std::filesystem::u8path(gltfPath).replace_extension(".bin").u8string();
}

void AssetWriter::Write(Container container, const std::string& path) {
  // A missing sample would leave its target all zero, and its keyframe would silently show the
  // rest shape.
  if (added_ != timing_.samples) {
    throw Error("holds " + std::to_string(added_) + " of its " + std::to_string(timing_.samples) +
                " samples");
  }
  if (buffer_.empty() && layout_.total > 0) Fill();
  if (container == Container::kGlb) {
    const std::string before = GlbBeforeBinary(Json(container, ""), layout_.total);
    // The GLB format wants the binary chunk filled up with zero bytes to a multiple of four.
    const char padding[4] = {};
    FileReplacement file;
    Begin(file, path, "");
    Put(file, before.data(), before.size(), "");
    Put(file, buffer_.data(), buffer_.size(), "");
    Put(file, padding, GlbPadding(layout_.total), "");
    Commit(file, "");
    return;
  }
  const std::string binPath = BufferPathOf(path);
  // Only the file name goes into the URI, because a reader resolves it against the folder of the
  // .gltf. The two files can therefore be moved together.
  const std::string json =
      Json(container, UriOf(std::filesystem::u8path(binPath).filename().u8string()));
  const std::string ofBin = "its buffer " + binPath + ": ";
  // Both files are written whole before either takes its place, and then
  // they take their places together: a failure on the way leaves both as
  // they were.
  FileReplacementBatch batch;
  FileReplacement bin, gltf;
  Begin(bin, binPath, ofBin, &batch);
  Put(bin, buffer_.data(), buffer_.size(), ofBin);
  Commit(bin, ofBin);
  Begin(gltf, path, "", &batch);
  Put(gltf, json.data(), json.size(), "");
  Commit(gltf, "");
  if (!batch.Commit()) {
    // The buffer is moved first: when only the asset could not follow, the
    // buffer beside the earlier asset is the new one.
    throw Error(std::string("not written: ") + batch.ErrorText() +
                (batch.Replaced() == 0 ? "; neither it nor its buffer " + binPath + " has changed"
                                       : "; its new buffer " + binPath +
                                             " is in place already, and does not match the "
                                             "earlier file"));
  }
}

}  // namespace pcache::gltf
