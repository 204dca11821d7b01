#pragma once

// The normals a morph target carries, so that lighting follows the motion:
// each vertex's normal at rest turned as the surface around its point turns
// from the rest to the sample, given as the change from the rest's normal
// (a morph target's NORMAL holds changes, as its POSITION does). Turning the
// rest's own normals keeps what the mesh's author made of them (hard edges,
// edited normals), and a sample that does not move gives no change.

#include <vector>

#include "Surface.h"

namespace pcache::gltf {

// The area-weighted normal of each point (not of unit length; zero where its
// faces have no area), from positions x, y, z per point and the surface's
// triangles.
std::vector<double> PointNormals(const Surface& surface, const float* pointXyz);

// The change of each vertex's normal, x, y, z per vertex, from the rest's
// point normals to the sample's. A vertex whose point has no normal at rest
// or in the sample keeps its rest normal (no change).
std::vector<float> NormalChanges(const Surface& surface, const std::vector<double>& atRest,
                                 const std::vector<double>& inSample);

}  // namespace pcache::gltf
