#pragma once

// The vertices and polygons of an OBJ file, for tools that pair a cache with a
// mesh: a rest mesh gives a preview its faces, an OBJ sequence gives a cache
// its samples.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcache {

struct ObjMesh {
  // x, y, z of each vertex, in file order.
  std::vector<double> positions;
  // Face f runs over corners[faceStarts[f]] to corners[faceStarts[f + 1] - 1]:
  // 0-based vertex indices, at least three per face.
  std::vector<int> faceStarts{0};
  std::vector<int> corners;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
  int FaceCount() const { return static_cast<int>(faceStarts.size()) - 1; }
};

// Reads "v x y z" (a fourth number or vertex colours after the three are
// ignored) and "f" lines whose corners are "a", "a/b", "a/b/c" or "a//c", with
// 1-based indices or negative ones counting back from the last vertex read.
// Every other statement (normals, texture coordinates, groups, materials,
// lines, points) is skipped. A line ends at "\n", "\r\n" or a "\r" alone, as
// each system writes them. Returns nothing on success, otherwise what is
// wrong, naming the line: "line 12: face corner 9 names a vertex not yet
// defined (8 so far)"; `mesh` is then left as it was.
std::optional<std::string> ReadObjMesh(const std::string& path, ObjMesh& mesh);
// The same for the text of an OBJ file held in memory.
std::optional<std::string> ReadObjMeshText(std::string_view text, ObjMesh& mesh);

}  // namespace pcache
