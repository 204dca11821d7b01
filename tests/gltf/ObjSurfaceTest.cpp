// A rest mesh read from OBJ as the surface of a glTF asset: its faces as
// triangles, its texture coordinates and normals per vertex, and the copies
// of points that faces give other ones.

#include <gtest/gtest.h>

#include "ObjSurface.h"

namespace {

using pcache::gltf::Surface;

// Runs OBJ texts through the reader and SurfaceOfObj, then compares the whole surface with a table
// of expected values. Each row pairs a text with the triangles, copied points, per-vertex
// attributes and notes it must give. Rows with faulty normals or incomplete texture coordinates
// still expect their triangles, with the affected attribute empty and one note giving the reason.
struct Case {
  const char* name;
  std::string obj;
  std::vector<std::uint32_t> triangles;
  // Entry i is the point that vertex points + i repeats. In the seam case {0, 2} makes vertex 4 a
  // copy of point 0 and vertex 5 a copy of point 2, so the second face becomes 4, 5, 3.
  std::vector<std::uint32_t> copyOf;
  // Two floats per vertex, copies included, with v stored as 1 - v: "vt 0 0" is expected as 0, 1.
  std::vector<float> texcoords;
  std::vector<float> normals;
  std::vector<std::string> notes;
};

TEST(ObjSurface, FacesTextureCoordinatesAndNormalsPerVertex) {
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  const std::vector<Case> cases = {
      {"a quad in two triangles, nothing else",
       square + "f 1 2 3 4\n",
       {0, 1, 2, 0, 2, 3},
       {},
       {},
       {},
       {}},
      {"shared texture coordinates, v turned to glTF's (from the top)",
       square + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
       {0, 1, 2, 0, 2, 3},
       {},
       {0, 1, 1, 1, 1, 0, 0, 0},
       {},
       {}},
      {"normals made of unit length; a point on no face gets one too",
       square + "v 5 5 5\nvn 0 0 3\nf 1//1 2//1 3//1 4//1\n",
       {0, 1, 2, 0, 2, 3},
       {},
       {},
       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
       {}},
      {"a seam: two faces give points 0 and 2 other texture coordinates",
       square + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nf 1/1 2/2 3/3\nf 1/5 3/5 4/4\n",
       {0, 1, 2, 4, 5, 3},
       {0, 2},
       {0, 1, 1, 1, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
       {},
       {}},
      {"some corners without texture coordinates",
       square + "vt 0 0\nf 1/1 2 3\n",
       {0, 1, 2},
       {},
       {},
       {},
       {"texture coordinates left out: 2 of the mesh's 3 face corners name none"}},
      {"a normal of no length",
       square + "vn 0 0 0\nf 1//1 2//1 3//1\n",
       {0, 1, 2},
       {},
       {},
       {},
       {"normals left out: normal 1 has no direction"}},
      {"a corner names a normal not yet defined",
       square + "f 1//1 2//1 3//1\n",
       {0, 1, 2},
       {},
       {},
       {},
       {"normals left out: line 5: face corner 1//1 names a normal not yet defined (0 so far)"}},
      {"a normal that is no number",
       square + "vn 0 x 1\nf 1//1 2//1 3//1\n",
       {0, 1, 2},
       {},
       {},
       {},
       {"normals left out: line 5: a normal needs three finite numbers"}},
  };
  for (const Case& c : cases) {
    pcache::ObjMesh mesh;
    // A false result means the text was read. Rows with bad normals must pass here too, because
    // their faults are reported later through the notes.
    ASSERT_FALSE(pcache::ReadObjMeshText(c.obj, mesh)) << c.name;
    std::vector<std::string> notes;
    const Surface surface = pcache::gltf::SurfaceOfObj(mesh, notes);
    // Copies don't count as points: the seam case keeps 4 points while having 6 vertices.
    EXPECT_EQ(surface.points, mesh.VertexCount()) << c.name;
    EXPECT_EQ(surface.triangles, c.triangles) << c.name;
    EXPECT_EQ(surface.copyOf, c.copyOf) << c.name;
    // Exact float comparison works because the expected values are 0, 0.5 and 1.
    EXPECT_EQ(surface.texcoords, c.texcoords) << c.name;
    EXPECT_EQ(surface.normals, c.normals) << c.name;
    EXPECT_EQ(notes, c.notes) << c.name;
    // Every vertex sits where its point does.
    ASSERT_EQ(surface.positions.size(), surface.Vertices() * 3) << c.name;
    // Covers the copies as well: in the seam case vertex 5 must repeat the coordinates of point 2.
    for (std::size_t v = 0; v < surface.Vertices(); ++v) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(surface.positions[v * 3 + k], mesh.positions[surface.PointOf(v) * 3 + k])
            << c.name;
      }
    }
  }
}

}  // namespace
