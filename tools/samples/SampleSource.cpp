/*
 * Turns an input path into an open SampleSource, from which a command reads float32 positions
 * sample by sample. OpenSource tries an OBJ sequence pattern first, then the point cache core, and
 * only what the core finds to be no cache goes on to the glTF and USD sources. The sources defined
 * here are given their path before Open, which fills in points, samples, timing and the stated
 * facts that Read and the notes then rely on. Their frame lists pass through FramesOfSamples,
 * which decides whether a start and a step describe them or the list itself must be kept. The
 * option functions parse the flags that shape a source and refuse those that no input reads.
 */
#include "SampleSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Advice.h"
#include "AnimatedMesh.h"
#include "AxisTransform.h"
#include "CacheOutput.h"
#include "CacheSource.h"
#include "Cli.h"
#include "FileRecognition.h"
#include "GltfError.h"
#include "Note.h"
#include "ObjMesh.h"
#include "ObjSequence.h"
#include "OwnInput.h"
#include "RateOfTimes.h"
#include "SampleSpacing.h"
#include "UsdLayer.h"

namespace pcache {

namespace {

// The first sample that shows that samples are not evenly spaced: one at or
// before the one ahead of it, or else the first off the step of those
// before it.
int FirstIrregular(const SampleFrames& timing) {
  // Where samples do not rise, the sample that fails to rise is the one to name, since a step
  // means nothing there. Callers ask only when the timing is uneven, and name sample k - 1 beside
  // the result, so it must be at least 1.
  return static_cast<int>(timing.Rises() ? timing.spacing.firstIrregular
                                         : timing.spacing.firstNotRising);
}

// Sample k is the file of frame number frames_[k], so a gap in the numbering makes the timing
// uneven but leaves no hole in the sample indices. Files after the first are parsed when Read asks
// for them and are not kept, which holds memory to about one mesh beyond sample 0.
class ObjSequenceSource : public SampleSource {
 public:
  void Open(const SourceOptions& options) {
    if (const auto problem = pattern_.Parse(path)) FailUsage(*problem);
    std::vector<long long> all;
    if (const auto problem = pattern_.ListFrames(all)) FailInput(path, *problem);
    // Both ends of the range are included: with files 1 to 30 and frames 10 to 20 asked for,
    // eleven are kept. The full list stays in `all`, so that the failure below can tell a sequence
    // with no files from a range that misses them.
    for (const long long frame : all) {
      if (options.firstFrame && double(frame) < *options.firstFrame) continue;
      if (options.lastFrame && double(frame) > *options.lastFrame) continue;
      frames_.push_back(frame);
    }
    if (frames_.empty()) {
      FailInput(path, all.empty() ? "no file of the sequence exists in " + pattern_.Folder()
                                  : "no file of the sequence lies in the frames asked for (" +
                                        std::to_string(all.size()) + " files from frame " +
                                        std::to_string(all.front()) + " to " +
                                        std::to_string(all.back()) + ")");
    }
    // Checked before the count is narrowed to the int that samples is.
    if (frames_.size() > static_cast<std::size_t>(INT32_MAX)) FailInput(path, "too many files");
    // Beyond these a cache's frames would be other numbers than the names'.
    for (const long long frame : {frames_.front(), frames_.back()}) {
      // Only the two ends are tested, which covers the frames between them as long as ListFrames
      // gives them in ascending order.
      if (frame < -kLargestObjFrame || frame > kLargestObjFrame) {
        FailInput(pattern_.Name(frame), "frame " + std::to_string(frame) +
                                            " lies beyond the whole frames that a cache's 32-bit "
                                            "frame numbers hold exactly (-" +
                                            std::to_string(kLargestObjFrame) + " to " +
                                            std::to_string(kLargestObjFrame) +
                                            "); --frames leaves it out");
      }
    }
    // The first file alone settles the point count for the whole sequence. Read holds the later
    // files to it, so a file that differs is found when it is reached, not here.
    samples = static_cast<int>(frames_.size());
    ObjMesh first;
    const std::string firstName = pattern_.Name(frames_.front());
    if (const auto problem = ReadObjMesh(firstName, first)) FailInput(firstName, *problem);
    points = first.VertexCount();
    if (points == 0) {
      FailInput(firstName,
                "holds no vertex (no \"v x y z\" line): the files of an OBJ sequence hold the "
                "points of its frames");
    }
    // Sample 0 is read now, once.
    first_ = std::move(first.positions);
    // Importers take an OBJ as Y up: its points come in as a Z-up cache's,
    // the inverse of the turn that writes one, unless the command turns
    // them itself.
    statedUpAxis = 'Y';
    // With storedAxes the command wants the file's own axes, so Read leaves the points unturned.
    // statedUpAxis is Y in both cases, as it tells what the file means and not what Read hands
    // out.
    turned_ = !options.storedAxes;
    std::vector<double> asFrames(frames_.begin(), frames_.end());
    timing = FramesOfSamples(asFrames);
    // An uneven sequence still opens. The sentence is built here, where the file names are known,
    // and kept in the timing for a command that needs even samples to fail with.
    if (!timing.even) {
      const int k = FirstIrregular(timing);
      timing.irregular = "its frames are not evenly spaced: " + pattern_.Name(frames_[k]) +
                         " follows " + pattern_.Name(frames_[k - 1]) +
                         ", where the step of the files before it puts frame " +
                         FormatNumber(timing.spacing.expectedFrame);
    }
  }

  // first_ stays in double precision and in the file's axes, so sample 0 can be read any number of
  // times: the turn is applied to the caller's copy, after the narrowing to float32.
  void Read(int sample, float* xyz) override {
    if (sample == 0) {
      Copy(first_, xyz);
      if (turned_) AxisTransform::SceneToCache().Apply(xyz, std::size_t(points));
      return;
    }
    const std::string name = pattern_.Name(frames_[sample]);
    ObjMesh mesh;
    if (const auto problem = ReadObjMesh(name, mesh)) FailInput(name, *problem);
    // Must come before Copy, which writes as many values as the mesh has, while the caller's
    // buffer has room for 3 * points.
    if (mesh.VertexCount() != points) {
      FailInput(name, "has " + std::to_string(mesh.VertexCount()) + " points where " +
                          pattern_.Name(frames_.front()) + " has " + std::to_string(points) +
                          ": every file of a sequence holds the same points");
    }
    Copy(mesh.positions, xyz);
    if (turned_) AxisTransform::SceneToCache().Apply(xyz, std::size_t(points));
  }

  void AddFiles(InputFiles& files) const override {
    for (const long long frame : frames_) files.Add(pattern_.Name(frame));
  }

 private:
  static void Copy(const std::vector<double>& positions, float* xyz) {
    for (std::size_t i = 0; i < positions.size(); ++i) xyz[i] = static_cast<float>(positions[i]);
  }

  FramePattern pattern_;
  std::vector<long long> frames_;
  std::vector<double> first_;  // sample 0's positions
  bool turned_ = false;
};

// The time-sampled points of one prim of a USD layer; its time codes are
// the frames.
class UsdSource : public SampleSource {
 public:
  // Unlike the other sources, this one finds its own layout, since the opened layer tells whether
  // it is text or crate. The layer takes over the bytes and lives as long as the source, so `prim`
  // and the later calls to Read and ReadFaces can refer into it.
  void Open(const SourceOptions& options) {
    auto bytes = std::make_unique<usd::FileBytes>();
    std::string error;
    if (!bytes->Open(path, error)) FailInput(path, error);
    layer_ = usd::OpenLayer(std::move(bytes), error);
    if (!layer_) FailInput(path, error);
    layout = layer_->GetEncoding() == usd::Encoding::kText ? Layout::kUsdText : Layout::kUsdCrate;
    // A negative index means that no prim could be settled on, with the reason in `error`. It has
    // to be tested before the cast, which would make a huge index of it.
    const int chosen = usd::ChoosePrim(*layer_, options.prim, error);
    if (chosen < 0) FailInput(path, error);
    prim_ = static_cast<std::size_t>(chosen);
    const usd::PointPrim& prim = layer_->Prims()[prim_];
    readWords =
        "prim " + layer_->PathOf(prim_) + (prim.typeName.empty() ? "" : " (" + prim.typeName + ")");
    if (prim.times.size() > static_cast<std::size_t>(INT32_MAX)) {
      FailInput(path, prim.path + " has more samples than a cache holds");
    }
    points = static_cast<int>(prim.points);
    samples = static_cast<int>(prim.times.size());
    statedFramesPerSecond = layer_->Facts().TimeCodeRate();
    timing = FramesOfSamples(prim.times);
    if (!timing.even) {
      const int k = FirstIrregular(timing);
      timing.irregular = "the time codes of " + prim.path +
                         " are not evenly spaced: " + FormatNumber(prim.times[k]) + " follows " +
                         FormatNumber(prim.times[k - 1]) +
                         ", where the step of those before puts the next at " +
                         FormatNumber(timing.spacing.expectedFrame);
    }
    const usd::LayerFacts& facts = layer_->Facts();
    // Any other value, or none, leaves statedUpAxis as it was, so that only an axis the layer
    // really states is passed on.
    if (facts.upAxis == "Y" || facts.upAxis == "Z") statedUpAxis = facts.upAxis[0];
    // A unit of no length, or of a negative one, would flatten or mirror
    // every position scaled by it.
    if (facts.metersPerUnit && !(std::isfinite(*facts.metersPerUnit) && *facts.metersPerUnit > 0)) {
      FailInput(path, "the layer's metersPerUnit must be a finite number above 0, not " +
                          FormatNumber(*facts.metersPerUnit));
    }
    statedMetresPerUnit = facts.metersPerUnit;
    NoteWhatIsNotCarried(prim);
  }

  void Read(int sample, float* xyz) override {
    std::string error;
    if (!layer_->ReadSample(prim_, static_cast<std::size_t>(sample), xyz, error)) {
      FailInput(path, error);
    }
  }

  // False has two meanings: with `problem` set by a check here the faces cannot be used, and with
  // both lists empty the prim simply has none. The outputs are written only once every check has
  // passed, so a failure leaves the caller's vectors untouched. Counts {4, 3} need exactly 7
  // indices, and with 8 points each must be 0 to 7.
  bool ReadFaces(std::vector<int>& counts, std::vector<int>& corners,
                 std::string& problem) override {
    usd::PrimFaces faces;
    if (!layer_->ReadFaces(prim_, faces, problem)) return false;
    if (faces.counts.empty() && faces.indices.empty()) return false;
    const std::string& prim = layer_->Prims()[prim_].path;
    // Summed in 64 bits, because many large counts can pass the 32-bit range before the test below
    // sees the total.
    std::int64_t total = 0;
    for (const std::int32_t count : faces.counts) {
      if (count < 3) {
        problem = prim + " has a face of " + std::to_string(count) + " corners";
        return false;
      }
      total += count;
    }
    if (total > INT32_MAX) {
      problem = prim + " has more face corners than pcache carries";
      return false;
    }
    if (total != std::int64_t(faces.indices.size())) {
      problem = prim + "'s faceVertexCounts add up to " + std::to_string(total) +
                " corners, and its faceVertexIndices hold " + std::to_string(faces.indices.size());
      return false;
    }
    for (const std::int32_t index : faces.indices) {
      if (index < 0 || index >= points) {
        problem = prim + "'s faceVertexIndices name point " + std::to_string(index) + " of " +
                  std::to_string(points);
        return false;
      }
    }
    counts.assign(faces.counts.begin(), faces.counts.end());
    corners.assign(faces.indices.begin(), faces.indices.end());
    return true;
  }

 private:
  // What the layer holds beyond the points, which the cache does not carry.
  void NoteWhatIsNotCarried(const usd::PointPrim& prim) const {
    const usd::LayerFacts& facts = layer_->Facts();
    if (!facts.composition.empty()) {
      std::string list;
      // Joins the entries as a sentence does: three of them read "a, b and c", two read "a and b".
      for (std::size_t i = 0; i < facts.composition.size(); ++i) {
        list += (i == 0                              ? ""
                 : i + 1 == facts.composition.size() ? " and "
                                                     : ", ") +
                facts.composition[i];
      }
      Note(path, "the layer takes " + list + " from other files, which pcache does not follow; " +
                     prim.path + " is read from this layer alone");
    }
    if (!prim.transformedAt.empty()) {
      Note(path, prim.path + " is moved by the transforms of " + prim.transformedAt +
                     ", which are not applied: the points are read in " + prim.path +
                     "'s own space");
    }
    if (facts.upAxis == "Y") {
      Note(path,
           "the layer is Y up; its points are carried in its axes (the operator plays a Y-up "
           "cache with \"Use cached Y as scene up\")");
    }
  }

  std::unique_ptr<usd::Layer> layer_;
  std::size_t prim_ = 0;
};

// A glTF mesh animated by morph weights. Its samples are the positions it
// shows at its keyframes, when they are evenly spaced and the cache's curves
// can play between them (the weights blend linearly, or the keys are at most
// a frame apart); otherwise the positions it shows at every frame from its
// first keyframe to its last. The reader gives them in glTF's axes; they are
// turned into a Z-up cache's here, the one place where reading meets them.
class GltfSource : public SampleSource {
 public:
  // The work goes in an order that matters: the rate first, since it places key times on frames;
  // then the timing of the keys; then whether the keys can serve as samples. Only if they cannot
  // are timing and samples replaced by one sample per frame, at the very end.
  void Open(const SourceOptions& options) {
    try {
      mesh_.Open(path, {options.gltfMesh, options.gltfAnimation});
    } catch (const gltf::Error& error) {
      FailInput(path, error.what());
    }
    rate_ = options.framesPerSecond;
    // A rate given by the user decides the frames even where the asset names one, while
    // statedFramesPerSecond still records the asset's. The key times are searched for a rate only
    // when neither exists and the command allows it; failing that, the default in rate_ stands and
    // noRateReason tells why.
    if (const auto named = mesh_.NamedFramesPerSecond()) {
      statedFramesPerSecond = *named;
      if (!options.framesPerSecondGiven) rate_ = *named;
    } else if (!options.framesPerSecondGiven && options.rateFromTimes) {
      const TimesRate found = RateOfTimes(mesh_.KeyTimes(), rate_);
      noRateReason = found.reason;
      if (found.rate > 0) rate_ = statedFramesPerSecond = found.rate;
      rateFromTimes = found.rate > 0;
    }
    points = mesh_.Points();
    std::vector<double> frames;
    // At 24 frames per second a key at 0.5 s lies on frame 12. A finite time can still overflow in
    // the product, so the frame is tested and not the time; the key just pushed has index size() -
    // 1.
    for (const double time : mesh_.KeyTimes()) {
      frames.push_back(time * rate_);
      if (!std::isfinite(frames.back())) {
        FailInput(path, "keyframe " + std::to_string(frames.size() - 1) + " at " +
                            FormatNumber(time) + " s lies on no frame");
      }
    }
    timing = FramesOfSamples(frames);
    framesPerSecond = rate_;
    samples = static_cast<int>(frames.size());
    const bool linear = mesh_.Interpolation() == gltf::Between::kLinear;
    // Stays empty when the keyframes themselves can be the samples; otherwise it both sends the
    // code on to reading every frame and opens the note or failure that explains it.
    std::string why;
    if (!timing.even) {
      const int k = FirstIrregular(timing);
      why = "its keyframes are not evenly spaced (key " + std::to_string(k) + " lies at frame " +
            FormatFloat32(frames[std::size_t(k)]) +
            ", where the step of those before it puts frame " +
            FormatFloat32(timing.spacing.expectedFrame) + ")";
    } else if (!linear && samples > 1 && timing.step > 1) {
      why = std::string("its weights move by ") + gltf::BetweenName(mesh_.Interpolation()) +
            " between keyframes " + FormatNumber(timing.step) + " frames apart";
    }
    statedUpAxis = 'Y';
    statedMetresPerUnit = 1.0;
    turned_ = !options.storedAxes;
    // "node" and "animation" name themselves where the asset gives no name.
    const std::string& node = mesh_.NodeWords();
    const std::string& animation = mesh_.AnimationWords();
    // rfind with position 0 tests for a prefix, so words that already begin with "node " or
    // "animation " do not get them twice.
    readWords = (node.rfind("node ", 0) == 0 ? "" : "node ") + node + ", " +
                (animation.rfind("animation ", 0) == 0 ? "" : "animation ") + animation;
    if (turned_) {
      Note(path, "axes: glTF's Y-up (x, y, z) read as a Z-up cache's " +
                     AxisTransform::SceneToCache().Formula() + ", one metre one unit");
    }
    for (const std::string& note : mesh_.Notes()) Note(path, note);
    if (why.empty()) return;
    // Every frame, from the first keyframe's (whole where float32 rounding
    // puts it a hair off one).
    const double first = FramesOfSamples({frames.front()}).start;
    const double span = frames.back() - first;
    // One sample for each whole step and one for the first frame: keys from 0 to 24 make 25. The
    // tolerance grows with the last frame's size, so a last key at 23.9999999 still counts as
    // reaching frame 24 instead of losing the last pose.
    const double count = std::floor(span + 1e-6 * std::max(1.0, std::fabs(frames.back()))) + 1;
    // Written as a negation so that a NaN fails too, and placed before the cast to int, which
    // cannot hold a larger count.
    if (!(count <= double(INT32_MAX))) {
      FailInput(path, why + ", and its " + FormatNumber(span) +
                          " frames are more samples than a cache holds");
    }
    // A few keys far apart would make samples without end from a small file.
    const double bytes = count * (12.0 * points + 4.0 * mesh_.Targets());
    if (bytes > double(kComfortableGltfBytes) && !options.allowLarge) {
      char size[64];
      std::snprintf(size, sizeof size, "%.1f MiB", bytes / (1 << 20));
      FailInput(path, why + ", and read at every frame its " + FormatNumber(count) +
                          " samples would take " + size + " (" + std::to_string(points) +
                          " points and " + std::to_string(mesh_.Targets()) +
                          " weight(s) per sample), more than the 256.0 MiB a glTF viewer loads "
                          "comfortably: read it anyway with --allow-large");
    }
    everyFrame_ = true;
    // Starts from a fresh SampleFrames, so that the keys' uneven frame list and spacing do not
    // survive beside the new start and step. Its default is an even timing.
    timing = SampleFrames();
    timing.start = first;
    timing.step = 1;
    samples = static_cast<int>(count);
    Note(path, why + ": read at every frame at " + FormatNumber(rate_) + " fps, from frame " +
                   FormatNumber(first) + " to " + FormatNumber(first + count - 1) +
                   ", as the asset moves between its keyframes");
  }

  // Reading every frame undoes the placing of keys on frames: from start 12 at 24 frames per
  // second, sample 6 is frame 18, at 0.75 s. Adding the sample index to the start is right only
  // because Open sets the step to 1 in that case; otherwise a sample is a keyframe's index.
  void Read(int sample, float* xyz) override {
    if (everyFrame_) {
      mesh_.AtTime((timing.start + sample) / rate_, xyz);
    } else {
      mesh_.AtKey(sample, xyz);
    }
    if (turned_) AxisTransform::SceneToCache().Apply(xyz, std::size_t(points));
  }

  // The asset and the buffer files beside it.
  void AddFiles(InputFiles& files) const override {
    for (const std::string& file : mesh_.Files()) files.Add(file);
  }

 private:
  gltf::AnimatedMesh mesh_;
  double rate_ = 25;
  bool everyFrame_ = false;
  bool turned_ = true;
};

// A start or step as the float32 of a cache header, kept as it is where no
// float32 holds it, so that a refusal can name it.
double AsFloat32(double value) {
  const float stored = static_cast<float>(value);
  return std::isfinite(stored) ? stored : value;
}

}  // namespace

// The names here must match those that ParseSourceOptions looks up. The other fields of
// SourceOptions, such as the frame range or storedAxes, have no row here and are left to the
// command.
std::vector<OptionSpec> SourceOptionSpecs() {
  return {
      {"--fps", "", "F",
       "frames per second that place MDD and glTF seconds on frames (default 25, or the "
       "file's own)"},
      {"--prim", "", "PATH", "the prim of a USD layer to read"},
      {"--gltf-mesh", "", "NAME",
       "the animated mesh of a glTF asset to read (a node's or mesh's name)"},
      {"--gltf-animation", "", "NAME", "the animation of a glTF asset to read"},
      {"--pts-points", "", "N",
       "the point count of a PTS file cut short before or in its trailer, the one place that "
       "keeps it"},
      {"--allow-large", "", "",
       "read a glTF asset at every frame past what a browser loads comfortably (convert: "
       "write one)"},
  };
}

std::vector<OptionSpec> WithSourceOptions(std::vector<OptionSpec> rows) {
  // The temporary vector lives until the loop ends, so its rows can be moved out.
  for (OptionSpec& row : SourceOptionSpecs()) rows.push_back(std::move(row));
  return rows;
}

SourceOptions ParseSourceOptions(const Arguments& args) {
  SourceOptions options;
  if (const auto fps = args.Value("--fps")) {
    options.framesPerSecond = ParseNumber(*fps, "--fps");
    // The negated test refuses NaN as well as zero and negative rates. That a rate was given is
    // recorded apart from its value, since a given 25 must override a file's rate and the default
    // 25 must not.
    if (!(options.framesPerSecond > 0)) FailUsage("--fps must be above 0, not \"" + *fps + "\"");
    options.framesPerSecondGiven = true;
  }
  options.gltfMesh = args.Value("--gltf-mesh");
  options.gltfAnimation = args.Value("--gltf-animation");
  options.prim = args.Value("--prim");
  if (const auto text = args.Value("--pts-points")) {
    // Parsed in 64 bits and checked against the range before it is narrowed to int.
    const std::int64_t count = ParseInteger(*text, "--pts-points");
    if (count < 1 || count > INT32_MAX) {
      FailUsage("--pts-points must be a count of points, 1 to 2147483647, not \"" + *text + "\"");
    }
    options.ptsPoints = static_cast<int>(count);
  }
  options.allowLarge = args.Has("--allow-large");
  return options;
}

namespace {

// What decides whether an input reads an option of SourceOptions.
struct InputFacts {
  Layout layout = Layout::kPc2;
  bool ptsPointsLost = false;
};

// An option is accepted as soon as one input reads it, so a command with mixed inputs can still
// take it; with no inputs at all, every option checked here is refused. `none` ends each message
// with the command's own words for its inputs. `rateUsed` lets --fps through where the command
// itself has a use for the rate.
void RefuseUnread(const SourceOptions& options, const std::vector<InputFacts>& inputs,
                  const std::string& none, bool rateUsed, const std::string& noRateUse) {
  const auto any = [&inputs](auto is) { return std::any_of(inputs.begin(), inputs.end(), is); };
  if ((options.gltfMesh || options.gltfAnimation) &&
      !any([](const InputFacts& in) { return IsGltf(in.layout); })) {
    FailUsage("--gltf-mesh and --gltf-animation choose what to read of a glTF asset: " + none);
  }
  if (options.prim && !any([](const InputFacts& in) { return IsUsd(in.layout); })) {
    FailUsage("--prim chooses a prim of a USD layer: " + none);
  }
  const auto timed = [](const InputFacts& in) {
    return KeepsTimes(in.layout) || IsGltf(in.layout);
  };
  if (options.framesPerSecondGiven && !rateUsed && !any(timed)) {
    FailUsage(
        "--fps has no effect here: it places an MDD file's or a glTF asset's times in "
        "seconds on frames, and " +
        none + noRateUse);
  }
  if (options.allowLarge && !any([](const InputFacts& in) { return IsGltf(in.layout); })) {
    FailUsage(
        "--allow-large shapes a glTF asset past the 256.0 MiB a glTF viewer loads comfortably, "
        "read at every frame (or written by convert): " +
        none);
  }
  if (options.ptsPoints && !any([](const InputFacts& in) { return in.ptsPointsLost; })) {
    FailUsage("--pts-points gives the point count of a PTS file that lost it with its trailer: " +
              none);
  }
}

}  // namespace

void RefuseUnusedSourceOptions(const SourceOptions& options,
                               const std::vector<const SampleSource*>& sources,
                               const std::string& none, bool rateUsed,
                               const std::string& noRateUse) {
  std::vector<InputFacts> inputs;
  for (const SampleSource* source : sources) {
    const CacheSource* cache = source->Cache();
    // Cache() is null for a source that is no point cache, and the test before it keeps that from
    // being followed.
    inputs.push_back({source->layout, cache && cache->Recognition().ptsPointsLost});
  }
  RefuseUnread(options, inputs, none, rateUsed, noRateUse);
}

// Judges the files by their first bytes, without opening them as sources, in the same order as
// OpenSource: the sequence pattern by its name, then a cache, then an exchanged file. The two
// orders must agree, or an option could be refused for a file that would have read it.
void RefuseUnusedFileOptions(const SourceOptions& options, const std::vector<std::string>& paths,
                             bool rateUsed) {
  std::vector<InputFacts> inputs;
  for (const std::string& path : paths) {
    InputFacts in;
    pcformat::FileHead head;
    int error = 0;
    if (FramePattern::NamesObjSequence(path)) {
      in.layout = Layout::kObjSequence;
    } else if (!pcformat::ReadFileHead(path.c_str(), head, error) || !head.regular) {
      continue;  // the command names what is wrong with it
    } else {
      const pcformat::Recognition told = pcformat::Recognise(head.Bytes(path.c_str()));
      if (told.IsCache()) {
        in.layout = LayoutOfCore(told.layout);
        in.ptsPointsLost = told.ptsPointsLost;
      } else if (const auto exchanged =
                     ExchangeLayoutOf(head.first, head.firstSize, path.c_str())) {
        in.layout = *exchanged;
      } else {
        continue;
      }
    }
    inputs.push_back(in);
  }
  RefuseUnread(options, inputs, paths.size() == 1 ? "FILE is none" : "no FILE is one", rateUsed,
               "");
}

// The rate found from the times has to be asked about first: GltfSource sets statedFramesPerSecond
// for it too, so the next test would take it for a rate the file names and say nothing. What is
// left are sources that keep seconds and got the default rate, where noRateReason adds why if it
// is set.
std::optional<std::string> DefaultRateNote(const SampleSource& source,
                                           const SourceOptions& options) {
  if (options.framesPerSecondGiven) return std::nullopt;
  if (source.rateFromTimes) {
    const std::string rate = RateWords(source.statedFramesPerSecond);
    return NoteLine(source.path, "its times in seconds lie 1/" + rate + " s apart: read at " +
                                     rate + " frames per second (--fps gives another)");
  }
  if (source.statedFramesPerSecond > 0) return std::nullopt;
  if (!KeepsTimes(source.layout) && !IsGltf(source.layout)) return std::nullopt;
  const std::string why = source.noRateReason.empty() ? "" : ", as " + source.noRateReason;
  return NoteLine(source.path, "its times in seconds lie on frames at " +
                                   FormatNumber(options.framesPerSecond) +
                                   " frames per second, pcache's default rate" + why +
                                   " (--fps N gives the rate)");
}

// Serves a range of points by reading the whole sample once and keeping it, so asking for one
// sample in pieces costs a single Read, while switching between samples reads again each time. For
// first 10 and count 2 it copies held values 30 to 35. The caller keeps first + count within
// points.
void SampleSource::ReadPoints(int sample, int first, int count, float* xyz) {
  if (sample != heldSample_) {
    held_.resize(std::size_t(points) * 3);
    heldSample_ = -1;  // until it is read whole
    Read(sample, held_.data());
    heldSample_ = sample;
  }
  const float* from = held_.data() + 3 * std::size_t(first);
  std::copy(from, from + 3 * std::size_t(count), xyz);
}

void SampleSource::AddFiles(InputFiles& files) const {
  files.Add(path);
}

// Takes the members as they stand, so it means something only once the source is open. For a glTF
// asset read at every frame it tells of those frames and not of the keys.
CacheTiming SampleSource::Timing() const {
  CacheTiming judged;
  judged.layout = -1;  // none of the core's
  judged.numPoints = points;
  judged.numSamples = samples;
  judged.wholeSamples = WholeSamples();
  judged.startFrame = timing.start;
  judged.step = timing.step;
  judged.spacing = timing.spacing;
  return judged;
}

// A start and a step are worked out even for uneven samples; `even` tells whether they describe
// the samples, and if not, `frames` holds each one's place. No samples leave the defaults, and the
// return comes before front(), which an empty vector does not allow. A single sample has a start
// but keeps the default step.
SampleFrames FramesOfSamples(const std::vector<double>& frames) {
  SampleFrames timing;
  timing.spacing = pcformat::SpacingOf(static_cast<std::int64_t>(frames.size()),
                                       [&frames](std::int64_t k) { return frames[k]; });
  const std::size_t n = frames.size();
  if (n == 0) return timing;
  const pcformat::SampleSpacing& spacing = timing.spacing;
  const double first = frames.front();
  timing.start = AsFloat32(pcformat::SnapToWholeFrame(first, spacing.rounding));
  if (n > 1) {
    // The step is taken over the whole span, so the rounding of single frames does not add up:
    // frames 0, 10, 20, 30 give 30 / 3 = 10. Each end may be off by the rounding, so the step may
    // be off by twice that, shared among the n - 1 intervals, and it snaps to a whole number
    // within this.
    const double fit = (frames.back() - first) / double(n - 1);
    timing.step = AsFloat32(pcformat::SnapToWholeStep(fit, 2 * spacing.rounding / double(n - 1)));
  }
  if (spacing.even) return timing;
  timing.even = false;
  timing.frames = frames;
  for (double& frame : timing.frames) frame = pcformat::SnapToWholeFrame(frame, spacing.rounding);
  return timing;
}

// The signatures are tried before the .gltf name and the JSON, so a binary asset with a .gltf name
// is still taken as binary. `name` may be null, and then the content alone decides. Bytes that are
// all blank leave `start` at npos, which is tested before it is used as an index.
std::optional<Layout> ExchangeLayoutOf(const unsigned char* first, std::size_t size,
                                       const char* name) {
  if (const auto encoding = usd::RecogniseLayer(first, size)) {
    return *encoding == usd::Encoding::kText ? Layout::kUsdText : Layout::kUsdCrate;
  }
  // A .gltf's JSON names its asset near its start, where writers put it.
  const std::string_view head(reinterpret_cast<const char*>(first), size);
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (head.compare(0, 4, "glTF") == 0) return Layout::kGlb;
  if ((name && ExtensionOf(name) == ".gltf") ||
      (start != std::string_view::npos && head[start] == '{' &&
       head.find("\"asset\"") != std::string_view::npos)) {
    return Layout::kGltf;
  }
  return std::nullopt;
}

namespace {

// A file the core opened and found no cache: one of the files pcache
// exchanges, or nothing pcache reads.
std::unique_ptr<SampleSource> OpenExchangeFile(const std::string& path,
                                               const SourceOptions& options,
                                               const pcformat::Recognition& recognised) {
  pcformat::FileHead head;
  int error = 0;
  if (!pcformat::ReadFileHead(path.c_str(), head, error)) {
    FailInput(path, error != 0 ? CacheFile::ErrorText(error)
                               : "the file was cut short while it was read");
  }
  const auto layout = ExchangeLayoutOf(head.first, head.firstSize, path.c_str());
  // The head has already told .glb from .gltf, and GltfSource does not find this out itself, so
  // its layout is set here.
  if (layout && IsGltf(*layout)) {
    auto source = std::make_unique<GltfSource>();
    source->layout = *layout;
    source->path = path;
    source->Open(options);
    return source;
  }
  // Whatever is not glTF is taken for USD, which holds while ExchangeLayoutOf returns only those
  // two families. A new layout there needs a branch of its own before this one.
  if (layout) {
    auto source = std::make_unique<UsdSource>();
    source->path = path;
    source->Open(options);
    return source;
  }
  // Every case ends in FailInput, which does not come back, so there is neither a break nor a
  // return after the switch.
  switch (recognised.kind) {
    case pcformat::FileKind::kObj:
      FailInput(path, std::string(recognised.text) +
                          ", no point cache (pcache reads a sequence of OBJ files through a "
                          "pattern such as f.%04d.obj)");
    case pcformat::FileKind::kText:
      FailInput(path, std::string(recognised.text) + ", no point cache");
    default:
      FailInput(path, recognised.text);
  }
}

}  // namespace

// A pattern is no file on disk, so it has to be recognised by its name before the core tries to
// open it.
std::unique_ptr<SampleSource> OpenSource(const std::string& path, const SourceOptions& options) {
  if (FramePattern::NamesObjSequence(path)) {
    auto source = std::make_unique<ObjSequenceSource>();
    source->layout = Layout::kObjSequence;
    source->path = path;
    source->Open(options);
    return source;
  }
  // The core opens the file once, and its recogniser tells what it is.
  auto core = std::make_unique<PointCacheCore>();
  // The rate and the lost point count are handed over before OpenCache, the call that reads the
  // file.
  core->SetFrameRate(options.framesPerSecond);
  if (options.ptsPoints) core->SetLostPtsPointCount(*options.ptsPoints);
  if (core->OpenCache(path.c_str(), pcformat::kLoadStream) != 1) {
    // The two kinds of lost header are thrown with a kind and an exit code of their own, so a
    // caller can tell them from an input that is simply refused. The other reasons go through
    // FailInput.
    HeaderLost lost;
    lost.exitCode = kExitUsage;
    lost.file = path;
    switch (core->GetOpenReason()) {
      case OpenReason::kNotACache:
        return OpenExchangeFile(path, options, core->GetRecognition());
      case OpenReason::kShorterThanHeader:
        lost.kind = "too-short-for-header";
        lost.message = core->GetOpenReasonText();
        throw lost;
      case OpenReason::kPointCountLost:
        lost.kind = "pts-point-count-lost";
        lost.message = std::string(core->GetRecognition().text) + kLostPointCountAdvice;
        throw lost;
      default:
        FailInput(path, core->GetOpenReasonText());
    }
  }
  auto source = std::make_unique<CacheSource>(std::move(core), path);
  // Only a rate that nobody gave is looked for in the times; a given --fps is left alone.
  if (KeepsTimes(source->layout) && options.rateFromTimes && !options.framesPerSecondGiven) {
    source->TakeRateOfTimes(options.framesPerSecond);
  }
  // As the operator, a cut-short or irregular cache is let through for the caller to judge.
  // Otherwise the file must be whole, unless the command accepts the whole samples of a cut one
  // and KeepWholeSamples manages to keep them; without that permission it is not even called. The
  // test of frames comes last, once the rate and the samples are settled.
  if (!options.asOperator) {
    if (!options.wholeSamplesOfCutShort || !source->KeepWholeSamples()) source->RequireWhole();
    if (!source->timing.onFrames) FailInput(path, source->timing.irregular);
  }
  return source;
}

}  // namespace pcache
