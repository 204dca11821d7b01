#pragma once

// Writes a cache as a glTF 2.0 asset: the surface at rest, one morph target
// per sample holding that sample's positions relative to the rest, and an
// animation of the morph weights that shows sample j alone at its time,
// (start + j * step) / fps seconds, and blends neighbouring samples between
// their times (LINEAR) or holds each until the next (STEP). The targets are
// named by their frames ("frame 12.5"), in the mesh's extras.targetNames and
// in their accessors' names, and the animation names its frame rate in its
// extras (framesPerSecond). Positions come in glTF's axes, already converted.
//
// Each sample's offsets are chosen so that the rest plus them gives the
// sample's float32 values back exactly wherever such an offset exists
// (always where a value lies within a factor of two of the rest's), so that
// a reader that adds them in double or in float32 shows the cache's own
// positions on every keyframe where the rest lies near the samples; where
// none exists, the sum is at most one float32 step (at the larger of the
// two magnitudes) off.
//
// With normals and faces, each target carries its normals too (MorphNormals),
// so that lighting follows the motion.

#include <cstdint>
#include <string>
#include <vector>

#include "AnimatedMesh.h"
#include "Surface.h"

namespace pcache::gltf {

enum class Container {
  kGlb,   // one file: the JSON and the buffer
  kGltf,  // the JSON, and its buffer in a .bin file beside it
};

struct AnimationTiming {
  int samples = 0;
  double start = 0;  // the frame of the first sample
  double step = 1;   // frames from one sample to the next
  double framesPerSecond = 25;
  Between between = Between::kLinear;  // kLinear or kStep
};

class AssetWriter {
 public:
  // Lays the asset out; nothing is held yet. `name` names the mesh, its node
  // and the animation. Throws Error when two samples would fall on one
  // float32 time or a time is not a finite number.
  AssetWriter(Surface surface, const AnimationTiming& timing, std::string name);

  // The size of the asset's buffer, known before any sample is given.
  std::uint64_t BufferBytes() const { return layout_.total; }

  // The next sample: 3 * points values, in glTF's axes. Throws Error at a
  // value that is not a finite number (which a caller better names in its
  // own axes first).
  void Add(const float* xyz);

  // Writes the asset, every file through FileReplacement: a .glb whole or
  // not at all; a .gltf and its .bin as one batch (FileReplacementBatch),
  // both written whole before they take their places together, so that a
  // failure leaves both as they were (unless the system refuses the .gltf
  // the very move it allowed its .bin, which the error then says).
  // Throws Error.
  void Write(Container container, const std::string& path);

  // The buffer file of a .gltf: its name with the extension .bin.
  static std::string BufferPathOf(const std::string& gltfPath);

 private:
  struct Layout {
    std::uint64_t indices = 0, indexSize = 0, positions = 0, normals = 0, texcoords = 0, points = 0,
                  times = 0, weights = 0, targets = 0, targetNormals = 0, total = 0;
  };
  void Fill();
  bool NormalsMove() const { return !surface_.normals.empty() && !surface_.triangles.empty(); }
  std::string Json(Container container, const std::string& bufferUri) const;

  Surface surface_;
  AnimationTiming timing_;
  std::string name_;
  Layout layout_;
  std::vector<float> times_;
  std::vector<std::string> targetNames_;
  std::vector<unsigned char> buffer_;
  std::vector<float> targetMin_, targetMax_;  // 3 per sample
  std::vector<double> restNormals_;           // per point, from the rest's faces
  int added_ = 0;
};

}  // namespace pcache::gltf
