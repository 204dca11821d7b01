#pragma once

// The surface that an asset's morph targets move: its vertices, each one of
// the cache's points, and what a viewer draws of them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcache::gltf {

struct Surface {
  int points = 0;
  // x, y, z of each vertex; empty for a cache without a rest mesh, whose
  // first sample is then the rest and whose points are drawn as points.
  std::vector<float> positions;
  std::vector<float> normals;            // x, y, z of unit length per vertex, or empty
  std::vector<float> texcoords;          // u, v per vertex, v from the image's top; or empty
  std::vector<std::uint32_t> triangles;  // three vertices each; empty: points
  // The vertices are the points, in order, and then copies of points where
  // faces give one point other texture coordinates or normals: the point of
  // each copy.
  std::vector<std::uint32_t> copyOf;

  std::size_t Vertices() const { return std::size_t(points) + copyOf.size(); }
  std::size_t PointOf(std::size_t vertex) const {
    return vertex < std::size_t(points) ? vertex : copyOf[vertex - std::size_t(points)];
  }
};

}  // namespace pcache::gltf
