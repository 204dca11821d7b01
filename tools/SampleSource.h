#pragma once

// Every input that convert and diff read, seen as one thing: a number of
// points, samples at frames, and the positions of each sample. PC2 and PTS
// files are read through the core, MDD files, OBJ sequences, glTF assets and
// USD layers by their own readers; which one a path is comes from its bytes,
// or from its pattern.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pcache {

class InputFiles;

enum class SourceKind { kPc2, kPts, kMdd, kObjSequence, kGltf, kUsdText, kUsdCrate };
const char* SourceKindName(SourceKind kind);

// Where the samples lie, in frames.
struct SampleFrames {
  // Evenly spaced: sample s at start + s * step. Both are float32 values (a
  // PC2 header holds them so), except where a retime chose them or where
  // an MDD file's times give frames beyond any float32.
  bool even = true;
  double start = 0;
  double step = 1;
  // Not evenly spaced: each sample's frame; rising unless `rises` says not.
  std::vector<double> frames;
  // False when a sample lies at or before the one ahead of it: no frame then
  // lies between them, so no resampling places frames among such samples.
  bool rises = true;
  // For a source that is not evenly spaced: its first irregular sample, in
  // words ("sample 3 lies at frame 5, where ...").
  std::string irregular;

  double FrameOf(int sample) const { return even ? start + sample * step : frames[sample]; }
  // Whether frames can be placed among the samples at all.
  bool Playable() const;
};

struct SourceOptions {
  double framesPerSecond = 25.0;  // MDD and glTF times are seconds
  // Given by the user: then it holds over the rate a glTF asset names.
  bool framesPerSecondGiven = false;
  // Of a glTF asset with several animated meshes or animations, the one to
  // read: a node's or mesh's name (or the node's number), an animation's.
  std::optional<std::string> gltfMesh;
  std::optional<std::string> gltfAnimation;
  // For an OBJ sequence, the frames to read; the other files are not opened.
  std::optional<double> firstFrame;
  std::optional<double> lastFrame;
  // For a USD layer, the path of the prim to read (--prim); other inputs
  // pass it by.
  std::optional<std::string> prim;
};

class SampleSource {
 public:
  virtual ~SampleSource() = default;

  SourceKind kind = SourceKind::kPc2;
  std::string path;
  int version = 0;  // PC2 and PTS files only
  int points = 0;
  int samples = 0;
  SampleFrames timing;
  // Frames per second, where the file states them (a USD layer's time codes
  // per second, 24 where it authors none, as applications take it; the rate
  // a glTF asset names beside its animation); 0 where the layout keeps no
  // rate.
  double statedFramesPerSecond = 0;

  // The positions of one sample, 3 * points values, bit for bit as stored.
  // Failures end the command (ToolError).
  virtual void Read(int sample, float* xyz) = 0;
  // Adds the files this source reads (an OBJ sequence's, each of them).
  virtual void AddFiles(InputFiles& files) const;
};

// Opens a PC2, PTS or MDD file, a glTF asset (its one mesh animated by morph
// weights, or the one `options` names), a USD layer (its one Mesh or Points
// prim with time-sampled points, or the one `options` names), or an OBJ
// sequence named by a pattern. Fails with exit 2 when the input is no point
// cache (saying what it is instead), cannot be read, or does not hold what
// its header says.
std::unique_ptr<SampleSource> OpenSource(const std::string& path, const SourceOptions& options);

// Where the samples of a file that stores each sample's own frame (an MDD
// file's times, an OBJ sequence's numbers) lie, by the core's rule
// (SampleSpacing.h), which the operator plays MDD files by: evenly spaced
// when they are so to the rounding of float32 times, whole frames and steps
// of whole frames or of 1/n frame then taken as exact. Otherwise `even` is
// false, and `firstIrregular` is the first sample at or before the one ahead
// of it (`rises` is then false); failing that, the first sample off the step
// of the first two, which puts it at `expectedFrame`.
struct EvenCheck {
  int firstIrregular = -1;
  double expectedFrame = 0;
};
SampleFrames FramesOfSamples(const std::vector<double>& frames, EvenCheck& check);

}  // namespace pcache
