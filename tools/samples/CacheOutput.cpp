#include "CacheOutput.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "AssetWriter.h"
#include "Cli.h"
#include "FileReplacement.h"
#include "GltfError.h"
#include "MddWriter.h"
#include "Note.h"
#include "ObjSurface.h"
#include "PlaybackVerdict.h"
#include "PointCacheCore.h"
#include "UsdWriter.h"
#include "Utf8FileSystemPath.h"
#include "VerdictText.h"

namespace pcache {

namespace {

// Parse returns the problem as text, or nothing when the name is usable, so a pattern that comes
// back from here has parsed.
FramePattern PatternOrFail(const std::string& path) {
  FramePattern pattern;
  if (const auto problem = pattern.Parse(path)) Fail(kExitUsage, path, *problem);
  return pattern;
}

// The coordinate of the input that coordinate c of the result came from, as
// a message names a value: the user looks for it in what they converted.
std::string StoredCoordinate(const OutputShape& shape, std::size_t c) {
  return std::string(1, "xyz"[shape.transform.AxisOf(int(c))]);
}

class CoreSink : public SampleSink {
 public:
  CoreSink(const OutputTarget& target, const OutputShape& shape)
      : path_(target.path), values_(std::size_t(shape.points) * 3) {
    const int layout = CodecOf(target.layout)->code;
    if (core_.WriteCache(path_.c_str(), shape.points, static_cast<float>(shape.start),
                         static_cast<float>(shape.step), shape.samples, layout) != 1) {
      Fail(kExitFailed, path_, std::string("not written: ") + core_.GetErrorText());
    }
  }

  // Values go out as their 4 bytes, never through a float register, so that
  // every bit pattern, NaN payloads included, survives.
  void Write(const float* xyz) override {
    for (std::size_t i = 0; i < values_; ++i) {
      int bits;
      std::memcpy(&bits, xyz + i, 4);
      core_.Write(bits);
    }
    // The core remembers a failed write, so one look per sample is enough and the loop above need
    // not test each value.
    if (core_.HasWriteError()) Failed();
  }

  void Finish() override {
    // Close comes before the last look at the error, so that a failure that shows only while
    // closing is reported too.
    core_.Close();
    if (core_.HasWriteError()) Failed();
  }

 private:
  // A file written in place (one with other names) that failed is cut, not
  // left as it was: the core's words say so.
  [[noreturn]] void Failed() {
    Fail(kExitFailed, path_,
         (core_.LostEarlierContent() ? "" : "not written: ") + std::string(core_.GetErrorText()));
  }

  PointCacheCore core_;
  std::string path_;
  // Floats in one sample, three for each point; Write reads exactly this many from its argument.
  std::size_t values_;
};

// The time of sample j of an MDD file, in the float32 seconds it stores.
float MddTime(const OutputShape& shape, int j) {
  // Worked out from j in double and rounded once, rather than by adding a step each time, so
  // rounding does not build up over a long cache. With start 1, step 1 and 24 fps, sample 24 gets
  // 25 / 24 = 1.041667 s.
  return static_cast<float>((shape.start + j * shape.step) / shape.framesPerSecond);
}

// Every time finite and each after the one before, or the reader of the file
// could place no frame on its samples.
void RequireMddTimes(const std::string& path, const OutputShape& shape) {
  // The value before the first sample is not compared with anything: the test below starts at
  // sample 1, so a negative start is allowed.
  float previous = 0;
  for (int j = 0; j < shape.samples; ++j) {
    const float time = MddTime(shape, j);
    // Catches a time too large for float32 as well as a division by 0 fps, which gives an infinity
    // or a NaN.
    if (!std::isfinite(time)) {
      Fail(kExitFailed, path,
           "an MDD file holds each frame's time: the start frame " + FormatNumber(shape.start) +
               " and the step " + FormatNumber(shape.step) + " give sample " + std::to_string(j) +
               " none (--start and --step give new ones)");
    }
    // Frames that differ can still share a float32 time. From frame 2400000 at 24 fps (100000 s)
    // with a step of 0.1, floats lie 1/128 s apart, so samples 1 and 2, at 0.00417 s and 0.00833 s
    // past the start, both round to 100000.0078125 and are refused.
    if (j > 0 && !(time > previous)) {
      Fail(kExitFailed, path,
           "an MDD file holds each frame's time in 32-bit float seconds, and samples " +
               std::to_string(j - 1) + " and " + std::to_string(j) + " (frames " +
               FormatNumber(shape.start + (j - 1) * shape.step) + " and " +
               FormatNumber(shape.start + j * shape.step) + " at " +
               FormatNumber(shape.framesPerSecond) + " fps) get the times " +
               FormatNumber(previous) + " and " + FormatNumber(time) +
               " s, which do not rise (--start, --step and --fps give new ones)");
    }
    previous = time;
  }
}

class MddSink : public SampleSink {
 public:
  MddSink(const OutputTarget& target, const OutputShape& shape) : path_(target.path) {
    RequireMddTimes(path_, shape);
    if (!writer_.Begin(path_.c_str(), shape.samples, shape.points)) Failed();
    // Written a block at a time, however many frames the result has.
    std::vector<float> times;
    for (int j = 0; j < shape.samples; ++j) {
      times.push_back(MddTime(shape, j));
      if (times.size() == 4096 || j + 1 == shape.samples) {
        if (!writer_.WriteTimes(times.data(), times.size())) Failed();
        times.clear();
      }
    }
  }

  void Write(const float* xyz) override {
    if (!writer_.WriteFrame(xyz)) Failed();
  }

  void Finish() override {
    // The file counts as written only once Commit succeeds; until then a failure in Write or here
    // ends the conversion with the writer's own reason.
    if (!writer_.Commit()) Failed();
  }

 private:
  [[noreturn]] void Failed() {
    Fail(kExitFailed, path_,
         (writer_.LostEarlierContent() ? "" : "not written: ") + std::string(writer_.ErrorText()));
  }

  pcformat::MddWriter writer_;
  std::string path_;
};

// Every frame is written whole into a temporary file of a batch first, and
// only once all are complete do they take their places: a conversion that
// fails part way leaves the earlier sequence exactly as it was.
class ObjSequenceSink : public SampleSink {
 public:
  // The sequence's folder is made when it is missing: it belongs to the
  // sequence as its files do, and goes again when the sequence is not
  // written.
  ObjSequenceSink(const OutputTarget& target, const OutputShape& shape, FrameNumbers frames)
      : target_(target), shape_(shape), frames_(frames) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = utf8_paths::FileSystemPath(target.pattern.Folder());
    for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
      made_.push_back(p);
    }
    if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
      Fail(kExitFailed, target.path,
           "not written: cannot make the folder " + target.pattern.Folder() + ": " +
               error.message());
    }
    if (shape.faces) NoteNormals(*shape.faces);
  }

  ~ObjSequenceSink() override {
    if (committed_) return;
    // The batch is abandoned before the folders are removed, because remove takes only an empty
    // folder. Going deepest first empties each parent in turn, and a folder that still holds
    // something stays, its error ignored.
    batch_.Abandon();
    std::error_code ignored;
    for (const auto& folder : made_) std::filesystem::remove(folder, ignored);  // if empty
  }

  void Write(const float* xyz) override {
    const std::string name = target_.pattern.Name(frames_.At(next_));
    for (std::size_t i = 0; i < std::size_t(shape_.points) * 3; ++i) {
      if (std::isfinite(xyz[i])) continue;
      Fail(kExitFailed, name,
           "not written: point " + std::to_string(i / 3) + " of sample " + std::to_string(next_) +
               " has " + StoredCoordinate(shape_, i % 3) + " = " + FormatNumber(xyz[i]) +
               ", and an OBJ file holds finite numbers only; " + kUnchanged);
    }
    const std::string text =
        ObjText(xyz, shape_.points, shape_.faces,
                "frame " + std::to_string(frames_.At(next_)) + " of " + shape_.source);
    FileReplacement output;
    if (!output.WriteWhole(name.c_str(), text.data(), text.size(), batch_)) {
      Fail(kExitFailed, name,
           std::string("not written: ") + output.ErrorText() + "; " + kUnchanged);
    }
    ++next_;
  }

  void Finish() override {
    if (!batch_.Commit()) {
      // Commit puts files in place one after another and can fail between two of them, so the
      // message has to tell an untouched sequence from one that is partly new.
      const std::size_t replaced = batch_.Replaced();
      Fail(kExitFailed, target_.path,
           std::string("not written: ") + batch_.ErrorText() + "; " +
               (replaced == 0 ? std::string(kUnchanged)
                              : std::to_string(replaced) + " of its " + std::to_string(next_) +
                                    " files already hold the new sequence, the others their "
                                    "earlier content"));
    }
    // Tells the destructor to keep the files and the folders made for them.
    committed_ = true;
  }

 private:
  // Holds for as long as Commit has not replaced a file, which is why Write can use it freely and
  // Finish only when Replaced is 0.
  static constexpr const char* kUnchanged = "no file of the sequence has changed";

  // A rest mesh's normals hold for its own positions alone.
  void NoteNormals(const ObjMesh& mesh) const {
    std::string note;
    if (mesh.HasNormals()) {
      note =
          "normals made from each frame's positions, one per point (the rest mesh's would be "
          "stale)";
    } else if (!mesh.normalProblem.empty()) {
      note = "normals left out: " + mesh.normalProblem;
    } else if (!mesh.normals.empty()) {
      note = "normals left out: not every face corner of the rest mesh names one";
    }
    if (!note.empty()) Note(target_.path, note);
  }

  OutputTarget target_;
  OutputShape shape_;
  FrameNumbers frames_;
  FileReplacementBatch batch_;
  std::vector<std::filesystem::path> made_;  // deepest first
  bool committed_ = false;
  int next_ = 0;
};

// A glTF asset. The samples and the rest mesh arrive in glTF's axes and
// units: convert turned them (AxisTransform), by default from the cache's
// Z-up as the operator turns a cache into its Y-up scene.
class GltfSink : public SampleSink {
 public:
  GltfSink(const OutputTarget& target, const OutputShape& shape)
      : path_(target.path),
        container_(target.layout == Layout::kGlb ? gltf::Container::kGlb : gltf::Container::kGltf),
        values_(std::size_t(shape.points) * 3),
        transform_(shape.transform) {
    if (container_ == gltf::Container::kGltf && gltf::AssetWriter::BufferPathOf(path_) == path_) {
      Fail(kExitUsage, path_,
           "a .gltf keeps its buffer in a .bin file of its own name beside it: give it another "
           "name (.gltf)");
    }
    std::vector<std::string> notes;
    gltf::Surface surface;
    surface.points = shape.points;
    if (shape.faces) {
      surface = gltf::SurfaceOfObj(*shape.faces, notes);
    }
    gltf::AnimationTiming timing;
    timing.samples = shape.samples;
    timing.start = shape.start;
    timing.step = shape.step;
    timing.framesPerSecond = shape.framesPerSecond;
    timing.between = shape.gltfStep ? gltf::Between::kStep : gltf::Between::kLinear;
    const std::size_t vertices = surface.Vertices();
    try {
      // Named after the cache it holds, whatever the asset's own file is called.
      writer_ = std::make_unique<gltf::AssetWriter>(
          std::move(surface), timing, std::filesystem::u8path(shape.source).stem().u8string());
    } catch (const gltf::Error& error) {
      Fail(kExitFailed, path_, error.what());
    }
    const std::uint64_t bytes = writer_->BufferBytes();
    if (bytes > kComfortableGltfBytes && !shape.gltfLarge) {
      Fail(kExitFailed, path_,
           "a glTF asset of these " + std::to_string(shape.samples) + " samples would take " +
               Mebibytes(bytes) + " (a morph target of " + std::to_string(vertices) +
               " vertices per sample, and their weights), more than the " +
               Mebibytes(kComfortableGltfBytes) +
               " a glTF viewer loads comfortably: keep fewer samples with --frames A:B or a "
               "larger --step S, or write it anyway with --allow-large");
    }
    for (const std::string& note : notes) Note(path_, note);
  }

  void Write(const float* xyz) override {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (std::isfinite(xyz[i])) continue;
      Fail(kExitFailed, path_,
           "not written: point " + std::to_string(i / 3) + " of sample " + std::to_string(next_) +
               " has " + std::string(1, "xyz"[transform_.AxisOf(int(i % 3))]) + " = " +
               FormatNumber(xyz[i]) + ", and a glTF asset holds finite numbers only");
    }
    ++next_;
    try {
      writer_->Add(xyz);
    } catch (const gltf::Error& error) {
      Fail(kExitFailed, path_, std::string("not written: ") + error.what());
    }
  }

  void Finish() override {
    try {
      // Only here does the writer receive the container and the path; Add before it just gathers
      // samples.
      writer_->Write(container_, path_);
    } catch (const gltf::Error& error) {
      Fail(kExitFailed, path_, error.what());
    }
  }

 private:
  static std::string Mebibytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    return text;
  }

  std::string path_;
  gltf::Container container_;
  std::vector<float> values_;
  AxisTransform transform_;
  int next_ = 0;
  std::unique_ptr<gltf::AssetWriter> writer_;
};

// A USD layer of one prim, through the USD writer: a Mesh with the rest
// mesh's faces, or Points.
class UsdSink : public SampleSink {
 public:
  UsdSink(const OutputTarget& target, const OutputShape& shape) : path_(target.path) {
    usd::LayerPlan plan;
    plan.primName = shape.primName;
    if (shape.faces) {
      Topology(*shape.faces);
      plan.mesh = &topology_;
      // Authored normals are drawn as they are at every time code; left out,
      // readers make them from each time code's points.
      if (shape.faces->HasNormals()) {
        Note(path_,
             "the rest mesh's normals left out: they would be stale once the points move, and "
             "readers make normals from each time code's points");
      }
    }
    plan.points = shape.points;
    plan.samples = shape.samples;
    plan.start = shape.start;
    plan.step = shape.step;
    plan.timeCodesPerSecond = shape.framesPerSecond;
    plan.upAxis = shape.upAxis;
    plan.metersPerUnit = shape.metersPerUnit.value_or(1);
    const usd::Encoding encoding =
        target.layout == Layout::kUsdText ? usd::Encoding::kText : usd::Encoding::kCrate;
    if (!file_.Begin(path_, encoding, plan)) Failed();
  }

  void Write(const float* xyz) override {
    if (!file_.WriteSample(xyz)) Failed();
  }

  void Finish() override {
    if (!file_.Commit()) Failed();
  }

 private:
  [[noreturn]] void Failed() {
    Fail(kExitFailed, path_, (file_.LostEarlierContent() ? "" : "not written: ") + file_.Error());
  }

  // The rest mesh's faces, with its texture coordinates when every corner
  // names one.
  void Topology(const ObjMesh& mesh) {
    for (int f = 0; f < mesh.FaceCount(); ++f) {
      topology_.faceVertexCounts.push_back(mesh.faceStarts[f + 1] - mesh.faceStarts[f]);
    }
    topology_.faceVertexIndices = mesh.corners;
    if (mesh.texcoords.empty()) return;
    const auto without = static_cast<std::size_t>(
        std::count(mesh.cornerTexcoords.begin(), mesh.cornerTexcoords.end(), -1));
    if (without > 0) {
      Note(path_, "texture coordinates left out: " + std::to_string(without) + " of the mesh's " +
                      std::to_string(mesh.cornerTexcoords.size()) + " face corners name none");
      return;
    }
    topology_.st.assign(mesh.texcoords.begin(), mesh.texcoords.end());
    topology_.stIndices = mesh.cornerTexcoords;
  }

  std::string path_;
  usd::MeshTopology topology_;
  usd::LayerFile file_;
};

}  // namespace

OutputTarget ChooseOutput(const std::string& path, const std::optional<std::string>& word) {
  OutputTarget target;
  target.path = path;
  const std::string extension = ExtensionOf(path);
  if (word) {
    const auto named = LayoutOfWord(*word);
    if (!named)
      FailUsage("--layout must be " + LayoutWords(", ", " or ") + ", not \"" + *word + "\"");
    target.layout = *named;
  } else if (extension == ".usd") {
    target.layout = Layout::kUsdCrate;  // as applications write .usd
  } else if (const auto layout = LayoutOfWord(extension.empty() ? "" : extension.substr(1));
             layout && *layout != Layout::kObjSequence) {
    target.layout = *layout;
  } else if (FramePattern::NamesObjSequence(path)) {
    target.layout = Layout::kObjSequence;
  } else if (extension == ".obj") {
    Fail(kExitUsage, path,
         "an OBJ sequence is one file per frame: give its name with the frame number, as in "
         "f.%04d.obj");
  } else {
    Fail(kExitUsage, path,
         "the name's extension names no layout (" + CacheExtensions(", ", ", ") +
             ", .glb, .gltf, .usda, .usdc, .usd, or an OBJ sequence such as f.%04d.obj); "
             "--layout names one");
  }
  if (target.layout == Layout::kObjSequence) target.pattern = PatternOrFail(path);
  return target;
}

// True when `frame` is one of the sequence's. For first 10, step 5, count 3, frame 20 has offset
// 10 and index 2 and is held; 25 has index 3 and 12 leaves a remainder, so neither is. The step
// must not be 0.
bool FrameNumbers::Holds(long long frame) const {
  const long long offset = frame - first;
  return offset >= 0 && offset % step == 0 && offset / step < count;
}

// Gives the frame numbers when the samples lie on whole frames within range, and nothing
// otherwise. Only first and step are rounded; the frames between follow in integers, so they
// cannot drift.
std::optional<FrameNumbers> WholeFrames(const OutputShape& shape) {
  // Within float32 rounding of a whole number, a frame is that number; as in
  // playback, never further than a small fraction of a frame.
  const auto whole = [](double value, long long& number) {
    const double rounded = std::round(value);
    // The tolerance grows with the value and stops at 1/256 of a frame: 0.000024 at frame 24, and
    // the full 1/256 from about frame 3906 on.
    const double reach = std::min(1e-6 * std::max(1.0, std::fabs(value)), 1.0 / 256);
    // Both comparisons are negated so that NaN, which compares false, is refused; an infinite
    // value becomes NaN in the subtraction and goes the same way.
    if (!(std::fabs(value - rounded) <= reach) || !(std::fabs(rounded) <= kLargestObjFrame)) {
      return false;
    }
    number = static_cast<long long>(rounded);
    return true;
  };
  FrameNumbers numbers;
  numbers.count = shape.samples;
  // With no samples the start does not matter, and with one the step does not, so an odd step
  // cannot refuse a single frame.
  if (shape.samples > 0 && !whole(shape.start, numbers.first)) return std::nullopt;
  if (shape.samples > 1) {
    // A step of 0 or less would give two samples the same file name or run backwards.
    if (!whole(shape.step, numbers.step) || numbers.step < 1) return std::nullopt;
    // Start and step may each be in range while the last frame is not, so the far end is tested as
    // well.
    if (!(std::fabs(double(numbers.first) + double(numbers.step) * (shape.samples - 1)) <=
          kLargestObjFrame)) {
      return std::nullopt;
    }
  }
  return numbers;
}

namespace {

// The result must be a cache that plays, by playback's verdict on it as its
// layout keeps it (a PC2 header's start and step as float32); before that,
// what such a header cannot keep at all, named with the option that moves it.
void RequirePlayable(const OutputTarget& target, const OutputShape& shape) {
  const pcformat::LayoutCodec* codec = CodecOf(target.layout);
  const bool floats = codec != nullptr && codec->start == pcformat::StartKept::kFloat32 &&
                      codec->step == pcformat::StepKept::kFloat32;
  const float start = static_cast<float>(shape.start);
  const float step = static_cast<float>(shape.step);
  if (floats) {
    const std::string beyond = " lies beyond the 32-bit floats that " +
                               std::string(codec->article) + " " + codec->name +
                               " file keeps it in";
    if (std::isfinite(shape.start) && !std::isfinite(start)) {
      Fail(kExitFailed, target.path,
           "the start frame " + FormatNumber(shape.start) + beyond + " (--start gives another)");
    }
    if (std::isfinite(shape.step) && !std::isfinite(step)) {
      Fail(kExitFailed, target.path,
           "the step " + FormatNumber(shape.step) + beyond + " (--step gives another)");
    }
    if (shape.step > 0 && !(step > 0)) {
      Fail(kExitFailed, target.path,
           "the step " + FormatNumber(shape.step) +
               ", as a 32-bit float, is 0 (--step gives another)");
    }
  }
  CacheTiming result;
  result.layout = floats ? codec->code : -1;
  result.numPoints = shape.points;
  result.numSamples = result.wholeSamples = shape.samples;
  result.startFrame = floats ? start : shape.start;
  result.step = floats ? step : shape.step;
  const PlaybackVerdict verdict = JudgeCache(result);
  if (!verdict.Plays()) Fail(kExitFailed, target.path, "the result " + VerdictText(verdict));
}

}  // namespace

std::unique_ptr<SampleSink> OpenSink(const OutputTarget& target, const OutputShape& shape) {
  RequirePlayable(target, shape);
  if (const pcformat::LayoutCodec* codec = CodecOf(target.layout)) {
    if (codec->step == pcformat::StepKept::kWholeFrames &&
        !pcformat::PtsHoldsStep(static_cast<float>(shape.step))) {
      Fail(kExitFailed, target.path,
           std::string(codec->article) + " " + codec->name +
               " file holds only a whole number of frames from one sample to the next, not " +
               FormatNumber(shape.step) + "; convert to " + pcformat::kPc2Codec.name + " instead");
    }
    if (codec->KeepsTimes()) return std::make_unique<MddSink>(target, shape);
    return std::make_unique<CoreSink>(target, shape);
  }
  switch (target.layout) {
    case Layout::kGlb:
    case Layout::kGltf:
      return std::make_unique<GltfSink>(target, shape);
    case Layout::kUsdText:
    case Layout::kUsdCrate:
      return std::make_unique<UsdSink>(target, shape);
    case Layout::kObjSequence:
      break;
    default:
      Fail(kExitFailed, target.path,
           pcformat::UnknownLayoutText(static_cast<int>(target.layout)).text);
  }
  const double lastFrame = shape.start + (shape.samples - 1.0) * shape.step;
  const auto named = [](double frame) {
    return !std::isfinite(frame) || std::fabs(frame) < kLargestObjFrame + 0.5;
  };
  if (!named(shape.start) || !named(lastFrame)) {
    Fail(kExitFailed, target.path,
         "an OBJ sequence names frames from -" + FormatNumber(kLargestObjFrame) + " to " +
             FormatNumber(kLargestObjFrame) +
             ", the whole frames that a cache's 32-bit frame numbers hold exactly, and its samples "
             "lie at frames " +
             FormatNumber(shape.start) + " to " + FormatNumber(lastFrame) +
             " (--start puts them elsewhere)");
  }
  auto frames = WholeFrames(shape);
  if (!frames) {
    Fail(kExitFailed, target.path,
         "an OBJ sequence names each file by a whole frame number, and samples from frame " +
             FormatNumber(shape.start) + ", " + FormatNumber(shape.step) +
             " frame(s) apart, do not all lie on one (--step and --start put them there)");
  }
  return std::make_unique<ObjSequenceSink>(target, shape, *frames);
}

}  // namespace pcache
