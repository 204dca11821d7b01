#pragma once

// glTF's axes are Y up, its unit the metre. A cache is Z up by the operator's
// convention: the operator takes a cached (x, y, z) into its Y-up scene as
// (x, z, -y), and the recorder writes the scene's (x, y, z) as (x, -z, y).
// The writer and the reader of this folder work in glTF's axes alone; these
// are the turns between the two, the operator's and the recorder's, exact in
// float32 (a swap and a negation), one cache unit one metre.

#include <cstddef>

namespace pcache::gltf {

// Said once by every conversion, so that a user sees what became of the axes.
inline constexpr const char* kCacheToGltfAxes =
    "axes: the cache's Z-up (x, y, z) written as glTF's Y-up (x, z, -y), one unit one metre";
inline constexpr const char* kGltfToCacheAxes =
    "axes: glTF's Y-up (x, y, z) read as a Z-up cache's (x, -z, y), one metre one unit";

// `count` vectors of x, y, z in place.
inline void CacheToGltf(float* xyz, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, xyz += 3) {
    const float y = xyz[1];
    xyz[1] = xyz[2];
    xyz[2] = -y;
  }
}

inline void GltfToCache(float* xyz, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, xyz += 3) {
    const float y = xyz[1];
    xyz[1] = -xyz[2];
    xyz[2] = y;
  }
}

}  // namespace pcache::gltf
