// The layers pcache writes, read by independent readers under node:
// three.js's USD parsers (every sample bit for bit, the extents, the faces
// and texture coordinates, the rate, up axis and unit, the root Xform of
// kind component), and OpenUSD itself, its WebAssembly build (the time
// range, rate and unit, the root, every sample bit for bit and the linear
// blend between samples, as Hydra draws them). The scripts are
// tests/interop/usd's; the readers are installed by npm from the lock files
// in tests/interop and tests/interop/openusd.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

const std::string kInterop = ZR_INTEROP_DIR;

// What a reader needs, or the command that installs it.
std::string Missing() {
  if (zrtest::RunProgram("node", {"--version"}).exitCode != 0) {
    return "node is missing: apt-get install nodejs npm";
  }
  if (!std::filesystem::exists(kInterop + "/node_modules/three/examples/jsm/loaders/usd")) {
    return "three.js is missing: (cd tests/interop && npm ci)";
  }
  if (!std::filesystem::exists(kInterop + "/openusd/node_modules/three-usdz-loader/external")) {
    return "OpenUSD's WebAssembly build is missing: (cd tests/interop/openusd && npm ci)";
  }
  return "";
}

// Five samples of a quad, values that take all nine digits, -0, a denormal
// and the largest float among them.
std::string Source() {
  std::vector<zrtest::Sample> samples;
  for (int s = 0; s < 5; ++s) {
    zrtest::Sample sample;
    for (int p = 0; p < 4; ++p) {
      sample.push_back(static_cast<float>(0.1 * s + 1.37 * p - 2));
      sample.push_back(static_cast<float>(std::sin(s + 2.0 * p) * 3));
      sample.push_back(static_cast<float>(-7.5 + s * s * 0.01 + p / 3.0));
    }
    samples.push_back(sample);
  }
  samples[1][0] = -0.0;
  samples[2][4] = 1e-45;
  samples[3][8] = 3.4028234663852886e38;
  return zrtest::Pc2File(4, 1, 1, samples).str();
}

constexpr char kRest[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.1 0.2\nvt 0.9 0.2\nvt 0.9 0.8\nvt 0.1 0.8\n"
    "f 1/1 2/2 3/3 4/4\n";

struct Case {
  std::string layer;
  std::vector<std::string> options;
  std::string fps;
  bool mesh;
  std::string metres;               // the layer's metersPerUnit
  std::vector<std::string> unit{};  // the layer's options that name it
};

TEST_F(Pcache, UsdLayersReadBackInThreeJsAndOpenUsd) {
  const std::string missing = Missing();
  ASSERT_TRUE(missing.empty()) << missing;
  const std::string source = Make("source.pc2", Source());
  const std::string rest = Make("rest.obj", kRest);
  const std::vector<Case> cases = {
      {"mesh.usda", {"--fps", "24"}, "24", true, "1"},
      {"mesh.usdc", {"--fps", "30"}, "30", true, "0.01", {"--scale", "cm:cm"}},
      {"points.usda", {"--fps", "25"}, "25", false, "1"},
      {"points.usd", {"--fps", "48", "--step", "0.5", "--mode", "hermite"}, "48", false, "1"},
  };
  for (const Case& c : cases) {
    // The samples the layer should hold, as pcache resamples them.
    const std::string expected = Path(c.layer + ".pc2");
    std::vector<std::string> retime(c.options.begin() + 2, c.options.end());
    std::vector<std::string> toPc2 = {"convert", source, expected};
    toPc2.insert(toPc2.end(), retime.begin(), retime.end());
    ASSERT_EQ(RunPcache(toPc2).exitCode, 0) << c.layer;
    std::vector<std::string> args = {"convert", source, Path(c.layer), "--name", "walk"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), c.unit.begin(), c.unit.end());
    if (c.mesh) args.insert(args.end(), {"--mesh", rest, "--mesh-as-is"});  // no pose of it
    const RunResult convert = RunPcache(args);
    ASSERT_EQ(convert.exitCode, 0) << convert.err;

    std::vector<std::string> three = {
        kInterop + "/usd/three-check.mjs", Path(c.layer), expected, c.fps, "/walk/walk",
        c.mesh ? "Mesh" : "Points",        "Z",           c.metres};
    std::vector<std::string> openusd = {
        kInterop + "/usd/openusd-check.js", Path(c.layer), expected, c.fps, "/walk/walk",
        c.mesh ? "mesh" : "points",         c.metres};
    if (c.mesh) {
      three.push_back(rest);
      openusd.push_back(rest);
    }
    const RunResult byThree = zrtest::RunProgram("node", three);
    EXPECT_EQ(byThree.exitCode, 0) << byThree.out << byThree.err;
    const RunResult byOpenUsd = zrtest::RunProgram("node", openusd);
    EXPECT_EQ(byOpenUsd.exitCode, 0) << byOpenUsd.out << byOpenUsd.err;
  }
}

}  // namespace
}  // namespace pcache_test
