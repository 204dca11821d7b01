#pragma once

// A mesh of a glTF asset animated by its morph target weights, as Blender,
// three.js and other tools export shape-key animation: at a time it shows its
// rest positions plus each morph target's offsets times that target's weight
// then. Opening reads the whole asset into memory and checks every accessor
// the animation uses against the bytes behind it; reading positions then
// cannot fail. Positions are in glTF's axes and the mesh's own space: the
// transform of the node that shows it is not applied.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pcache::gltf {

enum class Between { kStep, kLinear, kCubicSpline };
const char* BetweenName(Between between);

// Which animated mesh to read, when an asset has several.
struct MeshChoice {
  std::optional<std::string> mesh;       // a node's name, its mesh's name or the node's number
  std::optional<std::string> animation;  // an animation's name or number
};

class AnimatedMesh {
 public:
  AnimatedMesh();
  ~AnimatedMesh();
  AnimatedMesh(const AnimatedMesh&) = delete;
  AnimatedMesh& operator=(const AnimatedMesh&) = delete;

  // Reads a .glb or .gltf file, and the buffers that a .gltf keeps in files
  // in its folder. Throws Error when the asset cannot be read or holds no
  // mesh animated by morph weights that a cache can take.
  void Open(const std::string& path, const MeshChoice& choice);
  // The same for bytes with no file behind them: every buffer must be
  // embedded (the binary chunk of a .glb, or data in the JSON).
  void OpenBytes(const unsigned char* data, std::size_t size, const MeshChoice& choice);

  // The points: the vertices of the mesh's primitives, one after another.
  int Points() const;
  int Targets() const;
  // The animation's keyframes, in seconds, rising.
  const std::vector<double>& KeyTimes() const;
  Between Interpolation() const;
  // The frame rate an asset names beside its animation (pcache writes it).
  std::optional<double> NamedFramesPerSecond() const;
  // What was read, in words: node "Grid" (mesh "Plane"), animation "Wave".
  const std::string& Description() const;
  // Its two parts: the node with its mesh ("Grid" (mesh "Plane"), node 2),
  // and the animation ("Wave", animation 0).
  const std::string& NodeWords() const;
  const std::string& AnimationWords() const;
  // What the cache will not hold of the asset, one sentence each.
  const std::vector<std::string>& Notes() const;
  // The files read: the asset and its buffers.
  const std::vector<std::string>& Files() const;

  // The positions at keyframe `key`, or at a time in seconds (the first
  // key's before it, the last key's after it): 3 * Points() values.
  void AtKey(int key, float* xyz) const;
  void AtTime(double seconds, float* xyz) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pcache::gltf
