#pragma once

// Every input that pcache's commands read, seen as one thing: a number of
// points, samples at frames, and the positions of each sample. A path names
// an OBJ sequence by its pattern; any other path is opened by the core,
// whose recogniser tells a PC2, PTS or MDD file, read through PointCacheCore
// as the operator reads it (CacheSource.h); a file that is no cache is a
// glTF asset or a USD layer by its first bytes, each read by a reader of its
// own, or nothing pcache reads, refused with what it is.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "Layout.h"
#include "PlaybackVerdict.h"
#include "SampleSpacing.h"

namespace pcache {

class CacheSource;
class InputFiles;

// Where the samples lie, in frames.
struct SampleFrames {
  // Evenly spaced: sample s at start + s * step. Both are float32 values (a
  // cache header holds them so), except where a retime chose them or where
  // times give frames beyond any float32. Not evenly spaced: start and step
  // are the line from the first frame to the last, along which the operator
  // plays such samples.
  bool even = true;
  double start = 0;
  double step = 1;
  // Not evenly spaced: each sample's frame.
  std::vector<double> frames;
  // The core's rule (SampleSpacing.h): for samples that are not evenly
  // spaced, the first sample off the step and where it lies.
  pcformat::SampleSpacing spacing;
  // False when a sample lies on no frame: its time is no finite number.
  bool onFrames = true;
  // For a source that is not evenly spaced or lies on no frame: why, in
  // words ("its times are not evenly spaced: sample 3 lies at ...").
  std::string irregular;

  double FrameOf(int sample) const { return even ? start + sample * step : frames[sample]; }
  // False when a sample lies at or before the one ahead of it: no frame then
  // lies between them, so no resampling places frames among such samples.
  bool Rises() const { return spacing.firstNotRising < 0; }
};

// The options that choose how an input is read, which every command takes
// (SourceOptionSpecs): --fps, --prim, --gltf-mesh and --gltf-animation.
struct SourceOptions {
  double framesPerSecond = 25.0;  // MDD and glTF times are seconds
  // Given by the user: then it holds over the rate a glTF asset names.
  bool framesPerSecondGiven = false;
  // Times in seconds that are evenly spaced give their own rate, unless
  // --fps or --retime's FROM names it.
  bool rateFromTimes = true;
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
  // Read as the operator reads a cache (info, check, dump, plot, preview):
  // a file cut short holds the samples it holds whole, and whether it plays
  // is the verdict's to say. Otherwise (convert, diff) a cache that does
  // not hold what its header says, or whose samples lie on no frame, is
  // refused.
  bool asOperator = false;
  // Not as the operator (convert, diff): a PC2, PTS or MDD file cut short
  // in its body is read as the samples it holds whole, and a note says how
  // many of its header's count those are.
  bool wholeSamplesOfCutShort = false;
  // A glTF asset's positions as it stores them, in its Y-up axes, for a
  // command that turns them itself (convert); otherwise they are turned into
  // a Z-up cache's, as every other command shows them.
  bool storedAxes = false;
  // The point count of a PTS file that has lost its trailer, the one place
  // that keeps it (--pts-points); files that keep their count ignore it.
  std::optional<int> ptsPoints;
  // A glTF asset read at every frame (its keys step, curve or lie unevenly)
  // may make samples past kComfortableGltfBytes (--allow-large).
  bool allowLarge = false;
};

// The options of SourceOptions as rows of a command's table, and `rows`
// followed by them: the table of every command, which all read inputs.
std::vector<OptionSpec> SourceOptionSpecs();
std::vector<OptionSpec> WithSourceOptions(std::vector<OptionSpec> rows);
SourceOptions ParseSourceOptions(const Arguments& args);
// Fails with a usage error when an option of SourceOptions was given that
// none of `sources` reads (--gltf-mesh without a glTF asset, --prim without
// a USD layer, --fps without times in seconds to place, --pts-points without
// a PTS file that lost its point count, --allow-large without a glTF asset);
// `names` names the
// inputs ("IN", "A and B"). `rateUse`, when not empty, is what else --fps
// gives in this command ("OUT's rate"), which then makes it count.
class SampleSource;
void RefuseUnusedSourceOptions(const SourceOptions& options,
                               const std::vector<const SampleSource*>& sources,
                               const std::string& names, bool rateUsed = false,
                               const std::string& noRateUse = "");
// The same, before they are opened, for a command that reads many files
// (info, check) from their heads alone: an option is refused when none of
// the files that can be read reads it.
void RefuseUnusedFileOptions(const SourceOptions& options, const std::vector<std::string>& paths,
                             bool rateUsed = false);

class SampleSource {
 public:
  virtual ~SampleSource() = default;

  Layout layout = Layout::kPc2;
  std::string path;
  std::optional<int> version;  // PC2 and PTS files only
  int points = 0;
  // As the header counts them; a cache cut short holds fewer whole.
  int samples = 0;
  SampleFrames timing;
  // The rate at which times in seconds were placed on frames (MDD, glTF);
  // 0 for a layout that keeps frames.
  double framesPerSecond = 0;
  // Frames per second, where the file states them (a USD layer's time codes
  // per second, 24 where it authors none, as applications take it; the rate
  // a glTF asset names beside its animation); 0 where the layout keeps no
  // rate.
  double statedFramesPerSecond = 0;
  // True where statedFramesPerSecond is what the spacing of its times in
  // seconds gives (RateOfTimes.h); where they give none, why not.
  bool rateFromTimes = false;
  std::string noRateReason;
  // What the file says of its axes and units: a USD layer's upAxis ('Y',
  // 'Z') and metersPerUnit where it authors them; a glTF asset is Y up, in
  // metres.
  std::optional<char> statedUpAxis;
  std::optional<double> statedMetresPerUnit;
  // What of an exchange file was read, for info: a USD layer's prim ("prim
  // /World/cloth (Mesh)"), a glTF asset's node, mesh and animation; empty
  // for a cache.
  std::string readWords;

  // The positions of one sample, 3 * points values, bit for bit as stored.
  // Failures end the command (ToolError).
  virtual void Read(int sample, float* xyz) = 0;
  // Points `first` to `first + count - 1` of one sample, 3 * count values.
  virtual void ReadPoints(int sample, int first, int count, float* xyz);
  // Adds the files this source reads (an OBJ sequence's, each of them).
  virtual void AddFiles(InputFiles& files) const;
  // The faces the file holds beside its points (a USD Mesh prim's): each
  // face's corner count, and every corner's 0-based point. False when it
  // holds none; false, with `problem` set, when they cannot be carried.
  virtual bool ReadFaces(std::vector<int>& counts, std::vector<int>& corners,
                         std::string& problem) {
    (void)counts, (void)corners, (void)problem;
    return false;
  }
  // The reader and facts of a PC2, PTS or MDD file; null for other inputs.
  virtual CacheSource* Cache() { return nullptr; }
  const CacheSource* Cache() const { return const_cast<SampleSource*>(this)->Cache(); }
  // The samples whose every value the input holds: all of them but in a
  // cache cut short.
  virtual int WholeSamples() const { return samples; }
  // What playback's verdict judges (PlaybackVerdict.h): of a cache, what the
  // core read of it, as the operator judges it; of any other input, the
  // same facts from its reader.
  virtual CacheTiming Timing() const;
  // Whether it plays, and what of it is worth telling, on an object of
  // `objectPoints` points (by default any): the operator's verdict, which
  // VerdictText puts in its words.
  PlaybackVerdict Judge(int objectPoints = kAnyPointCount) const {
    return JudgeCache(Timing(), objectPoints);
  }

 private:
  // The sample ReadPoints read last, kept for the next points of it.
  std::vector<float> held_;
  int heldSample_ = -1;
};

// When an MDD file's or a glTF asset's times in seconds were placed on
// frames at pcache's default rate, which neither --fps nor the file gave,
// the note that says so (every frame it shows depends on that rate); for a
// command to print once it has succeeded.
std::optional<std::string> DefaultRateNote(const SampleSource& source,
                                           const SourceOptions& options);

// Opens what `path` names (see the top of this file). Fails with exit 2 when
// the input cannot be read, is nothing pcache reads (saying what it is
// instead), or, unless options.asOperator, does not hold what its header
// says; a cache whose header cannot be read whole fails with HeaderLost.
std::unique_ptr<SampleSource> OpenSource(const std::string& path, const SourceOptions& options);

// A cache whose header cannot be read whole: one that ends inside it, or a
// PTS file that has lost its point count with its trailer and was given
// none. For every command an input it cannot read, for check a fault of the
// file to name (`kind`).
struct HeaderLost : ToolError {
  std::string kind;
};

// Which of the files that pcache exchanges with other applications, and
// that are no cache layout, these first bytes begin: a glTF asset (a .glb's
// magic, a .gltf by its name or its JSON) or a USD layer (a crate file's
// magic, or a text layer's first line).
std::optional<Layout> ExchangeLayoutOf(const unsigned char* first, std::size_t size,
                                       const char* name);

// Where samples that each store their own frame (an MDD file's times, an
// OBJ sequence's numbers, a USD layer's time codes) lie, by the core's rule
// (SampleSpacing.h), which the operator plays MDD files by: evenly spaced
// when they are so to the rounding of float32 times, whole frames and steps
// of whole frames or of 1/n frame then taken as exact. Otherwise `even` is
// false and `spacing` names the first sample off the step.
SampleFrames FramesOfSamples(const std::vector<double>& frames);

}  // namespace pcache
