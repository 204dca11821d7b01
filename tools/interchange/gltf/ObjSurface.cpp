/*
 * Turns a mesh whose face corners index positions, texture coordinates and normals separately into
 * one list of vertices that each carry all three. It first settles which attributes are kept, then
 * gives every corner a vertex, then fills in the vertices' values, and last builds the triangles
 * from the corners' vertices. The first step must precede the second: an attribute left out counts
 * as -1 in every corner's key, so it causes no copies. Points keep their own numbers, and copies
 * are numbered after them.
 */
#include "ObjSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace pcache::gltf {

namespace {

// Whether every corner names an entry of an attribute; when only some do,
// or the attribute cannot be used, a note says why it is left out.
bool EveryCorner(const std::vector<int>& corners, const std::string& problem, const char* what,
                 std::vector<std::string>& notes) {
  if (!problem.empty()) {
    notes.push_back(std::string(what) + " left out: " + problem);
    return false;
  }
  const auto without = static_cast<std::size_t>(std::count(corners.begin(), corners.end(), -1));
  // An attribute that no corner names is simply absent from the mesh, and gets no note.
  if (corners.empty() || without == corners.size()) return false;
  // One corner without an entry is enough: with 3 of 12 corners at -1, the attribute is left out
  // for the whole mesh.
  if (without > 0) {
    notes.push_back(std::string(what) + " left out: " + std::to_string(without) +
                    " of the mesh's " + std::to_string(corners.size()) + " face corners name none");
    return false;
  }
  return true;
}

// What makes two corners the same vertex. A -1 stands for an attribute that is missing or left
// out.
struct CornerKey {
  int vertex, texcoord, normal;
  bool operator==(const CornerKey& other) const {
    return vertex == other.vertex && texcoord == other.texcoord && normal == other.normal;
  }
};

struct CornerKeyHash {
  std::size_t operator()(const CornerKey& key) const {
    // The casts to 32 bits keep a -1 from being sign-extended over the upper half of the hash.
    std::uint64_t h = std::uint32_t(key.vertex);
    h = h * 0x9E3779B97F4A7C15u ^ std::uint32_t(key.texcoord);
    h = h * 0x9E3779B97F4A7C15u ^ std::uint32_t(key.normal);
    return std::size_t(h ^ (h >> 29));
  }
};

}  // namespace

Surface SurfaceOfObj(const ObjMesh& mesh, std::vector<std::string>& notes) {
  Surface surface;
  surface.points = mesh.VertexCount();
  const bool texcoords = EveryCorner(mesh.cornerTexcoords, "", "texture coordinates", notes);
  bool normals = EveryCorner(mesh.cornerNormals, mesh.normalProblem, "normals", notes);
  std::vector<float> unitNormals;
  if (normals) {
    // Every normal is tested, used by a face or not, and unitNormals keeps the order of
    // mesh.normals, so one index serves both. When the loop breaks off, unitNormals is incomplete,
    // but it is not read once `normals` is false.
    for (std::size_t i = 0; i + 2 < mesh.normals.size() && normals; i += 3) {
      const double x = mesh.normals[i], y = mesh.normals[i + 1], z = mesh.normals[i + 2];
      const double length = std::sqrt(x * x + y * y + z * z);
      // Finite components can still overflow when squared, as 1e200 does, hence the second test.
      // The number in the note counts from 1, as OBJ does.
      if (!(length > 0) || !std::isfinite(length)) {
        notes.push_back("normals left out: normal " + std::to_string(i / 3 + 1) +
                        " has no direction");
        normals = false;
        break;
      }
      for (const double c : {x, y, z}) unitNormals.push_back(static_cast<float>(c / length));
    }
  }

  // Each corner's vertex: the point itself for the first pair of texture
  // coordinates and normal it is given, a copy for every other pair.
  const std::size_t corners = mesh.corners.size();
  std::vector<std::uint32_t> vertexOf(corners);
  // A vertex of -1 marks a point that no corner has reached yet.
  std::vector<CornerKey> keyOf(std::size_t(surface.points), CornerKey{-1, -1, -1});
  std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> copies;
  std::vector<CornerKey> copyKeys;
  for (std::size_t c = 0; c < corners; ++c) {
    const int point = mesh.corners[c];
    const CornerKey key{point, texcoords ? mesh.cornerTexcoords[c] : -1,
                        normals ? mesh.cornerNormals[c] : -1};
    CornerKey& first = keyOf[std::size_t(point)];
    // The first corner at a point settles the point's own attributes. With 8 points, if point 5 is
    // met with texture coordinate 2 and then with 7, the first stays vertex 5 and the second
    // becomes vertex 8; later corners with 7 find 8 in `copies`.
    if (first.vertex < 0) first = key;
    if (first == key) {
      vertexOf[c] = std::uint32_t(point);
      continue;
    }
    const auto found = copies.find(key);
    if (found != copies.end()) {
      vertexOf[c] = found->second;
      continue;
    }
    // The number must be taken before copyOf grows. copyOf and copyKeys grow together, so entry v
    // - points of each belongs to vertex v.
    const auto vertex = std::uint32_t(std::size_t(surface.points) + surface.copyOf.size());
    copies.emplace(key, vertex);
    surface.copyOf.push_back(std::uint32_t(point));
    copyKeys.push_back(key);
    vertexOf[c] = vertex;
  }

  const std::size_t vertices = surface.Vertices();
  for (std::size_t v = 0; v < vertices; ++v) {
    const std::size_t point = surface.PointOf(v);
    for (int i = 0; i < 3; ++i) {
      // A copy takes the position of its point, so vertices that differ only in attributes
      // coincide.
      surface.positions.push_back(static_cast<float>(mesh.positions[point * 3 + std::size_t(i)]));
    }
    const CornerKey& key =
        v < std::size_t(surface.points) ? keyOf[v] : copyKeys[v - std::size_t(surface.points)];
    // A point on no face gets any unit normal and the corner of the image.
    if (texcoords) {
      const std::size_t t = key.texcoord < 0 ? 0 : std::size_t(key.texcoord);
      const bool none = key.texcoord < 0 || mesh.texcoords.empty();
      // OBJ counts v from the bottom of the image and a Surface from its top, so a v of 0.25
      // becomes 0.75 while u stays.
      surface.texcoords.push_back(none ? 0.0f : static_cast<float>(mesh.texcoords[t * 2]));
      surface.texcoords.push_back(none ? 0.0f
                                       : static_cast<float>(1.0 - mesh.texcoords[t * 2 + 1]));
    }
    if (normals) {
      if (key.normal < 0) {
        surface.normals.insert(surface.normals.end(), {0.0f, 0.0f, 1.0f});
      } else {
        const float* n = unitNormals.data() + std::size_t(key.normal) * 3;
        surface.normals.insert(surface.normals.end(), n, n + 3);
      }
    }
  }

  for (int f = 0; f < mesh.FaceCount(); ++f) {
    const std::size_t first = std::size_t(mesh.faceStarts[std::size_t(f)]);
    const std::size_t end = std::size_t(mesh.faceStarts[std::size_t(f) + 1]);
    // A face of n corners gives n - 2 triangles that share its first corner, in the face's
    // winding: corners a, b, c, d become (a, b, c) and (a, c, d).
    for (std::size_t c = first + 1; c + 1 < end; ++c) {
      surface.triangles.insert(surface.triangles.end(),
                               {vertexOf[first], vertexOf[c], vertexOf[c + 1]});
    }
  }
  return surface;
}

}  // namespace pcache::gltf
