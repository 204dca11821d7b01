#include "CostlyAssets.h"

#include <vector>

namespace gltf_test {

namespace {

// A mesh of `vertices` at rest at the origin, with `targets` morph targets
// that name one accessor of offsets, or each a copy of it over the same
// bytes, and two keyframes of weights: all 0, then all `weight`.
TestAsset Morphed(int targets, int vertices, float weight, bool ownAccessors) {
  TestAsset asset = MorphAsset();
  nlohmann::json& primitive = asset.json["meshes"][0]["primitives"][0];
  primitive["attributes"]["POSITION"] =
      asset.Floats(std::vector<float>(std::size_t(vertices) * 3, 0.0f), "VEC3", true);
  std::vector<float> up(std::size_t(vertices) * 3, 0.0f);
  for (std::size_t i = 2; i < up.size(); i += 3) up[i] = 1;
  const int offsets = asset.Floats(up, "VEC3");
  nlohmann::json list = nlohmann::json::array();
  for (int t = 0; t < targets; ++t) {
    int accessor = offsets;
    if (ownAccessors && t > 0) {
      asset.json["accessors"].push_back(asset.json["accessors"][offsets]);
      accessor = int(asset.json["accessors"].size()) - 1;
    }
    list.push_back({{"POSITION", accessor}});
  }
  primitive["targets"] = list;
  std::vector<float> weights(std::size_t(targets) * 2, 0.0f);
  for (std::size_t t = std::size_t(targets); t < weights.size(); ++t) weights[t] = weight;
  nlohmann::json& sampler = asset.json["animations"][0]["samplers"][0];
  sampler["input"] = asset.Floats({0.0f, 0.04f}, "SCALAR", true);
  sampler["output"] = asset.Floats(weights, "SCALAR");
  return asset;
}

}  // namespace

TestAsset SharedTargets(int targets, int vertices, float weight) {
  return Morphed(targets, vertices, weight, false);
}

TestAsset OverlappingTargets(int targets, int vertices) {
  return Morphed(targets, vertices, 1.0f, true);
}

TestAsset FarApartKeys(const std::string& interpolation, int points, float seconds) {
  TestAsset asset = Morphed(1, points, 1.0f, false);
  nlohmann::json& sampler = asset.json["animations"][0]["samplers"][0];
  sampler["interpolation"] = interpolation;
  sampler["input"] = asset.Floats({0.0f, seconds}, "SCALAR", true);
  // A cubic spline keeps an in-tangent, the value and an out-tangent a key.
  sampler["output"] = interpolation == "CUBICSPLINE" ? asset.Floats({0, 0, 0, 0, 1, 0}, "SCALAR")
                                                     : asset.Floats({0, 1}, "SCALAR");
  return asset;
}

TestAsset ManyNodes(int nodes) {
  TestAsset asset = MorphAsset();
  for (int i = 0; i < nodes; ++i) asset.json["nodes"].push_back(nlohmann::json::object());
  return asset;
}

}  // namespace gltf_test
