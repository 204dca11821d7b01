#pragma once

// The vertices and polygons of an OBJ file, for tools that pair a cache with a
// mesh: a rest mesh gives a preview its faces and a glTF asset or USD layer
// its surface, an OBJ sequence gives a cache its samples.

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
  // u, v of each texture coordinate ("vt"), in file order, and for each
  // corner the 0-based one it takes, or -1 when it names none that exists.
  std::vector<double> texcoords;
  std::vector<int> cornerTexcoords;
  // x, y, z of each normal ("vn"), in file order, and for each corner the
  // 0-based one it takes, or -1 when it names none. Both empty when a normal
  // cannot be used (a "vn" line without three finite numbers, a corner that
  // names one not yet defined): `normalProblem` says why.
  std::vector<double> normals;
  std::vector<int> cornerNormals;
  std::string normalProblem;

  int VertexCount() const { return static_cast<int>(positions.size() / 3); }
  int FaceCount() const { return static_cast<int>(faceStarts.size()) - 1; }
  int TexcoordCount() const { return static_cast<int>(texcoords.size() / 2); }
};

// Reads "v x y z" (a fourth number or vertex colours after the three are
// ignored), "vt u v" (v 0 when left out, a third number ignored), "vn x y z"
// and "f" lines whose corners are "a", "a/b", "a/b/c" or "a//c", with 1-based
// indices or negative ones counting back from the last vertex (texture
// coordinate, normal) read. Every other statement (groups, materials, lines,
// points) is skipped. Faulty normals fail nothing: they are left out, and
// `normalProblem` says why. A line ends at "\n", "\r\n" or a "\r" alone, as each system
// writes them. Returns nothing on success, otherwise what is wrong, naming
// the line: "line 12: face corner 9 names a vertex not yet defined (8 so
// far)"; `mesh` is then left as it was.
std::optional<std::string> ReadObjMesh(const std::string& path, ObjMesh& mesh);
// The same for the text of an OBJ file held in memory.
std::optional<std::string> ReadObjMeshText(std::string_view text, ObjMesh& mesh);

}  // namespace pcache
