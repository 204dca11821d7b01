#pragma once

// A rest mesh read from OBJ as the surface of a glTF asset.

#include <string>
#include <vector>

#include "ObjMesh.h"
#include "Surface.h"

namespace pcache::gltf {

// The surface of `mesh`, whose vertices are the cache's points, in the
// mesh's own axes: faces become triangles (fans of their corners), and a
// vertex whose corners differ in texture coordinates or normals is copied
// once for each other pair. Texture coordinates and normals are kept when
// every corner names one (normals made of unit length); otherwise they are
// left out, and `notes` says why when some corners name one or they cannot
// be used.
Surface SurfaceOfObj(const ObjMesh& mesh, std::vector<std::string>& notes);

}  // namespace pcache::gltf
