#pragma once

// The vertices and polygons of an OBJ file, for tools that pair a cache with a
// mesh: a rest mesh gives a preview its faces and a glTF asset its surface, an
// OBJ sequence gives a cache its samples.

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

  // Texture coordinates (u, v) and normals (x, y, z) in file order, and for
  // each corner the 0-based index of its own, -1 where it names none. Empty
  // when no corner names one, or when the file's texture coordinates or
  // normals cannot be used: `texcoordProblem` or `normalProblem` says why.
  std::vector<double> texcoords;
  std::vector<double> normals;
  std::vector<int> cornerTexcoords;
  std::vector<int> cornerNormals;
  std::string texcoordProblem;
  std::string normalProblem;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
  int FaceCount() const { return static_cast<int>(faceStarts.size()) - 1; }
};

// Reads "v x y z" (a fourth number or vertex colours after the three are
// ignored) and "f" lines whose corners are "a", "a/b", "a/b/c" or "a//c", with
// 1-based indices or negative ones counting back from the last vertex read;
// "vt u [v]" and "vn x y z" give the corners' texture coordinates and normals.
// Every other statement (groups, materials, lines, points) is skipped. A line
// ends at "\n", "\r\n" or a "\r" alone, as each system writes them. Returns
// nothing on success, otherwise what is wrong with the vertices or faces,
// naming the line: "line 12: face corner 9 names a vertex not yet defined (8
// so far)"; `mesh` is then left as it was. Faulty texture coordinates or
// normals fail nothing: they are left out, and the problem fields say why.
std::optional<std::string> ReadObjMesh(const std::string& path, ObjMesh& mesh);
// The same for the text of an OBJ file held in memory.
std::optional<std::string> ReadObjMeshText(std::string_view text, ObjMesh& mesh);

}  // namespace pcache
