#pragma once

// Small assets that would cost far more than their size to read, built on
// the three-vertex MorphAsset (GltfTestSupport.h): the cases a reader must
// bound by the bytes an asset holds, or refuse.

#include <string>

#include "GltfTestSupport.h"

namespace gltf_test {

// `targets` morph targets that all name one accessor of `vertices` offsets
// (each vertex moved by (0, 0, 1)), two keyframes: every weight 0, then
// every weight `weight`.
TestAsset SharedTargets(int targets, int vertices, float weight);
// The same, but each target names an accessor of its own over the same bytes.
TestAsset OverlappingTargets(int targets, int vertices);
// MorphAsset with its keyframes at 0 and `seconds`, blended by
// `interpolation` (STEP, CUBICSPLINE), and `points` vertices.
TestAsset FarApartKeys(const std::string& interpolation, int points, float seconds);
// MorphAsset with `nodes` empty nodes after its own.
TestAsset ManyNodes(int nodes);

}  // namespace gltf_test
