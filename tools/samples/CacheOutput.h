#pragma once

// Where a conversion writes: the layout that the output's name or --layout
// names, and a writer for each that takes the result sample after sample.
// Every file goes through the core's FileReplacement (PC2 and PTS through
// PointCacheCore): complete or untouched.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Layout.h"
#include "ObjMesh.h"
#include "ObjSequence.h"

namespace pcache {

struct OutputTarget {
  Layout layout = Layout::kPc2;
  std::string path;
  FramePattern pattern;  // an OBJ sequence's
};

// The layout from --layout (pc2, pts, mdd, obj, glb, gltf, usda, usdc) or
// else from the name's extension (.pc2, .pts, .mdd, an OBJ pattern such as
// f.%04d.obj, .glb, .gltf, .usda, and .usdc or .usd for a crate file, as
// applications write .usd). Fails with a usage error for a name that names
// none.
OutputTarget ChooseOutput(const std::string& path, const std::optional<std::string>& layout);

// What a writer is given before the first sample.
struct OutputShape {
  int points = 0;
  int samples = 0;
  double start = 0;  // frame of the first sample
  double step = 1;
  double framesPerSecond = 25;  // MDD and glTF times, a USD layer's time codes per second
  // An OBJ sequence's or USD mesh's faces, a glTF asset's rest mesh, when given.
  const ObjMesh* faces = nullptr;
  std::string source;  // named in the comment of each OBJ file
  // glTF: the weights hold each sample until the next (STEP) instead of
  // blending them (LINEAR); an asset larger than viewers load comfortably
  // is wanted.
  bool gltfStep = false;
  bool gltfLarge = false;
  // For a USD layer: its prim's name (a valid identifier), and what the
  // positions are as they arrive: the axis that is up, and the metres in a
  // unit when a scale was given.
  std::string primName;
  char upAxis = 'Z';
  std::optional<double> metersPerUnit;
};

// Beyond this a glTF asset is written only when asked for (--allow-large).
constexpr std::uint64_t kComfortableGltfBytes = std::uint64_t(256) << 20;

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The next sample, 3 * points values. Failures end the command (ToolError,
  // exit 1); what was not completed is left as it was.
  virtual void Write(const float* xyz) = 0;
  virtual void Finish() = 0;
};

// Checks that the layout can hold the result (a PTS step of whole frames,
// OBJ frame numbers that are whole) and starts writing it. Refusals are
// exit 1 with nothing written.
std::unique_ptr<SampleSink> OpenSink(const OutputTarget& target, const OutputShape& shape);

// The frame numbers in the names of an OBJ sequence's files: sample j at
// first + j * step.
struct FrameNumbers {
  long long first = 0;
  long long step = 1;
  int count = 0;
  long long At(int j) const { return first + j * step; }
  bool Holds(long long frame) const;
};
// The numbers when the result puts every sample on a whole frame, each on
// its own.
std::optional<FrameNumbers> WholeFrames(const OutputShape& shape);

}  // namespace pcache
