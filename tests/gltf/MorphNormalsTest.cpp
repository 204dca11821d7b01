// The normals a morph target carries: each vertex's normal at rest turned as
// the surface around its point turns, given as the change from the rest's,
// on one triangle worked by hand.

#include <gtest/gtest.h>

#include "AssetWriter.h"
#include "MorphNormals.h"

namespace {

using pcache::gltf::Surface;

struct Case {
  const char* name;
  std::vector<float> sample;   // x, y, z of the three points
  std::vector<float> changes;  // x, y, z of each of the four vertices
};

TEST(MorphNormals, TheRestsNormalsTurnWithTheSurfaceAroundEachPoint) {
  // A triangle in z = 0 facing +z. Vertex 3 is point 0 again (a seam), with
  // a normal of its own that leans towards +x.
  Surface surface;
  surface.points = 3;
  surface.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  surface.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0.6f, 0, 0.8f};
  surface.triangles = {3, 1, 2};
  surface.copyOf = {0};
  const std::vector<Case> cases = {
      {"at rest: no change", {0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<float>(12, 0)},
      {"moved and grown without turning: no change",
       {5, 5, 5, 7, 5, 5, 5, 7, 5},
       std::vector<float>(12, 0)},
      {"turned a quarter about x, +z to -y: (0.6, 0, 0.8) to (0.6, -0.8, 0)",
       {0, 0, 0, 1, 0, 0, 0, 0, 1},
       {0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -0.8f, -0.8f}},
      {"turned over (two points swapped): each normal faces the other way",
       {0, 0, 0, 0, 1, 0, 1, 0, 0},
       {0, 0, -2, 0, 0, -2, 0, 0, -2, -1.2f, 0, -1.6f}},
      {"collapsed to a point: no normal to follow, the rest's kept",
       {2, 2, 2, 2, 2, 2, 2, 2, 2},
       std::vector<float>(12, 0)},
  };
  const std::vector<double> atRest = pcache::gltf::PointNormals(surface, surface.positions.data());
  for (const Case& c : cases) {
    const std::vector<float> changes = pcache::gltf::NormalChanges(
        surface, atRest, pcache::gltf::PointNormals(surface, c.sample.data()));
    ASSERT_EQ(changes.size(), c.changes.size()) << c.name;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      EXPECT_NEAR(changes[i], c.changes[i], 1e-6) << c.name << ", value " << i;
    }
  }
}

TEST(MorphNormals, LargerFacesWeighMoreInAPointsNormal) {
  // Two triangles on point 0: one of area 2 facing +z, one of area 0.5
  // facing +x.
  Surface surface;
  surface.points = 5;
  surface.triangles = {0, 1, 2, 0, 3, 4};
  const std::vector<float> xyz = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> normals = pcache::gltf::PointNormals(surface, xyz.data());
  const std::vector<double> want = {1, 0, 4, 0, 0, 4, 0, 0, 4, 1, 0, 0, 1, 0, 0};
  ASSERT_EQ(normals.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(normals[i], want[i]) << i;
}

// The size checked against --allow-large is the buffer's: it counts each
// target's normals.
TEST(MorphNormals, TheBufferHoldsEachTargetsNormals) {
  Surface surface;
  surface.points = 3;
  surface.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  surface.triangles = {0, 1, 2};
  pcache::gltf::AnimationTiming timing;
  timing.samples = 2;
  // Indices 6 (8 aligned), positions 36, times 8, weights 16, targets 72.
  EXPECT_EQ(pcache::gltf::AssetWriter(surface, timing, "a").BufferBytes(), 140u);
  surface.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  // And normals 36 at rest, 72 in the targets.
  EXPECT_EQ(pcache::gltf::AssetWriter(surface, timing, "a").BufferBytes(), 248u);
}

}  // namespace
