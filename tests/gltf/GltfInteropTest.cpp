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

}  // namespace
}  // namespace gltf_test
