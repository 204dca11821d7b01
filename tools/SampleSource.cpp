#include "SampleSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "AnimatedMesh.h"
#include "Axes.h"
#include "CacheInput.h"
#include "Cli.h"
#include "FileKind.h"
#include "GlbContainer.h"
#include "GltfError.h"
#include "MddFile.h"
#include "ObjMesh.h"
#include "ObjSequence.h"

namespace pcache {

namespace {

namespace fs = std::filesystem;

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// Times and frames from float32 seconds, with the digits a float32 holds.
std::string Seven(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// The core reads at most this many values in one call.
constexpr int kReadChunk = 1 << 20;

class CacheSource : public SampleSource {
 public:
  explicit CacheSource(OpenedCache opened) : cache_(std::move(opened)) {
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
    core.AddressData(sample, points);
    for (std::int64_t left = std::int64_t(points) * 3; left > 0;) {
      const int count = static_cast<int>(std::min<std::int64_t>(left, kReadChunk));
      core.ReadFloats(xyz, count);
      xyz += count;
      left -= count;
    }
  }

  // Written in place (a file with other names, or one in a folder that takes
  // no new files), an output that is the input would be emptied before it is
  // read.
  void LoadWhole() override {
    if (cache_.core->OpenCache(path.c_str(), pcformat::kLoadMemory) != 1) {
      FailInput(path, "cannot be read whole before it is rewritten");
    }
  }

 private:
  OpenedCache cache_;
};

class MddSource : public SampleSource {
 public:
  void Open(double framesPerSecond) {
    std::string error;
    if (!reader_.Open(path, error)) FailInput(path, error);
    Describe(framesPerSecond);
  }

  void Read(int sample, float* xyz) override {
    std::string error;
    if (!reader_.ReadFrame(sample, xyz, error)) FailInput(path, error);
  }

  void LoadWhole() override {
    std::string error;
    if (!ReadWhole(error) || !reader_.OpenBuffer(whole_.data(), whole_.size(), error)) {
      FailInput(path, "cannot be read whole before it is rewritten: " + error);
    }
  }

 private:
  bool ReadWhole(std::string& error) {
    CacheFile file;
    if (!file.OpenForReading(path.c_str())) {
      error = CacheFile::ErrorText(file.LastError());
      return false;
    }
    const std::int64_t size = file.RegularFileSize();
    if (size < 0) {
      error = "not a regular file";
      return false;
    }
    whole_.resize(static_cast<std::size_t>(size));
    if (size > 0 && file.ReadAt(0, whole_.data(), size) != size) {
      error = "the file could not be read";
      return false;
    }
    return true;
  }

  void Describe(double framesPerSecond) {
    points = reader_.Points();
    samples = reader_.Frames();
    std::vector<double> frames;
    for (const float time : reader_.Times()) {
      frames.push_back(double(time) * framesPerSecond);
      if (!std::isfinite(frames.back())) {
        FailInput(path, "sample " + std::to_string(frames.size() - 1) + " has the time " +
                            FormatNumber(time) + " s, which places it on no frame");
      }
    }
    EvenCheck check;
    timing = FramesOfSamples(frames, check);
    if (!timing.even) {
      const int k = check.firstIrregular;
      timing.irregular = "its times are not evenly spaced: sample " + std::to_string(k) +
                         " lies at " + Seven(reader_.Times()[k]) + " s (frame " + Seven(frames[k]) +
                         " at " + FormatNumber(framesPerSecond) +
                         " fps), where the step of the samples before it puts it at frame " +
                         Seven(check.expectedFrame);
    }
  }

  MddReader reader_;
  std::vector<unsigned char> whole_;
};

class ObjSequenceSource : public SampleSource {
 public:
  void Open(const SourceOptions& options) {
    if (const auto problem = pattern_.Parse(path)) FailUsage(*problem);
    std::vector<long long> all;
    if (const auto problem = pattern_.ListFrames(all)) FailInput(path, *problem);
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
    if (frames_.size() > static_cast<std::size_t>(INT32_MAX)) FailInput(path, "too many files");
    samples = static_cast<int>(frames_.size());
    ObjMesh first;
    const std::string firstName = pattern_.Name(frames_.front());
    if (const auto problem = ReadObjMesh(firstName, first)) FailInput(firstName, *problem);
    points = first.VertexCount();
    std::vector<double> asFrames(frames_.begin(), frames_.end());
    EvenCheck check;
    timing = FramesOfSamples(asFrames, check);
    if (!timing.even) {
      const int k = check.firstIrregular;
      timing.irregular = "its frames are not evenly spaced: " + pattern_.Name(frames_[k]) +
                         " follows " + pattern_.Name(frames_[k - 1]) +
                         ", where the step of the files before it puts frame " +
                         FormatNumber(check.expectedFrame);
    }
  }

  void Read(int sample, float* xyz) override {
    const std::string name = pattern_.Name(frames_[sample]);
    ObjMesh mesh;
    if (const auto problem = ReadObjMesh(name, mesh)) FailInput(name, *problem);
    if (mesh.VertexCount() != points) {
      FailInput(name, "has " + std::to_string(mesh.VertexCount()) + " points where " +
                          pattern_.Name(frames_.front()) + " has " + std::to_string(points) +
                          ": every file of a sequence holds the same points");
    }
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      xyz[i] = static_cast<float>(mesh.positions[i]);
    }
  }

  bool Reads(const std::string& other) const override {
    const std::string name = fs::path(other).filename().string();
    const auto frame = pattern_.FrameOf(name);
    if (!frame || !std::binary_search(frames_.begin(), frames_.end(), *frame)) return false;
    return SameFile(pattern_.Name(*frame), other);
  }

 private:
  FramePattern pattern_;
  std::vector<long long> frames_;
};

// A glTF mesh animated by morph weights. Its samples are the positions it
// shows at its keyframes, when they are evenly spaced and the cache's curves
// can play between them (the weights blend linearly, or the keys are at most
// a frame apart); otherwise the positions it shows at every frame from its
// first keyframe to its last.
class GltfSource : public SampleSource {
 public:
  void Open(const SourceOptions& options) {
    try {
      mesh_.Open(path, {options.gltfMesh, options.gltfAnimation});
    } catch (const gltf::Error& error) {
      FailInput(path, error.what());
    }
    rate_ = options.framesPerSecond;
    if (!options.framesPerSecondGiven) rate_ = mesh_.NamedFramesPerSecond().value_or(rate_);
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
      why = std::string("its weights move by ") + gltf::BetweenName(mesh_.Interpolation()) +
            " between keyframes " + FormatNumber(timing.step) + " frames apart";
    }
    Say(gltf::kGltfToCacheAxes);
    for (const std::string& note : mesh_.Notes()) Say(note);
    if (why.empty()) return;
    // Every frame, from the first keyframe's (whole where float32 rounding
    // puts it a hair off one).
    EvenCheck none;
    const double first = FramesOfSamples({frames.front()}, none).start;
    const double span = frames.back() - first;
    const double count = std::floor(span + 1e-6 * std::max(1.0, std::fabs(frames.back()))) + 1;
    if (!(count <= double(INT32_MAX))) {
      FailInput(path, why + ", and its " + FormatNumber(span) +
                          " frames are more samples than a cache holds");
    }
    everyFrame_ = true;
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
      mesh_.AtTime((timing.start + sample) / rate_, xyz);
    } else {
      mesh_.AtKey(sample, xyz);
    }
    gltf::GltfToCache(xyz, std::size_t(points));
  }

  bool Reads(const std::string& other) const override {
    const std::vector<std::string>& files = mesh_.Files();
    return std::any_of(files.begin(), files.end(),
                       [&other](const std::string& file) { return SameFile(file, other); });
  }

 private:
  void Say(const std::string& note) const {
    std::fprintf(stderr, "pcache: %s: note: %s\n", path.c_str(), note.c_str());
  }

  gltf::AnimatedMesh mesh_;
  double rate_ = 25;
  bool everyFrame_ = false;
};

// A .gltf is told by its name (its JSON could be any text), a .glb by its
// magic.
bool NamesGltf(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".gltf") return true;
  FileHead head;
  bool regular = false;
  std::string error;
  return ReadFileHead(path, head, regular, error) && regular &&
         gltf::StartsAsGlb(reinterpret_cast<const unsigned char*>(head.first.data()),
                           head.first.size());
}

// Whole frames and whole or 1/n steps within `slack` of a value are that value.
double SnapWhole(double value, double slack) {
  const double whole = std::round(value);
  return std::fabs(value - whole) <= slack ? whole : value;
}

double SnapStep(double step, double slack) {
  const double whole = std::round(step);
  if (whole >= 1 && std::fabs(step - whole) <= slack) return whole;
  if (step > 0 && step < 1) {
    const double parts = std::round(1 / step);
    if (parts >= 2 && std::fabs(step - 1 / parts) <= slack) return 1 / parts;
  }
  return step;
}

}  // namespace

const char* SourceKindName(SourceKind kind) {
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
  }
  return "";
}

bool SampleFrames::Playable() const {
  if (!even) return true;
  return std::isfinite(start) && std::isfinite(step) && step > 0;
}

bool SampleSource::Reads(const std::string& other) const {
  return SameFile(path, other);
}

SampleFrames FramesOfSamples(const std::vector<double>& frames, EvenCheck& check) {
  SampleFrames timing;
  const std::size_t n = frames.size();
  if (n == 0) return timing;
  double largest = 1;
  for (const double frame : frames) largest = std::max(largest, std::fabs(frame));
  // What the float32 rounding of the stored times can move a frame, with room.
  const double rounding = 8 * largest / 16777216.0;
  const double first = frames.front();
  if (n == 1) {
    timing.start = static_cast<float>(SnapWhole(first, rounding));
    return timing;
  }
  const double fit = (frames.back() - first) / double(n - 1);
  bool even = true;
  for (std::size_t k = 1; k < n && even; ++k) {
    even = frames[k] > frames[k - 1] &&
           std::fabs(frames[k] - (first + double(k) * fit)) <= 2 * rounding;
  }
  if (even) {
    timing.start = static_cast<float>(SnapWhole(first, rounding));
    timing.step = static_cast<float>(SnapStep(fit, 2 * rounding / double(n - 1)));
    return timing;
  }
  timing.even = false;
  timing.frames = frames;
  for (double& frame : timing.frames) frame = SnapWhole(frame, rounding);
  // The first sample whose step from the one before differs from the first
  // step; failing that (a slow drift), the first one off the straight line.
  const double firstStep = frames[1] - first;
  for (std::size_t k = 1; k < n; ++k) {
    if (!(frames[k] > frames[k - 1]) ||
        !(std::fabs(frames[k] - frames[k - 1] - firstStep) <= 2 * rounding)) {
      check.firstIrregular = static_cast<int>(k);
      check.expectedFrame = frames[k - 1] + firstStep;
      return timing;
    }
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (!(std::fabs(frames[k] - (first + double(k) * fit)) <= 2 * rounding)) {
      check.firstIrregular = static_cast<int>(k);
      check.expectedFrame = first + double(k) * fit;
      break;
    }
  }
  return timing;
}

std::unique_ptr<SampleSource> OpenSource(const std::string& path, const SourceOptions& options) {
  if (FramePattern::NamesObjSequence(path)) {
    auto source = std::make_unique<ObjSequenceSource>();
    source->kind = SourceKind::kObjSequence;
    source->path = path;
    source->Open(options);
    return source;
  }
  if (NamesGltf(path)) {
    auto source = std::make_unique<GltfSource>();
    source->kind = SourceKind::kGltf;
    source->path = path;
    source->Open(options);
    return source;
  }
  const Recognition recognised = RecogniseInput(path);
  if (recognised.kind == FileKind::kMdd) {
    auto source = std::make_unique<MddSource>();
    source->kind = SourceKind::kMdd;
    source->path = path;
    source->Open(options.framesPerSecond);
    return source;
  }
  OpenedCache opened = OpenCacheOrFail(path);
  RequireWholeCache(path, opened);
  auto source = std::make_unique<CacheSource>(std::move(opened));
  source->path = path;
  return source;
}

}  // namespace pcache
