// A layer's metersPerUnit scales every position that pcache carries into
// glTF's metres: one of no length, of a negative one or of no number is
// refused as --scale is, naming the unit and the file, by every command
// that reads the layer.

#include <cstdio>
#include <string>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

std::string MeshLayer(const std::string& metersPerUnit) {
  return "#usda 1.0\n(\n    metersPerUnit = " + metersPerUnit +
         "\n)\n\ndef Mesh \"cloth\"\n{\n    point3f[] points.timeSamples = {\n"
         "        0: [(1, 2, 3)],\n        1: [(1, 2, 4)],\n    }\n}\n";
}

bool Exists(const std::string& path) {
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return true;
  }
  return false;
}

TEST_F(Pcache, UsdMetersPerUnitOfNoLengthIsRefused) {
  const std::vector<std::string> refused = {"0", "-1", "nan", "inf", "-inf", "-0"};
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const std::string layer = Make("unit" + std::to_string(i) + ".usda", MeshLayer(refused[i]));
    const std::string out = Path("unit" + std::to_string(i) + ".gltf");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", layer}, {"check", layer}, {"convert", layer, out}}) {
      const RunResult run = RunPcache(args);
      EXPECT_NE(run.exitCode, 0) << args[0] << " " << refused[i];
      EXPECT_NE(run.err.find("pcache: " + layer +
                             ": the layer's metersPerUnit must be a finite "
                             "number above 0, not "),
                std::string::npos)
          << args[0] << " " << refused[i] << ": " << run.err;
    }
    EXPECT_FALSE(Exists(out)) << refused[i];
  }
  const std::string kept = Make("centimetres.usda", MeshLayer("0.01"));
  const RunResult run = RunPcache({"convert", kept, Path("centimetres.gltf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("scale 0.01 (the layer's metersPerUnit, to glTF's metres)"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace pcache_test
