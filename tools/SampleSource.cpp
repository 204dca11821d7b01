/*
 * Gives the different animated-point inputs one face: a point count, the frames of the samples,
 * and a read of one sample's positions. OpenSource picks the subclass, testing for an OBJ pattern
 * before it asks RecogniseInput, and sets path before Open, because Open names path in its
 * failures. Open, or the constructor for PC2 and PTS, fills points, samples and timing and leaves
 * a ready reader in the object; Read depends on both. Sources that know each sample's own frame
 * hand the list to FramesOfSamples, which settles on a start and step or keeps the list. Failures
 * leave as exceptions.
 */
#include "SampleSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "AnimatedMesh.h"
#include "Axes.h"
#include "CacheInput.h"
#include "Cli.h"
#include "FileKind.h"
#include "GltfError.h"
#include "MddFile.h"
#include "ObjMesh.h"
#include "ObjSequence.h"
#include "OwnInput.h"
#include "SampleSpacing.h"
#include "UsdLayer.h"

namespace pcache {

namespace {

// Times and frames from float32 seconds, with the digits a float32 holds.
std::string Seven(double value) {
  // The longest result, such as -1.234567e-308, has 14 characters and a terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// The core reads at most this many values in one call.
constexpr int kReadChunk = 1 << 20;

// Needs no Open: the cache is already open and checked when OpenSource builds this. The header
// gives a start and a step, so timing keeps its default of evenly spaced.
class CacheSource : public SampleSource {
 public:
  explicit CacheSource(OpenedCache opened) : cache_(std::move(opened)) {
    // Taken from the member, because the parameter has been moved from by now.
    const CacheFacts& facts = cache_.facts;
    kind = facts.pc2 ? SourceKind::kPc2 : SourceKind::kPts;
    version = facts.version;
    points = facts.numPoints;
    samples = facts.numSamples;
    timing.start = facts.startFrame;
    timing.step = facts.sampleRate;
  }

  void Read(int sample, float* xyz) override {
    PointCacheCore& core = *cache_.core;
    // Placed once per sample. The chunks below follow on from one another, so nothing else may
    // move the core between them.
    core.AddressData(sample, points);
    // Widened before the multiplication, since 3 * points overflows a 32-bit int above 715,827,882
    // points. With 1,000,000 points there are 3,000,000 values, read as 1,048,576 twice and then
    // 902,848.
    for (std::int64_t left = std::int64_t(points) * 3; left > 0;) {
      const int count = static_cast<int>(std::min<std::int64_t>(left, kReadChunk));
      core.ReadFloats(xyz, count);
      xyz += count;
      left -= count;
    }
  }

 private:
  OpenedCache cache_;
};

class MddSource : public SampleSource {
 public:
  // The rate is needed at opening because the file's times are seconds while timing counts frames.
  void Open(double framesPerSecond) {
    std::string error;
    if (!reader_.Open(path, error)) FailInput(path, error);
    Describe(framesPerSecond);
  }

  void Read(int sample, float* xyz) override {
    std::string error;
    if (!reader_.ReadFrame(sample, xyz, error)) FailInput(path, error);
  }

 private:
  // Fills the counts and timing from the opened reader, and puts into words why the samples are
  // uneven, if they are. It needs reader_ to be open.
  void Describe(double framesPerSecond) {
    points = reader_.Points();
    samples = reader_.Frames();
    std::vector<double> frames;
    for (const float time : reader_.Times()) {
      // At 25 fps the time 0.04 s, a float32 of about 0.0399999991, gives frame 0.99999998.
      // FramesOfSamples has to allow for such rounding.
      frames.push_back(double(time) * framesPerSecond);
      // Stops a time that is infinite or NaN, or that overflows when multiplied, before the
      // spacing is judged. The value was just pushed, so its index is size() - 1.
      if (!std::isfinite(frames.back())) {
        FailInput(path, "sample " + std::to_string(frames.size() - 1) + " has the time " +
                            FormatNumber(time) + " s, which places it on no frame");
      }
    }
    EvenCheck check;
    timing = FramesOfSamples(frames, check);
    if (timing.even) return;
    const int k = check.firstIrregular;
    const std::vector<float>& times = reader_.Times();
    // In this case FramesOfSamples leaves check.expectedFrame at 0, so the message compares the
    // two neighbouring times instead of naming an expected frame.
    if (!timing.rises) {
      timing.irregular = "its times do not rise: sample " + std::to_string(k) + " lies at " +
                         Seven(times[k]) + " s, not after sample " + std::to_string(k - 1) +
                         " at " + Seven(times[k - 1]) + " s";
      return;
    }
    timing.irregular = "its times are not evenly spaced: sample " + std::to_string(k) +
                       " lies at " + Seven(times[k]) + " s (frame " + Seven(frames[k]) + " at " +
                       FormatNumber(framesPerSecond) +
                       " fps), where the step of the samples before it puts it at frame " +
                       Seven(check.expectedFrame);
  }

  MddReader reader_;
};

class ObjSequenceSource : public SampleSource {
 public:
  // Lists the files, keeps the frames asked for, and opens just the first of them to learn the
  // point count. The other files are held against that count when Read reaches them.
  void Open(const SourceOptions& options) {
    if (const auto problem = pattern_.Parse(path)) FailUsage(*problem);
    std::vector<long long> all;
    if (const auto problem = pattern_.ListFrames(all)) FailInput(path, *problem);
    for (const long long frame : all) {
      // Both ends are inclusive: 10 to 20 keeps frames 10 and 20. The limits may be fractions, so
      // a first frame of 10.5 begins at 11.
      if (options.firstFrame && double(frame) < *options.firstFrame) continue;
      if (options.lastFrame && double(frame) > *options.lastFrame) continue;
      frames_.push_back(frame);
    }
    // The unfiltered list is kept apart so that the message can tell an empty folder from a range
    // that misses the files.
    if (frames_.empty()) {
      FailInput(path, all.empty() ? "no file of the sequence exists in " + pattern_.Folder()
                                  : "no file of the sequence lies in the frames asked for (" +
                                        std::to_string(all.size()) + " files from frame " +
                                        std::to_string(all.front()) + " to " +
                                        std::to_string(all.back()) + ")");
    }
    if (frames_.size() > static_cast<std::size_t>(INT32_MAX)) FailInput(path, "too many files");
    // Beyond these a cache's frames would be other numbers than the names'.
    for (const long long frame : {frames_.front(), frames_.back()}) {
      // Testing the two ends covers the frames between them as long as ListFrames returns rising
      // numbers; keep that order if the listing changes.
      if (frame < -kLargestObjFrame || frame > kLargestObjFrame) {
        FailInput(pattern_.Name(frame), "frame " + std::to_string(frame) +
                                            " lies beyond the whole frames that a cache's 32-bit "
                                            "frame numbers hold exactly (-" +
                                            std::to_string(kLargestObjFrame) + " to " +
                                            std::to_string(kLargestObjFrame) +
                                            "); --frames leaves it out");
      }
    }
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
    std::vector<double> asFrames(frames_.begin(), frames_.end());
    EvenCheck check;
    timing = FramesOfSamples(asFrames, check);
    // With files 1, 2, 3 and 5, k is 3: the message says that file 5 follows file 3, where the
    // step of 1 puts frame 4.
    if (!timing.even) {
      const int k = check.firstIrregular;
      timing.irregular = "its frames are not evenly spaced: " + pattern_.Name(frames_[k]) +
                         " follows " + pattern_.Name(frames_[k - 1]) +
                         ", where the step of the files before it puts frame " +
                         FormatNumber(check.expectedFrame);
    }
  }

  // Parses the sample's file anew on each call and keeps nothing, so memory holds one mesh at a
  // time, at the price of parsing again for a repeated sample.
  void Read(int sample, float* xyz) override {
    const std::string name = pattern_.Name(frames_[sample]);
    ObjMesh mesh;
    if (const auto problem = ReadObjMesh(name, mesh)) FailInput(name, *problem);
    // Must come before the copy: the caller's buffer has room for 3 * points values, and points
    // was taken from the first file.
    if (mesh.VertexCount() != points) {
      FailInput(name, "has " + std::to_string(mesh.VertexCount()) + " points where " +
                          pattern_.Name(frames_.front()) + " has " + std::to_string(points) +
                          ": every file of a sequence holds the same points");
    }
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      xyz[i] = static_cast<float>(mesh.positions[i]);
    }
  }

  // Replaces the base version, which would add the pattern itself as though it were a file. Frames
  // left out by the range are not added.
  void AddFiles(InputFiles& files) const override {
    for (const long long frame : frames_) files.Add(pattern_.Name(frame));
  }

 private:
  FramePattern pattern_;
  // Indexed by sample: the frame number that builds the sample's file name.
  std::vector<long long> frames_;
};

// The time-sampled points of one prim of a USD layer; its time codes are
// the frames.
class UsdSource : public SampleSource {
 public:
  // Opens the layer, settles on one prim and describes its samples. Time codes are used as frames
  // directly, so options.framesPerSecond plays no part here.
  void Open(const SourceOptions& options) {
    auto bytes = std::make_unique<usd::FileBytes>();
    std::string error;
    if (!bytes->Open(path, error)) FailInput(path, error);
    layer_ = usd::OpenLayer(std::move(bytes), error);
    if (!layer_) FailInput(path, error);
    // Set here rather than in OpenSource, which learns that the file is USD but not whether it is
    // text or crate.
    kind = layer_->GetEncoding() == usd::Encoding::kText ? SourceKind::kUsdText
                                                         : SourceKind::kUsdCrate;
    const int chosen = usd::ChoosePrim(*layer_, options.prim, error);
    if (chosen < 0) FailInput(path, error);
    prim_ = static_cast<std::size_t>(chosen);
    const usd::PointPrim& prim = layer_->Prims()[prim_];
    if (prim.times.size() > static_cast<std::size_t>(INT32_MAX)) {
      FailInput(path, prim.path + " has more samples than a cache holds");
    }
    points = static_cast<int>(prim.points);
    samples = static_cast<int>(prim.times.size());
    statedFramesPerSecond = layer_->Facts().TimeCodeRate();
    EvenCheck check;
    timing = FramesOfSamples(prim.times, check);
    if (!timing.even) {
      const int k = check.firstIrregular;
      timing.irregular = "the time codes of " + prim.path +
                         " are not evenly spaced: " + FormatNumber(prim.times[k]) + " follows " +
                         FormatNumber(prim.times[k - 1]) +
                         ", where the step of those before puts the next at " +
                         FormatNumber(check.expectedFrame);
    }
    // Comes last, so that a layer refused above prints its failure without these notes.
    Note(prim);
  }

  void Read(int sample, float* xyz) override {
    std::string error;
    if (!layer_->ReadSample(prim_, static_cast<std::size_t>(sample), xyz, error)) {
      FailInput(path, error);
    }
  }

 private:
  // What the layer holds beyond the points, which the cache does not carry.
  void Note(const usd::PointPrim& prim) const {
    // The three notes below are independent of one another and go to standard error; reading
    // carries on after them.
    const usd::LayerFacts& facts = layer_->Facts();
    if (!facts.composition.empty()) {
      std::string list;
      for (std::size_t i = 0; i < facts.composition.size(); ++i) {
        // Joins one item as "a", two as "a and b" and three as "a, b and c".
        list += (i == 0                              ? ""
                 : i + 1 == facts.composition.size() ? " and "
                                                     : ", ") +
                facts.composition[i];
      }
      std::fprintf(stderr,
                   "pcache: %s: note: the layer takes %s from other files, which pcache does not "
                   "follow; %s is read from this layer alone\n",
                   path.c_str(), list.c_str(), prim.path.c_str());
    }
    if (!prim.transformedAt.empty()) {
      std::fprintf(stderr,
                   "pcache: %s: note: %s is moved by the transforms of %s, which are not applied: "
                   "the points are read in %s's own space\n",
                   path.c_str(), prim.path.c_str(), prim.transformedAt.c_str(), prim.path.c_str());
    }
    if (facts.upAxis == "Y") {
      std::fprintf(stderr,
                   "pcache: %s: note: the layer is Y up; its points are carried in its axes (the "
                   "operator plays a Y-up cache with \"Use cached Y as scene up\")\n",
                   path.c_str());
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
  // Describes the keyframes first. If `why` is still empty after that, they become the samples;
  // otherwise timing and samples are replaced by one sample per frame.
  void Open(const SourceOptions& options) {
    try {
      mesh_.Open(path, {options.gltfMesh, options.gltfAnimation});
    } catch (const gltf::Error& error) {
      // The reader reports by its own exception type, turned here into the command's failure with
      // the path.
      FailInput(path, error.what());
    }
    rate_ = options.framesPerSecond;
    // A rate given by the user wins, then the asset's, then the default in options. If the asset
    // names 24 and the user gives none, a key at 0.5 s lies at frame 12. The asset's rate is
    // recorded as stated either way.
    if (const auto named = mesh_.NamedFramesPerSecond()) {
      statedFramesPerSecond = *named;
      if (!options.framesPerSecondGiven) rate_ = *named;
    }
    points = mesh_.Points();
    std::vector<double> frames;
    for (const double time : mesh_.KeyTimes()) {
      frames.push_back(time * rate_);
      if (!std::isfinite(frames.back())) {
        FailInput(path, "keyframe " + std::to_string(frames.size() - 1) + " at " +
                            FormatNumber(time) + " s lies on no frame");
      }
    }
    EvenCheck check;
    timing = FramesOfSamples(frames, check);
    samples = static_cast<int>(frames.size());
    const bool linear = mesh_.Interpolation() == gltf::Between::kLinear;
    std::string why;
    if (!timing.even) {
      why = "its keyframes are not evenly spaced (key " + std::to_string(check.firstIrregular) +
            " lies at frame " + Seven(frames[std::size_t(check.firstIrregular)]) +
            ", where the step of those before it puts frame " + Seven(check.expectedFrame) + ")";
    } else if (!linear && samples > 1 && timing.step > 1) {
      // Non-linear keys at frames 0, 10 and 20 come here with a step of 10. At 0, 1 and 2 the step
      // is 1 and the keys are kept.
      why = std::string("its weights move by ") + gltf::BetweenName(mesh_.Interpolation()) +
            " between keyframes " + FormatNumber(timing.step) + " frames apart";
    }
    // Said before the return below, so these notes appear whichever way the samples are chosen.
    Say(gltf::kGltfToCacheAxes);
    for (const std::string& note : mesh_.Notes()) Say(note);
    if (why.empty()) return;
    // Every frame, from the first keyframe's (whole where float32 rounding
    // puts it a hair off one).
    EvenCheck none;
    // A list of one frame is passed just for its snapping and float32 rounding; `none` is not
    // looked at.
    const double first = FramesOfSamples({frames.front()}, none).start;
    const double span = frames.back() - first;
    // The tolerance keeps the last frame when rounding puts it slightly low. From frame 0 to
    // 47.9999999 it lifts the span past 48, giving 49 samples, where a bare floor would give 48. A
    // true end at 47.5 still gives 48 samples, frames 0 to 47.
    const double count = std::floor(span + 1e-6 * std::max(1.0, std::fabs(frames.back()))) + 1;
    // Compared as a double before the cast to int, which could not hold a larger count. The
    // negated form refuses NaN as well.
    if (!(count <= double(INT32_MAX))) {
      FailInput(path, why + ", and its " + FormatNumber(span) +
                          " frames are more samples than a cache holds");
    }
    everyFrame_ = true;
    // A fresh value drops the keyframes' list and makes `even` true again; otherwise FrameOf would
    // go on answering with keyframes.
    timing = SampleFrames();
    timing.start = first;
    timing.step = 1;
    samples = static_cast<int>(count);
    Say(why + ": read at every frame at " + FormatNumber(rate_) + " fps, from frame " +
        FormatNumber(first) + " to " + FormatNumber(first + count - 1) +
        ", as the asset moves between its keyframes");
  }

  void Read(int sample, float* xyz) override {
    if (everyFrame_) {
      // Undoes the multiplication by rate_ in Open: with a start of 12, sample 3 at 24 fps is 15 /
      // 24 = 0.625 s.
      mesh_.AtTime((timing.start + sample) / rate_, xyz);
    } else {
      mesh_.AtKey(sample, xyz);
    }
    // Turns the axes in place, after either branch, so it must run once per read.
    gltf::GltfToCache(xyz, std::size_t(points));
  }

  // The asset and the buffer files beside it.
  void AddFiles(InputFiles& files) const override {
    for (const std::string& file : mesh_.Files()) files.Add(file);
  }

 private:
  void Say(const std::string& note) const {
    std::fprintf(stderr, "pcache: %s: note: %s\n", path.c_str(), note.c_str());
  }

  gltf::AnimatedMesh mesh_;
  // Open overwrites this before its first use.
  double rate_ = 25;
  // Tells Read whether a sample number counts frames or keyframes. It has to change together with
  // timing and samples.
  bool everyFrame_ = false;
};

// A start or step as the float32 of a cache header, kept as it is where no
// float32 holds it, so that a refusal can name it.
double AsFloat32(double value) {
  // 0.1 becomes 0.100000001490116, the value a header would give back, while 1e39 overflows to
  // infinity and is returned unchanged.
  const float stored = static_cast<float>(value);
  return std::isfinite(stored) ? stored : value;
}

}  // namespace

const char* SourceKindName(SourceKind kind) {
  // Without a default case a compiler can warn when a new kind has no name here.
  switch (kind) {
    case SourceKind::kPc2:
      return "PC2";
    case SourceKind::kPts:
      return "PTS";
    case SourceKind::kMdd:
      return "MDD";
    case SourceKind::kObjSequence:
      return "OBJ sequence";
    case SourceKind::kGltf:
      return "glTF";
    case SourceKind::kUsdText:
      return "USD text";
    case SourceKind::kUsdCrate:
      return "USD crate";
  }
  return "";
}

bool SampleFrames::Playable() const {
  if (!even) return true;
  // A step of 0 would put all samples on one frame and a negative one would run them backwards.
  // Header values reach timing as they are, so NaN and infinity are tested too.
  return std::isfinite(start) && std::isfinite(step) && step > 0;
}

void SampleSource::AddFiles(InputFiles& files) const {
  files.Add(path);
}

// Start and step are filled in even for uneven samples, but FrameOf then uses the list. `check` is
// written just in the uneven case, so it should arrive with its defaults.
SampleFrames FramesOfSamples(const std::vector<double>& frames, EvenCheck& check) {
  const pcformat::SampleSpacing spacing = pcformat::SpacingOf(
      static_cast<std::int64_t>(frames.size()), [&frames](std::int64_t k) { return frames[k]; });
  SampleFrames timing;
  const std::size_t n = frames.size();
  // No samples: the default timing, even from frame 0 with step 1.
  if (n == 0) return timing;
  const double first = frames.front();
  timing.start = AsFloat32(pcformat::SnapToWholeFrame(first, spacing.rounding));
  if (n > 1) {
    // Fitted over the whole length, so that rounding in a single interval hardly counts: 0,
    // 1.0001, 2, 3 gives a step of 1. Both ends may be off by the rounding, hence twice that,
    // shared among the n - 1 intervals.
    const double fit = (frames.back() - first) / double(n - 1);
    timing.step = AsFloat32(pcformat::SnapToWholeStep(fit, 2 * spacing.rounding / double(n - 1)));
  }
  if (spacing.even) return timing;
  timing.even = false;
  timing.frames = frames;
  // The list is snapped to whole frames but stays in doubles, unlike start and step.
  for (double& frame : timing.frames) frame = pcformat::SnapToWholeFrame(frame, spacing.rounding);
  // Samples that do not rise are reported ahead of any that are merely off the step.
  if (spacing.firstNotRising >= 0) {
    timing.rises = false;
    check.firstIrregular = static_cast<int>(spacing.firstNotRising);
    return timing;
  }
  check.firstIrregular = static_cast<int>(spacing.firstIrregular);
  check.expectedFrame = spacing.expectedFrame;
  return timing;
}

std::unique_ptr<SampleSource> OpenSource(const std::string& path, const SourceOptions& options) {
  // Tested first because a pattern stands for many files and is not itself one whose bytes could
  // be recognised.
  if (FramePattern::NamesObjSequence(path)) {
    auto source = std::make_unique<ObjSequenceSource>();
    source->kind = SourceKind::kObjSequence;
    source->path = path;
    source->Open(options);
    return source;
  }
  const Recognition recognised = RecogniseInput(path);
  if (recognised.kind == FileKind::kGltf) {
    auto source = std::make_unique<GltfSource>();
    source->kind = SourceKind::kGltf;
    source->path = path;
    source->Open(options);
    return source;
  }
  if (recognised.kind == FileKind::kUsd) {
    auto source = std::make_unique<UsdSource>();
    source->path = path;
    source->Open(options);
    return source;
  }
  if (recognised.kind == FileKind::kMdd) {
    auto source = std::make_unique<MddSource>();
    source->kind = SourceKind::kMdd;
    source->path = path;
    source->Open(options.framesPerSecond);
    return source;
  }
  // Whatever was not recognised above is tried as a PC2 or PTS cache. The completeness check runs
  // before the source exists, so CacheSource can take the facts as given.
  OpenedCache opened = OpenCacheOrFail(path);
  RequireWholeCache(path, opened);
  auto source = std::make_unique<CacheSource>(std::move(opened));
  source->path = path;
  return source;
}

}  // namespace pcache
