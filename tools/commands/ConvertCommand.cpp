// pcache convert IN OUT: rewrites a cache (PC2, PTS, MDD, an OBJ sequence, a
// glTF asset or a USD layer) in the layout that OUT's name gives, trimmed,
// resampled or shifted on the way.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AssetWriter.h"
#include "CacheOutput.h"
#include "Cli.h"
#include "Commands.h"
#include "ObjMesh.h"
#include "OwnInput.h"
#include "Progress.h"
#include "Retime.h"
#include "SampleSource.h"
#include "UsdWriter.h"

namespace pcache {

// ParseOptions looks options up by the spellings in this table, so a renamed option has to change
// in both places. Which options need or exclude one another is not expressed here; ParseOptions
// enforces that.
extern const Command kConvertCommand = {
    {"convert", "IN OUT",
     "rewrite a cache in the layout OUT names, trimmed, resampled or shifted on the way",
     "OUT is a .pc2, .pts or .mdd file, an OBJ sequence such as frames/f.%04d.obj, a glTF "
     "asset (.glb, .gltf) or a USD layer (.usda, .usdc, .usd). Positions are carried as "
     "stored, axes unchanged, but for glTF's Y up, turned to and from a Z-up cache.",
     WithSourceOptions({
         {"--layout", "", "pc2|pts|mdd|obj|glb|gltf|usda|usdc",
          "the layout to write, whatever OUT's name"},
         {"--frames", "", "A:B", "the frames to keep (A: from A on, :B up to B)"},
         {"--start", "", "F", "the frame the output starts at"},
         {"--step", "", "S", "resample at a step of S frames, with the operator's curve"},
         {"--mode", "", "M", "the curve of the resampling (needs --step): " + ModeChoices()},
         {"--tension", "", "T", "the hermite curve's tension (default 0)"},
         {"--bias", "", "B", "the hermite curve's bias (default 0)"},
         {"--mesh", "", "REST.obj",
          "the faces of OBJ files, a glTF asset or a USD mesh (same points as the cache)"},
         {"--gltf-interpolation", "", "linear|step",
          "how a glTF asset blends between samples (default linear)"},
         {"--allow-large", "", "", "write a glTF asset larger than a browser loads comfortably"},
         {"--name", "", "NAME", "the name of a USD layer's prim"},
     })},
    RunConvert};

namespace {

// Filled by ParseOptions and constant from then on. The frame range is held twice, in retime and
// in source, and the two have to agree.
struct ConvertOptions {
  std::string inPath;
  OutputTarget target;
  RetimeOptions retime;
  SourceOptions source;
  std::optional<std::string> meshPath;
  bool gltfStep = false;
  bool gltfLarge = false;
  std::optional<std::string> name;  // a USD prim's
};

// The test is written as !(value > 0) so that a NaN, which compares false with everything, is
// refused along with zero and negatives.
double PositiveNumber(const std::string& text, const std::string& what) {
  const double value = ParseNumber(text, what);
  if (!(value > 0)) FailUsage(what + " must be above 0, not \"" + text + "\"");
  return value;
}

// Settles the whole command line before any input is opened. The output layout is chosen early
// because the checks on --start, --mesh, the glTF options and --name depend on it. An option that
// would have no effect on the chosen layout is refused, not ignored.
ConvertOptions ParseOptions(const std::vector<std::string>& words) {
  const Arguments args(words, kConvertCommand.line);
  args.ExpectPositional(2, "IN OUT");
  ConvertOptions options;
  options.source = ParseSourceOptions(args);
  options.inPath = args.Positional()[0];
  options.target = ChooseOutput(args.Positional()[1], args.Value("--layout"));
  RetimeOptions& retime = options.retime;
  if (const auto frames = args.Value("--frames")) {
    const FrameRange range = ParseFrameRange(*frames);
    // The source gets the range as well as the retiming, so that both work from the same frames.
    retime.firstFrame = options.source.firstFrame = range.first;
    retime.lastFrame = options.source.lastFrame = range.last;
  }
  if (const auto step = args.Value("--step")) retime.step = PositiveNumber(*step, "--step");
  for (const char* curve : {"--mode", "--tension", "--bias"}) {
    if (args.Has(curve) && !retime.step) {
      FailUsage(std::string(curve) + " shapes the curve of a resampling: it needs --step");
    }
  }
  // The defaults go through the same parsers as given values, and are set even when no --step asks
  // for a resampling.
  retime.mode = ParseMode(args.Value("--mode").value_or("linear"));
  retime.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  retime.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  if (const auto start = args.Value("--start")) {
    retime.start = ParseNumber(*start, "--start");
    // --start 0 passes, since it asks for what a PTS file gives anyway.
    if (options.target.layout == Layout::kPts && *retime.start != 0) {
      FailUsage("--start has no effect on PTS output: a PTS file stores no start frame");
    }
  }
  options.meshPath = args.Value("--mesh");
  const bool gltf = IsGltf(options.target.layout);
  if (options.meshPath && options.target.layout != Layout::kObjSequence && !gltf &&
      !IsUsd(options.target.layout)) {
    FailUsage(
        "--mesh gives an OBJ sequence's files, a glTF asset or a USD layer's mesh their faces: "
        "OUT is none of these");
  }
  if (const auto between = args.Value("--gltf-interpolation")) {
    if (*between != "linear" && *between != "step") {
      FailUsage("--gltf-interpolation must be linear or step, not \"" + *between + "\"");
    }
    options.gltfStep = *between == "step";
  }
  options.gltfLarge = args.Has("--allow-large");
  for (const char* option : {"--gltf-interpolation", "--allow-large"}) {
    if (args.Has(option) && !gltf) {
      FailUsage(std::string(option) + " shapes a glTF asset: OUT is none (.glb, .gltf)");
    }
  }
  options.name = args.Value("--name");
  if (options.name && !IsUsd(options.target.layout)) {
    FailUsage("--name names the prim of a USD layer: OUT is none");
  }
  return options;
}

// An output that would replace a file the conversion reads (its source, any
// file of a source sequence, the mesh) is refused before anything is written.
void GuardTheInputs(const SampleSource& source, const ConvertOptions& options,
                    const OutputShape& shape) {
  // Gathers everything the conversion reads first, so that each output name below is held against
  // the full set.
  InputFiles inputs;
  source.AddFiles(inputs);
  if (options.meshPath) inputs.Add(*options.meshPath);
  const OutputTarget& target = options.target;
  if (target.layout != Layout::kObjSequence) {
    RefuseToReplaceInputs(target.path, inputs);
    // A .gltf writes its buffer beside it.
    if (target.layout == Layout::kGltf) {
      // The buffer's name is derived from OUT and never typed by the user, so it could hit an
      // input unnoticed.
      RefuseToReplaceInputs(gltf::AssetWriter::BufferPathOf(target.path), inputs);
    }
    return;
  }
  // Of a sequence, only the files that exist can be replaced; in a folder
  // that cannot be listed, each name the result would write is looked at.
  const auto written = WholeFrames(shape);
  if (!written) return;  // refused as it is
  std::vector<long long> present;
  // ListFrames returns true when the folder could not be listed. A folder that plainly does not
  // exist holds nothing to replace; if even that cannot be told, the code falls through to testing
  // each name.
  if (target.pattern.ListFrames(present)) {
    std::error_code error;
    if (!std::filesystem::exists(target.pattern.Folder(), error) && !error) return;
    for (int j = 0; j < written->count; ++j) {
      RefuseToReplaceInputs(target.pattern.Name(written->At(j)), inputs);
    }
    return;
  }
  // With frames 1 to 10 present and 5 to 20 to be written, only 5 to 10 are tested.
  for (const long long frame : present) {
    if (written->Holds(frame)) RefuseToReplaceInputs(target.pattern.Name(frame), inputs);
  }
}

// ParseOptions has already refused a nonzero --start for PTS, so a start noted here comes from the
// retiming plan. It is compared as a float32: one too small for that, such as 1e-50, counts as 0
// and gets no note.
void NoteWhatTheLayoutDrops(const ConvertOptions& options, const OutputShape& shape) {
  if (options.target.layout == Layout::kPts && static_cast<float>(shape.start) != 0.0f) {
    std::fprintf(stderr,
                 "pcache: %s: note: a PTS file stores no start frame; it plays from frame 0, not "
                 "%s\n",
                 options.target.path.c_str(), FormatNumber(shape.start).c_str());
  }
}

// Files of the pattern that this conversion did not write and that would join
// the sequence when it is read again.
void NoteOtherFiles(const OutputTarget& target, const OutputShape& shape) {
  // Runs after the output is finished and only informs, so a folder that cannot be listed ends it
  // silently.
  const auto written = WholeFrames(shape);
  std::vector<long long> present;
  if (!written || target.pattern.ListFrames(present)) return;
  std::vector<long long> others;
  for (const long long frame : present) {
    if (!written->Holds(frame)) others.push_back(frame);
  }
  if (others.empty()) return;
  // Relies on the frames being listed in ascending order, which makes front() the lowest. With 1
  // to 10 written, leftovers 11 to 15 are the tail of a longer sequence; leftovers 0 and 12 are
  // not, and get the general note below. The count is tested first because At(-1) would name no
  // frame.
  if (written->count > 0 && others.front() > written->At(written->count - 1)) {
    std::fprintf(stderr,
                 "pcache: %s: note: %zu older frame(s) of a longer sequence remain beyond its "
                 "last frame, from %s to %s; they join it when it is read\n",
                 target.pattern.Text().c_str(), others.size(),
                 target.pattern.Name(others.front()).c_str(),
                 target.pattern.Name(others.back()).c_str());
    return;
  }
  std::fprintf(stderr,
               "pcache: %s: note: %zu other file(s) of the sequence remain, from %s to %s; they "
               "join it when it is read\n",
               target.pattern.Text().c_str(), others.size(),
               target.pattern.Name(others.front()).c_str(),
               target.pattern.Name(others.back()).c_str());
}

// The prim's name: --name, or the rest mesh's file name, or the input's.
std::string PrimName(const ConvertOptions& options) {
  namespace fs = std::filesystem;
  // stem() drops the folder and the last extension: models/rest.obj gives rest.
  const std::string wanted =
      options.name
          ? *options.name
          : fs::path(options.meshPath ? *options.meshPath : options.inPath).stem().string();
  const std::string name = usd::MakeIdentifier(wanted);
  // Only a name the user typed is worth a note when it changes; one derived from a file name is
  // adapted silently.
  if (options.name && name != wanted) {
    std::fprintf(stderr,
                 "pcache: %s: note: the prim is named %s: a prim's name holds letters, "
                 "digits and '_' only, and no digit first\n",
                 options.target.path.c_str(), name.c_str());
  }
  return name;
}

// The rate of the result's seconds or time codes: --fps, or else the one the
// source states, or else pcache's default, which a USD layer then names.
double FramesPerSecond(const ConvertOptions& options, const SampleSource& source) {
  // A stated rate of 0 or less means the source gives none. Other layouts than USD fall back to
  // the default without a note.
  if (options.source.framesPerSecondGiven) return options.source.framesPerSecond;
  if (source.statedFramesPerSecond > 0) return source.statedFramesPerSecond;
  if (IsUsd(options.target.layout)) {
    std::fprintf(stderr,
                 "pcache: %s: note: %s time codes per second, pcache's default rate, as %s states "
                 "none (--fps gives the rate)\n",
                 options.target.path.c_str(), FormatNumber(options.source.framesPerSecond).c_str(),
                 options.inPath.c_str());
  }
  return options.source.framesPerSecond;
}

}  // namespace

// Checks come first and writing last: options, source, mesh, plan and the guard on the inputs all
// have their say before OpenSink. Failures leave as exceptions, which main turns into a message
// and an exit code.
int RunConvert(const std::vector<std::string>& words) {
  const ConvertOptions options = ParseOptions(words);
  std::unique_ptr<SampleSource> source = OpenSource(options.inPath, options.source);
  RefuseUnusedSourceOptions(options.source, {source.get()}, "IN is none");

  ObjMesh mesh;
  if (options.meshPath) {
    if (auto problem = ReadObjMesh(*options.meshPath, mesh)) FailInput(*options.meshPath, *problem);
    // The faces refer to points by index, so a mesh with another count would not fit the cache's
    // samples.
    if (mesh.VertexCount() != source->points) {
      FailInput(*options.meshPath, "the mesh has " + std::to_string(mesh.VertexCount()) +
                                       " points and the cache " + std::to_string(source->points) +
                                       ": they must be the same points");
    }
  }

  const RetimePlan plan = PlanRetime(*source, options.retime);
  OutputShape shape;
  shape.points = source->points;
  shape.samples = plan.count;
  shape.start = plan.start;
  shape.step = plan.step;
  shape.framesPerSecond = FramesPerSecond(options, *source);
  // The shape only points to the mesh. The mesh is declared before the sink and so outlives it;
  // keep that order.
  shape.faces = options.meshPath ? &mesh : nullptr;
  shape.source = options.inPath;
  shape.gltfStep = options.gltfStep;
  shape.gltfLarge = options.gltfLarge;
  // PrimName may print a note, so it is called once, and only when a prim is written.
  if (IsUsd(options.target.layout)) {
    // The positions go out in the axes and units they are stored in: the
    // cache's Z-up convention, at no stated scale.
    shape.primName = PrimName(options);
    shape.upAxis = 'Z';
  }
  // Has to stay ahead of OpenSink, the first step that may touch the output.
  GuardTheInputs(*source, options, shape);

  std::unique_ptr<SampleSink> sink = OpenSink(options.target, shape);
  NoteWhatTheLayoutDrops(options, shape);
  // One buffer serves every sample, three floats a point: 4 points take 12 floats.
  std::vector<float> values(std::size_t(shape.points) * 3);
  // Twelve bytes are three float32 values. The product is taken in 64 bits because 200 million
  // points already make 2.4 billion bytes, more than an int holds.
  const std::int64_t sampleBytes = std::int64_t(shape.points) * 12;
  Progress progress("converting " + options.inPath, sampleBytes * shape.samples);
  // Takes the same retime options as PlanRetime did, so the times asked of it follow the plan.
  RetimedSamples samples(*source, options.retime);
  // Each output sample is produced and written before the next, so memory does not grow with the
  // sample count. A plan of no samples skips the loop but still reaches Finish.
  for (int j = 0; j < plan.count; ++j) {
    samples.Produce(plan.At(*source, j), values.data());
    sink->Write(values.data());
    progress.Advance(sampleBytes);
  }
  // If this or the loop throws, the destructor of progress clears the line before main prints the
  // error.
  sink->Finish();
  progress.Done();
  // Comes after Finish, so the folder is listed with the result in place, and after Done, so the
  // note does not land on the progress line.
  if (options.target.layout == Layout::kObjSequence) NoteOtherFiles(options.target, shape);
  return kExitOk;
}

}  // namespace pcache
