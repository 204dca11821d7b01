// pcache's glTF reader on arbitrary bytes: a .glb, or the JSON of a .gltf,
// with no file behind it, so that only embedded buffers can be read (a buffer
// that names a file is refused without a look at the file system).
//
// What must hold: nothing crashes, reads outside a buffer or allocates
// without a bound from a count in the input; opening either gives the
// reader's own error, with a message, or a mesh whose positions can then be
// read at its first, middle and last keyframe and between two keyframes. No
// other exception escapes the reader. An asset whose evaluation would cost
// more than a few million multiplications (morph targets that share one
// accessor can ask for that from a small input) is opened, not evaluated.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AnimatedMesh.h"
#include "GltfError.h"

namespace {

constexpr double kMostWork = 4e6;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_gltf: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pcache::gltf::AnimatedMesh mesh;
  try {
    mesh.OpenBytes(data, size, {});
  } catch (const pcache::gltf::Error& error) {
    if (std::string(error.what()).empty()) Broken("an error without a message");
    return 0;
  }
  const std::vector<double>& times = mesh.KeyTimes();
  if (mesh.Points() <= 0 || times.empty()) Broken("an open mesh without points or keyframes");
  if (double(mesh.Points()) * mesh.Targets() > kMostWork) return 0;
  std::vector<float> xyz(std::size_t(mesh.Points()) * 3);
  const int keys = static_cast<int>(times.size());
  for (const int key : {0, keys / 2, keys - 1}) mesh.AtKey(key, xyz.data());
  mesh.AtTime((times.front() + times.back()) / 2, xyz.data());
  mesh.AtTime(times.front() - 1, xyz.data());
  return 0;
}
