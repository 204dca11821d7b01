// pcache's glTF reader on arbitrary bytes: a .glb, or the JSON of a .gltf,
// with no file behind it, so that only embedded buffers can be read (a buffer
// that names a file is refused without a look at the file system).
//
// What must hold: nothing crashes, reads outside a buffer or allocates
// without a bound from a count in the input; opening either gives the
// reader's own error, with a message, or a mesh whose positions can then be
// read at its first, middle and last keyframe and between two keyframes. No
// other exception escapes the reader. Every mesh that opens is evaluated: the
// reader bounds the work of a sample by the bytes the asset holds (targets
// that share one accessor are added once, and accessors that share their
// bytes past what the buffers hold are refused), so an input that makes it
// slow is a finding, caught by the per-input time limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AnimatedMesh.h"
#include "GltfError.h"

namespace {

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
  std::vector<float> xyz(std::size_t(mesh.Points()) * 3);
  const int keys = static_cast<int>(times.size());
  for (const int key : {0, keys / 2, keys - 1}) mesh.AtKey(key, xyz.data());
  mesh.AtTime((times.front() + times.back()) / 2, xyz.data());
  mesh.AtTime(times.front() - 1, xyz.data());
  return 0;
}
