/*
 * Builds the inputs of the glTF tests and reads back what they are compared with. A small morph
 * asset is assembled in memory, its accessors appended to one shared binary buffer, and serialized
 * as .gltf or .glb text. Conversion cases pair PC2 bytes with an optional OBJ mesh; their argument
 * builders write those files into a scratch folder, and the program then runs on them. The readers
 * turn PC2 files and text listings back into points, reporting malformed input as test failures.
 */
#include "GltfTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace gltf_test {

namespace {

// Takes three bytes at a time as a 24-bit block and emits four letters of six bits each, highest
// bits first. The casts through uint8_t keep bytes above 127 from sign-extending into the rest of
// the block.
std::string Base64(const std::string& bytes) {
  static const char* const kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t block = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) block |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) block |= std::uint8_t(bytes[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of r bytes yields r + 1 letters and then padding: with one byte left, k = 0 and 1
      // give letters and k = 2 and 3 give '='.
      out += i + k <= bytes.size() ? kLetters[(block >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// Copies the value in the host's byte order; the GLB header wants little-endian words, so this
// relies on a little-endian host.
std::string Word(std::uint32_t value) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &value, 4);
  return out;
}

std::string Floats(const std::vector<float>& values) {
  std::string out(values.size() * 4, '\0');
  if (!values.empty()) std::memcpy(&out[0], values.data(), out.size());
  return out;
}

}  // namespace

int TestAsset::View(const std::string& bytes) {
  // The padding has to come before byteOffset is recorded, so that float data starts on a multiple
  // of 4: a buffer of 5 bytes grows to 8 and the view begins at 8. byteLength counts only the
  // view's own bytes, without padding.
  bin.resize((bin.size() + 3) / 4 * 4, '\0');
  json["bufferViews"].push_back(
      {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}});
  bin += bytes;
  return int(json["bufferViews"].size()) - 1;
}

// Any type other than VEC3 and VEC2 counts as one value per element. The returned index is what
// attributes, targets and samplers refer to.
int TestAsset::Floats(const std::vector<float>& values, const char* type, bool bounds) {
  const std::size_t width = std::string(type) == "VEC3" ? 3 : std::string(type) == "VEC2" ? 2 : 1;
  // The qualified name picks the function that copies the bytes; a plain Floats would find this
  // member instead.
  nlohmann::json accessor = {{"bufferView", View(gltf_test::Floats(values))},
                             {"componentType", 5126},
                             {"type", type},
                             {"count", values.size() / width}};
  if (bounds) {
    // glTF requires bounds on POSITION accessors and on an animation's input times, so callers ask
    // for them there. Values interleave by component: in a VEC3, value 7 belongs to component 7 %
    // 3 = 1.
    std::vector<double> min(width, 1e30), max(width, -1e30);
    for (std::size_t i = 0; i < values.size(); ++i) {
      min[i % width] = std::min(min[i % width], double(values[i]));
      max[i % width] = std::max(max[i % width], double(values[i]));
    }
    accessor["min"] = min;
    accessor["max"] = max;
  }
  json["accessors"].push_back(accessor);
  return int(json["accessors"].size()) - 1;
}

std::string TestAsset::Gltf() const {
  // The buffer entry goes into a copy, so the asset itself can still be changed and serialized
  // again.
  nlohmann::json out = json;
  out["buffers"] = {
      {{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bin)}}};
  return out.dump();
}

std::string TestAsset::Glb() const {
  nlohmann::json out = json;
  out["buffers"] = {{{"byteLength", bin.size()}}};
  std::string text = out.dump();
  // Both chunks must end on a 4-byte boundary: the JSON is padded with spaces, which a parser
  // ignores, and the binary with zeros. The buffer's byteLength stays the unpadded size.
  text.resize((text.size() + 3) / 4 * 4, ' ');
  std::string body = bin;
  body.resize((body.size() + 3) / 4 * 4, '\0');
  // The 12-byte file header, then an 8-byte length and type ahead of each chunk.
  const std::size_t total = 12 + 8 + text.size() + 8 + body.size();
  // The length 4 is given explicitly because the chunk type ends in a zero byte, which a plain C
  // string would drop.
  return "glTF" + Word(2) + Word(std::uint32_t(total)) + Word(std::uint32_t(text.size())) + "JSON" +
         text + Word(std::uint32_t(body.size())) + std::string("BIN\0", 4) + body;
}

TestAsset MorphAsset() {
  TestAsset asset;
  asset.json = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
  const int rest = asset.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
  const int up = asset.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", true);
  const int spread = asset.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1}, "VEC3", true);
  const int times = asset.Floats({0.0f, 0.04f, 0.08f}, "SCALAR", true);
  // Weights run keyframe by keyframe, one value for each target: 3 keyframes times 2 targets make
  // 6.
  const int weights = asset.Floats({1, 0, 0, 1, 0.5f, 0.5f}, "SCALAR");
  nlohmann::json primitive = {{"attributes", {{"POSITION", rest}}}};
  primitive["targets"] = nlohmann::json::array({{{"POSITION", up}}, {{"POSITION", spread}}});
  nlohmann::json mesh = {{"name", "Tri"}};
  // json::array makes the list explicit; braces around a single json value can be taken as a copy
  // of that value instead of an array holding it.
  mesh["primitives"] = nlohmann::json::array({primitive});
  asset.json["meshes"] = nlohmann::json::array({mesh});
  asset.json["nodes"] = {{{"name", "Tri"}, {"mesh", 0}}};
  asset.json["scenes"] = {{{"nodes", {0}}}};
  asset.json["animations"] = {
      {{"name", "Move"},
       {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}},
       {"samplers", {{{"input", times}, {"output", weights}, {"interpolation", "LINEAR"}}}}}};
  return asset;
}

// Rest plus weighted targets. At the last keyframe vertex 1 is (1,0,0) + 0.5 (0,0,1) + 0.5 (0,1,0)
// = (1, 0.5, 0.5). Vertex 2 is moved alike by both targets and the weights sum to 1, so it stays
// at (0,1,1). These values must change along with MorphAsset.
std::vector<Points> MorphAssetKeys() {
  return {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
          {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}},
          {{0.5f, 0, 0.5f}, {1, 0.5f, 0.5f}, {0, 1, 1}}};
}

Cache ReadPc2(const std::string& path) {
  const std::string bytes = zrtest::ReadFile(path).str();
  Cache cache;
  std::int32_t points = 0, samples = 0;
  if (bytes.size() < 32) {
    ADD_FAILURE() << path << " is no PC2 file";
    return cache;
  }
  std::memcpy(&points, bytes.data() + 16, 4);
  std::memcpy(&cache.start, bytes.data() + 20, 4);
  std::memcpy(&cache.step, bytes.data() + 24, 4);
  std::memcpy(&samples, bytes.data() + 28, 4);
  // A wrong size fails the test but reading goes on; the loop below takes only the samples that
  // the file holds whole.
  EXPECT_EQ(bytes.size(), 32 + std::size_t(points) * std::size_t(samples) * 12) << path;
  for (std::int32_t s = 0;
       s < samples && bytes.size() >= 32 + std::size_t(points) * std::size_t(s + 1) * 12; ++s) {
    Points sample(static_cast<std::size_t>(points));
    std::memcpy(sample.data(), bytes.data() + 32 + std::size_t(s) * std::size_t(points) * 12,
                std::size_t(points) * 12);
    cache.samples.push_back(sample);
  }
  return cache;
}

// A quarter turn about x, not a mirroring, so triangles keep their winding: (1, 2, 3) becomes (1,
// 3, -2).
Point InGltfAxes(const Point& p) {
  return {p[0], p[2], -p[1]};
}

std::vector<std::pair<double, Points>> ReadFrames(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<double, Points>> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    double frame;
    std::size_t point;
    Point xyz;
    words >> frame >> point >> xyz[0] >> xyz[1] >> xyz[2];
    // A line is compared only with the frame before it, so the lines of one frame must stand
    // together, their points numbered 0, 1, 2 and so on without gaps.
    if (frames.empty() || frames.back().first != frame) frames.push_back({frame, {}});
    EXPECT_EQ(frames.back().second.size(), point) << path << ": " << line;
    frames.back().second.push_back(xyz);
  }
  EXPECT_FALSE(frames.empty()) << path;
  return frames;
}

zrtest::RunResult Pcache(const std::vector<std::string>& args, const std::string& dir) {
  zrtest::RunOptions options;
  options.workDir = dir;
  return zrtest::RunProgram(PCACHE_EXE, args, options);
}

}  // namespace gltf_test

namespace gltf_test {

namespace {

// An n x n grid of points in the cache's z = 0 plane, rippled in z over the
// samples.
std::vector<zrtest::Sample> Ripples(int n, int samples, double offset = 0) {
  // Points run along x first, so point y * n + x here is the same one as in GridObj; the two loops
  // must keep the same order.
  std::vector<zrtest::Sample> all;
  for (int s = 0; s < samples; ++s) {
    zrtest::Sample sample;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        sample.insert(sample.end(),
                      {x / 3.0 + offset, y / 7.0, 0.3 * std::sin(s * 0.7 + x + 2 * y)});
      }
    }
    all.push_back(sample);
  }
  return all;
}

// The grid as an OBJ mesh of quads. Shared: every point keeps one texture
// coordinate and one normal. Otherwise each face has its own corners of the
// image and its own normal.
std::string GridObj(int n, bool shared, double offset = 0) {
  std::ostringstream obj;
  // Nine significant digits are enough to bring any float32 back unchanged.
  obj.precision(9);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) obj << "v " << x / 3.0 + offset << " " << y / 7.0 << " 0\n";
  }
  if (shared) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) obj << "vt " << x / (n - 1.0) << " " << y / (n - 1.0) << "\n";
    }
    // The length is 2 on purpose of the format: OBJ normals need not be unit vectors, while glTF's
    // must be.
    obj << "vn 0 0 2\n";
  } else {
    obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  }
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      // OBJ indices start at 1, and the corners go counterclockwise seen from +z. For n = 4, x =
      // 1, y = 2 they are 10, 11, 15 and 14.
      const int corners[4] = {y * n + x + 1, y * n + x + 2, (y + 1) * n + x + 2,
                              (y + 1) * n + x + 1};
      if (!shared) obj << "vn " << 0.1 * x << " " << 0.1 * y << " 1\n";
      // The number of the vn line just written in the unshared case, as each face writes one: for
      // n = 3 the face at x = 1, y = 1 uses normal 4.
      const int face = y * (n - 1) + x + 1;
      obj << "f";
      for (int k = 0; k < 4; ++k) {
        if (shared) {
          obj << " " << corners[k] << "/" << corners[k] << "/1";
        } else {
          obj << " " << corners[k] << "/" << k + 1 << "/" << face;
        }
      }
      obj << "\n";
    }
  }
  return obj.str();
}

}  // namespace

// The point count given to Pc2File must equal the values per sample divided by 3 and, with a mesh,
// the grid's n * n points.
std::vector<WriteCase> WriteCases() {
  const std::vector<zrtest::Sample> walk = {
      {0, 0, 0, 1, 2, 3}, {3, 0, 1, 2, 2.5, 3}, {6, -0.5, 0.5, 3, 4, 4.5}, {9, -1, 0, 4, 5, 6}};
  std::vector<WriteCase> cases;
  cases.push_back({"points", zrtest::Pc2File(2, 1, 1, walk).str(), "", "a.glb", {}});
  cases.push_back(
      {"quads", zrtest::Pc2File(16, 0, 1, Ripples(4, 6)).str(), GridObj(4, true), "a.glb", {}});
  WriteCase seams{"seams",
                  zrtest::Pc2File(9, 0.5f, 0.5f, Ripples(3, 5)).str(),
                  GridObj(3, false),
                  "a.gltf",
                  {"--fps", "30", "--gltf-interpolation", "step"}};
  seams.step = true;
  cases.push_back(seams);
  WriteCase far{"far rest",
                zrtest::Pc2File(9, 1, 1, Ripples(3, 4)).str(),
                GridObj(3, true, 1000),
                "a.glb",
                {}};
  // Near 1000 neighbouring float32 values lie about 0.00006 apart, so a rest plus an offset cannot
  // reproduce each sample's bits.
  far.exact = false;
  cases.push_back(far);
  cases.push_back({"trimmed and resampled",
                   zrtest::Pc2File(9, 1, 1, Ripples(3, 8)).str(),
                   GridObj(3, true),
                   "a.glb",
                   {"--frames", "2:5", "--step", "0.5", "--mode", "cubic"}});
  return cases;
}

// Writes the case's input files as it builds the arguments, so the scratch folder must outlive the
// run. ExpectedArguments writes the same bytes to in.pc2, so the two can be called in either
// order.
std::vector<std::string> GltfArguments(const WriteCase& c, const zrtest::Scratch& dir) {
  std::vector<std::string> args = {"convert", dir.Write("in.pc2", zrtest::Bytes(c.cache)),
                                   dir.Path(c.out)};
  if (!c.mesh.empty()) {
    // Ripples over a grid are no pose of it: the rest is taken as it is.
    args.insert(args.end(),
                {"--mesh", dir.Write("rest.obj", zrtest::Bytes(c.mesh)), "--mesh-as-is"});
  }
  args.insert(args.end(), c.options.begin(), c.options.end());
  return args;
}

// Walks the options as name and value pairs, so a flag without a value in a case would shift the
// ones after it. The seams case passes nothing on, since frame rate and interpolation leave the
// samples alone; the resampled case passes on all three of its pairs.
std::vector<std::string> ExpectedArguments(const WriteCase& c, const zrtest::Scratch& dir) {
  std::vector<std::string> args = {"convert", dir.Write("in.pc2", zrtest::Bytes(c.cache)),
                                   dir.Path("expected.pc2")};
  // Only the options of the samples themselves.
  for (std::size_t i = 0; i + 1 < c.options.size(); i += 2) {
    const std::string& option = c.options[i];
    if (option == "--frames" || option == "--step" || option == "--mode" || option == "--start") {
      args.insert(args.end(), {option, c.options[i + 1]});
    }
  }
  return args;
}

}  // namespace gltf_test
