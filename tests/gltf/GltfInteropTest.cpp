// pcache's glTF assets as independent readers see them: the Khronos glTF
// validator finds no error and no warning, and three.js (GLTFLoader with an
// AnimationMixer) shows every sample's positions at its keyframe, bit for bit
// in float32 where the rest lies near the samples, and between keyframes the
// linear blend of the two samples (or, for STEP, the earlier one). Both run
// under node from the packages tests/interop pins; a test that cannot run
// them fails and says how to install them.

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "GltfTestSupport.h"

namespace gltf_test {
namespace {

const std::string kInterop = ZR_INTEROP_DIR;

// Node and the pinned packages, or why not.
std::string WhatIsMissing() {
  if (zrtest::RunProgram("node", {"--version"}).exitCode != 0) {
    return "node is missing: apt-get install nodejs npm (as .ci/run does), then "
           "(cd tests/interop && npm ci)";
  }
  for (const char* package : {"three", "gltf-validator"}) {
    if (!std::filesystem::exists(kInterop + "/node_modules/" + package + "/package.json")) {
      return std::string("the npm package ") + package +
             " is missing: (cd tests/interop && npm ci), as .ci/run does";
    }
  }
  return "";
}

class GltfInterop : public zrtest::ScratchTest {
 protected:
  void SetUp() override {
    const std::string missing = WhatIsMissing();
    if (!missing.empty()) FAIL() << missing;
  }
};

zrtest::RunResult Node(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> all = {kInterop + "/gltf/" + script};
  all.insert(all.end(), args.begin(), args.end());
  return zrtest::RunProgram("node", all);
}

std::string Exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// What three.js printed: each vertex's point, and the positions at each time.
struct Shown {
  std::size_t vertices = 0;
  std::map<std::size_t, std::size_t> pointOf;
  std::vector<Points> at;
  // When the targets move the normals: the triangles, each vertex's position
  // and normal at rest, and the normal lit at each time.
  std::vector<std::size_t> faces;
  Points restPositions, restNormals;
  std::vector<Points> normalsAt;
};

Shown ParseShown(const std::string& text) {
  Shown shown;
  std::istringstream lines(text);
  std::string word;
  while (lines >> word) {
    if (word == "vertices") {
      lines >> shown.vertices;
    } else if (word == "point") {
      std::size_t v, p;
      lines >> v >> p;
      shown.pointOf[v] = p;
    } else if (word == "weights") {
      lines >> word;
    } else if (word == "time") {
      lines >> word;
      shown.at.emplace_back(shown.vertices);
      shown.normalsAt.emplace_back(shown.vertices);
    } else if (word == "faces") {
      std::size_t count;
      lines >> count;
      shown.faces.resize(count * 3);
      for (std::size_t& vertex : shown.faces) lines >> vertex;
    } else if (word == "rest") {
      std::size_t v;
      lines >> v;
      shown.restPositions.resize(shown.vertices);
      shown.restNormals.resize(shown.vertices);
      Point& p = shown.restPositions.at(v);
      Point& n = shown.restNormals.at(v);
      lines >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2];
    } else if (word == "normal") {
      std::size_t v;
      lines >> v;
      Point& n = shown.normalsAt.back().at(v);
      lines >> n[0] >> n[1] >> n[2];
    } else {
      Point& xyz = shown.at.back().at(std::stoul(word));
      lines >> xyz[0] >> xyz[1] >> xyz[2];
    }
  }
  return shown;
}

TEST_F(GltfInterop, TheValidatorFindsNoErrorAndNoWarning) {
  for (const WriteCase& c : WriteCases()) {
    zrtest::Scratch dir;
    const zrtest::RunResult convert = Pcache(GltfArguments(c, dir));
    ASSERT_EQ(convert.exitCode, 0) << c.name << ": " << convert.err;
    const zrtest::RunResult run = Node("validate.mjs", {dir.Path(c.out)});
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')).substr(0, 19), "errors 0 warnings 0")
        << c.name << ":\n"
        << run.out;
  }
}

TEST_F(GltfInterop, ThreeJsShowsEverySampleAtItsKeyframeAndBlendsBetween) {
  for (const WriteCase& c : WriteCases()) {
    zrtest::Scratch dir;
    ASSERT_EQ(Pcache(ExpectedArguments(c, dir)).exitCode, 0) << c.name;
    ASSERT_EQ(Pcache(GltfArguments(c, dir)).exitCode, 0) << c.name;
    const Cache expected = ReadPc2(dir.Path("expected.pc2"));
    double fps = 25;
    for (std::size_t i = 0; i + 1 < c.options.size(); ++i) {
      if (c.options[i] == "--fps") fps = std::stod(c.options[i + 1]);
    }
    // Each keyframe's time as the asset holds it (float32 seconds), and the
    // halfway time to the next.
    const std::size_t samples = expected.samples.size();
    std::vector<double> keys;
    for (std::size_t s = 0; s < samples; ++s) {
      keys.push_back(
          static_cast<float>((double(expected.start) + double(s) * expected.step) / fps));
    }
    std::vector<std::string> times;
    for (std::size_t s = 0; s < samples; ++s) times.push_back(Exact(keys[s]));
    for (std::size_t s = 0; s + 1 < samples; ++s)
      times.push_back(Exact((keys[s] + keys[s + 1]) / 2));
    std::vector<std::string> args = {dir.Path(c.out)};
    args.insert(args.end(), times.begin(), times.end());
    const zrtest::RunResult run = Node("three_positions.mjs", args);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const Shown shown = ParseShown(run.out);
    ASSERT_EQ(shown.at.size(), times.size()) << c.name;
    const std::size_t points = expected.samples[0].size();
    ASSERT_GE(shown.vertices, points) << c.name;
    EXPECT_EQ(shown.pointOf.empty(), shown.vertices == points) << c.name;
    const auto pointOf = [&](std::size_t v) {
      return shown.pointOf.empty() ? v : shown.pointOf.at(v);
    };
    for (std::size_t t = 0; t < times.size(); ++t) {
      const bool key = t < samples;
      const std::size_t s = key ? t : t - samples;
      for (std::size_t v = 0; v < shown.vertices; ++v) {
        const Point a = InGltfAxes(expected.samples[s][pointOf(v)]);
        const Point b = key ? a : InGltfAxes(expected.samples[s + 1][pointOf(v)]);
        for (int k = 0; k < 3; ++k) {
          const double want = key || c.step ? a[k] : (double(a[k]) + b[k]) / 2;
          const double got = shown.at[t][v][k];
          // Keyframes bit for bit; halfway, the blend in float32 of the offsets.
          const double slack =
              key && c.exact
                  ? 0
                  : 4 * FLT_EPSILON * std::max({1.0, std::fabs(want), c.exact ? 0.0 : 1000.0});
          EXPECT_NEAR(got, want, slack)
              << c.name << " at " << times[t] << " s, vertex " << v << " coordinate " << k;
        }
      }
    }
  }
}

// The area-weighted normal of each vertex's point, of unit length, from
// positions per vertex and the triangles.
std::vector<std::array<double, 3>> UnitPointNormals(
    const Shown& shown, const Points& positions,
    const std::function<std::size_t(std::size_t)>& pointOf) {
  std::map<std::size_t, std::array<double, 3>> sum;
  for (std::size_t t = 0; t + 2 < shown.faces.size(); t += 3) {
    const Point& a = positions[shown.faces[t]];
    const Point& b = positions[shown.faces[t + 1]];
    const Point& c = positions[shown.faces[t + 2]];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    for (std::size_t k = 0; k < 3; ++k) {
      auto& s = sum[pointOf(shown.faces[t + k])];
      for (int i = 0; i < 3; ++i) s[std::size_t(i)] += n[i];
    }
  }
  std::vector<std::array<double, 3>> unit(positions.size());
  for (std::size_t v = 0; v < positions.size(); ++v) {
    const auto& s = sum[pointOf(v)];
    const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int i = 0; i < 3; ++i) unit[v][std::size_t(i)] = s[std::size_t(i)] / length;
  }
  return unit;
}

// The rest's own normals (flat ones, and ones tilted face by face at the
// seams) turn with the surface around each point: at every keyframe each
// lit normal keeps its unit length and the angle it made at rest with the
// surface's normal there.
TEST_F(GltfInterop, ThreeJsLightsEachKeyframeWithTheRestsNormalsTurnedWithTheSurface) {
  for (const WriteCase& c : WriteCases()) {
    if (c.mesh.empty()) continue;
    zrtest::Scratch dir;
    ASSERT_EQ(Pcache(ExpectedArguments(c, dir)).exitCode, 0) << c.name;
    ASSERT_EQ(Pcache(GltfArguments(c, dir)).exitCode, 0) << c.name;
    const Cache expected = ReadPc2(dir.Path("expected.pc2"));
    double fps = 25;
    for (std::size_t i = 0; i + 1 < c.options.size(); ++i) {
      if (c.options[i] == "--fps") fps = std::stod(c.options[i + 1]);
    }
    std::vector<std::string> args = {dir.Path(c.out)};
    for (std::size_t s = 0; s < expected.samples.size(); ++s) {
      args.push_back(
          Exact(static_cast<float>((double(expected.start) + double(s) * expected.step) / fps)));
    }
    const zrtest::RunResult run = Node("three_positions.mjs", args);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const Shown shown = ParseShown(run.out);
    ASSERT_FALSE(shown.faces.empty()) << c.name << ": the targets carry no normals";
    ASSERT_EQ(shown.normalsAt.size(), expected.samples.size()) << c.name;
    const auto pointOf = [&](std::size_t v) {
      return shown.pointOf.empty() ? v : shown.pointOf.at(v);
    };
    const auto dot = [](const auto& a, const auto& b) {
      return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
    };
    const auto atRest = UnitPointNormals(shown, shown.restPositions, pointOf);
    double turned = 0;
    for (std::size_t s = 0; s < shown.at.size(); ++s) {
      const auto inSample = UnitPointNormals(shown, shown.at[s], pointOf);
      for (std::size_t v = 0; v < shown.vertices; ++v) {
        const Point& lit = shown.normalsAt[s][v];
        const Point& rest = shown.restNormals[v];
        EXPECT_NEAR(dot(lit, lit), 1, 1e-5) << c.name << " sample " << s << " vertex " << v;
        EXPECT_NEAR(dot(lit, inSample[v]), dot(rest, atRest[v]), 1e-5)
            << c.name << " sample " << s << " vertex " << v;
        turned = std::max(turned, 1 - dot(lit, rest));
      }
    }
    // Not the rest's normals throughout: the ripples tilt the surface.
    EXPECT_GT(turned, 1e-3) << c.name;
  }
}

}  // namespace
}  // namespace gltf_test
