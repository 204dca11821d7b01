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
#include "AxisTransform.h"
#include "CacheOutput.h"
#include "Cli.h"
#include "Commands.h"
#include "Note.h"
#include "ObjMesh.h"
#include "OwnInput.h"
#include "Progress.h"
#include "RestFit.h"
#include "Retime.h"
#include "SampleSource.h"
#include "UsdWriter.h"
#include "Utf8FileSystemPath.h"

namespace pcache {

extern const Command kConvertCommand = {
    {"convert", "IN OUT",
     "rewrite a cache in the layout OUT names, trimmed, resampled or shifted on the way",
     "OUT is a " + CacheExtensions(", ", " or ") +
         " file, an OBJ sequence such as frames/f.%04d.obj, a glTF asset (.glb, .gltf) or a USD "
         "layer (.usda, .usdc, .usd). Positions are carried as stored, but for glTF's Y up, "
         "turned to and from a Z-up cache, unless --axes, --flip or --scale turn them.",
     WithSourceOptions({
         {"--layout", "", LayoutWords("|", "|"), "the layout to write, whatever OUT's name"},
         {"--frames", "", "A:B", "the frames to keep (A: from A on, :B up to B)"},
         {"--start", "", "F", "the frame the output starts at"},
         {"--step", "", "S", "resample at a step of S frames, with the operator's curve"},
         {"--retime", "", "A:B[:stretch]",
          "retime from A to B frames per second, each sample's time kept (:stretch keeps the "
          "last pose instead)"},
         {"--mode", "", "M",
          "the curve of the resampling (needs --step or --retime): " + ModeChoices()},
         {"--tension", "", "T", "the hermite curve's tension (default 0)"},
         {"--bias", "", "B", "the hermite curve's bias (default 0)"},
         {"--mesh", "", "REST.obj",
          "the faces of OBJ files, a glTF asset or a USD mesh (same points as the cache)"},
         {"--mesh-as-is", "", "", "use --mesh even when the cache's first sample lies far from it"},
         {"--gltf-interpolation", "", "linear|step",
          "how a glTF asset blends between samples (default linear)"},
         {"--name", "", "NAME", "the name of a USD layer's prim"},
         {"--axes", "", "FROM:TO",
          "turn positions from one up,forward pair (or application: blender, maya, houdini, max, "
          "host) to another: blender-pc2:blender, z,-y:y,z, keep"},
         {"--flip", "", "x|y|z", "mirror that axis of the result"},
         {"--scale", "", "S|FROM:TO", "scale positions by S, or between units such as cm:m"},
     })},
    RunConvert};

namespace {

struct ConvertOptions {
  std::string inPath;
  OutputTarget target;
  RetimeOptions retime;
  SourceOptions source;
  std::optional<std::string> meshPath;
  bool meshAsIs = false;
  bool gltfStep = false;
  bool gltfLarge = false;
  std::optional<std::string> name;  // a USD prim's
  AxisOptions axes;
};

// The test is written as !(value > 0) so that a NaN, which compares false with everything, is
// refused along with zero and negatives.
double PositiveNumber(const std::string& text, const std::string& what) {
  const double value = ParseNumber(text, what);
  if (!(value > 0)) FailUsage(what + " must be above 0, not \"" + text + "\"");
  return value;
}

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
    retime.firstFrame = options.source.firstFrame = range.first;
    retime.lastFrame = options.source.lastFrame = range.last;
  }
  if (const auto step = args.Value("--step")) retime.step = PositiveNumber(*step, "--step");
  if (const auto given = args.Value("--retime")) {
    const std::string stretchWord = ":stretch";
    const bool stretch =
        given->size() > stretchWord.size() &&
        given->compare(given->size() - stretchWord.size(), stretchWord.size(), stretchWord) == 0;
    retime.stretch = stretch;
    const std::string kept =
        stretch ? given->substr(0, given->size() - stretchWord.size()) : *given;
    const std::string* rates = &kept;
    const auto colon = rates->find(':');
    if (colon == std::string::npos) {
      FailUsage("--retime takes FROM:TO, two frame rates such as 24:30, not \"" + *given + "\"");
    }
    retime.fromRate = PositiveNumber(rates->substr(0, colon), "--retime's FROM");
    retime.toRate = PositiveNumber(rates->substr(colon + 1), "--retime's TO");
    if (!std::isfinite(*retime.fromRate) || !std::isfinite(*retime.toRate)) {
      FailUsage("--retime takes two finite frame rates, not \"" + *given + "\"");
    }
    if (options.source.framesPerSecondGiven) {
      FailUsage(
          "--retime FROM:TO gives both rates, the source's and the result's: leave out --fps");
    }
    // An MDD file's or a glTF asset's seconds lie on frames at FROM.
    options.source.framesPerSecond = *retime.fromRate;
    options.source.rateFromTimes = false;
  }
  for (const char* curve : {"--mode", "--tension", "--bias"}) {
    if (args.Has(curve) && !retime.step && !retime.toRate) {
      FailUsage(std::string(curve) +
                " shapes the curve of a resampling: it needs --step or --retime");
    }
  }
  if (args.Has("--tension") || args.Has("--bias")) {
    if (ParseMode(args.Value("--mode").value_or("linear")) != kInterpolateHermite) {
      FailUsage("--tension and --bias shape the hermite curve alone: give --mode hermite");
    }
  }
  retime.mode = ParseMode(args.Value("--mode").value_or("linear"));
  retime.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  retime.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  if (const auto start = args.Value("--start")) {
    retime.start = ParseNumber(*start, "--start");
    if (KeepsNoStart(options.target.layout) && *retime.start != 0) {
      const std::string name = LayoutName(options.target.layout);
      FailUsage("--start has no effect on " + name + " output: a " + name +
                " file stores no start frame");
    }
  }
  options.meshPath = args.Value("--mesh");
  options.meshAsIs = args.Has("--mesh-as-is");
  if (options.meshAsIs && !options.meshPath)
    FailUsage("--mesh-as-is takes the rest mesh of --mesh");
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
  options.gltfLarge = options.source.allowLarge;
  if (args.Has("--gltf-interpolation") && !gltf) {
    FailUsage("--gltf-interpolation shapes a glTF asset: OUT is none (.glb, .gltf)");
  }
  if (const auto axes = args.Value("--axes")) ParseAxesOption(*axes, options.axes);
  if (const auto flip = args.Value("--flip")) options.axes.flip = ParseFlipOption(*flip);
  if (const auto scale = args.Value("--scale")) ParseScaleOption(*scale, options.axes);
  // Convert turns a glTF asset's positions itself, in one transform.
  options.source.storedAxes = true;
  options.source.wholeSamplesOfCutShort = true;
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
  InputFiles inputs;
  source.AddFiles(inputs);
  if (options.meshPath) inputs.Add(*options.meshPath);
  const OutputTarget& target = options.target;
  if (target.layout != Layout::kObjSequence) {
    RefuseToReplaceInputs(target.path, inputs);
    // A .gltf writes its buffer beside it.
    if (target.layout == Layout::kGltf) {
      RefuseToReplaceInputs(gltf::AssetWriter::BufferPathOf(target.path), inputs);
    }
    return;
  }
  // Of a sequence, only the files that exist can be replaced; in a folder
  // that cannot be listed, each name the result would write is looked at.
  const auto written = WholeFrames(shape);
  if (!written) return;  // refused as it is
  std::vector<long long> present;
  if (target.pattern.ListFrames(present)) {
    std::error_code error;
    if (!std::filesystem::exists(utf8_paths::FileSystemPath(target.pattern.Folder()), error) &&
        !error) {
      return;
    }
    for (int j = 0; j < written->count; ++j) {
      RefuseToReplaceInputs(target.pattern.Name(written->At(j)), inputs);
    }
    return;
  }
  for (const long long frame : present) {
    if (written->Holds(frame)) RefuseToReplaceInputs(target.pattern.Name(frame), inputs);
  }
}

void NoteWhatTheLayoutDrops(const ConvertOptions& options, const OutputShape& shape) {
  if (KeepsNoStart(options.target.layout) && static_cast<float>(shape.start) != 0.0f) {
    Note(options.target.path, std::string("a ") + LayoutName(options.target.layout) +
                                  " file stores no start frame; it plays from frame 0, not " +
                                  FormatNumber(shape.start));
  }
}

// Files of the pattern that this conversion did not write and that would join
// the sequence when it is read again.
void NoteOtherFiles(const OutputTarget& target, const OutputShape& shape) {
  const auto written = WholeFrames(shape);
  std::vector<long long> present;
  if (!written || target.pattern.ListFrames(present)) return;
  std::vector<long long> others;
  for (const long long frame : present) {
    if (!written->Holds(frame)) others.push_back(frame);
  }
  if (others.empty()) return;
  if (written->count > 0 && others.front() > written->At(written->count - 1)) {
    Note(target.pattern.Text(), std::to_string(others.size()) +
                                    " older frame(s) of a longer sequence remain beyond its last "
                                    "frame, from " +
                                    target.pattern.Name(others.front()) + " to " +
                                    target.pattern.Name(others.back()) +
                                    "; they join it when it is read");
    return;
  }
  Note(target.pattern.Text(),
       std::to_string(others.size()) + " other file(s) of the sequence remain, from " +
           target.pattern.Name(others.front()) + " to " + target.pattern.Name(others.back()) +
           "; they join it when it is read");
}

// The prim's name: --name, or else the input's.
std::string PrimName(const ConvertOptions& options) {
  namespace fs = std::filesystem;
  // Named after the animation, as the rest mesh's file ("rest", "body_tpose")
  // seldom is.
  const std::string wanted =
      options.name ? *options.name : fs::u8path(options.inPath).stem().u8string();
  const std::string name = usd::MakeIdentifier(wanted);
  if (options.name && name != wanted) {
    Note(options.target.path, "the prim is named " + name +
                                  ": a prim's name holds letters, digits and '_' only, and no "
                                  "digit first");
  }
  return name;
}

// The rate of the result's seconds or time codes: --retime's, --fps, or else
// the one the source states, or else pcache's default, which `notes` then
// names for an output that keeps a rate.
double FramesPerSecond(const ConvertOptions& options, const SampleSource& source,
                       std::string& notes) {
  if (options.retime.toRate) return *options.retime.toRate;
  if (options.source.framesPerSecondGiven) return options.source.framesPerSecond;
  if (source.statedFramesPerSecond > 0) return source.statedFramesPerSecond;
  const Layout out = options.target.layout;
  if (IsUsd(out) || IsGltf(out) || KeepsTimes(out)) {
    notes +=
        NoteLine(options.target.path, FormatNumber(options.source.framesPerSecond) + " " +
                                          (IsUsd(out) ? "time codes" : "frames") +
                                          " per second, pcache's default rate, as " +
                                          options.inPath + " states none (--fps gives the rate)");
  }
  return options.source.framesPerSecond;
}

// What the conversion does to positions: the options' transform, or by
// default glTF's fixed axes and metres met, from the input's stated axes (a
// Y-up USD layer is taken as it is) and units; and the one line that says so.
struct Turn {
  AxisTransform transform;
  std::string note;
};

Turn TurnOf(const ConvertOptions& options, const SampleSource& source) {
  const bool gltfIn = IsGltf(source.layout);
  const bool gltfOut = IsGltf(options.target.layout);
  // Importers take glTF and OBJ as Y up: those are turned to and from a
  // Z-up cache; a Y-up USD layer keeps its axes.
  const bool objIn = source.layout == Layout::kObjSequence;
  const bool objOut = options.target.layout == Layout::kObjSequence;
  const bool yUpFormatIn = gltfIn || objIn;
  const bool yUpIn = yUpFormatIn || source.statedUpAxis == 'Y';
  const std::string inWords = gltfIn  ? "glTF's Y up"
                              : objIn ? "the OBJ sequence's Y up"
                              : yUpIn ? "the layer's Y up"
                                      : "the cache's Z up";
  AxisTransform axesDefault;
  std::string defaultWords;
  if ((gltfOut || objOut) && !yUpIn) {
    axesDefault = AxisTransform::CacheToScene();
    defaultWords = inWords + (gltfOut ? " to glTF's Y up" : " to the OBJ sequence's Y up");
  } else if (yUpFormatIn && !gltfOut && !objOut) {
    axesDefault = AxisTransform::SceneToCache();
    defaultWords = inWords + " to the cache's Z up";
  }
  AxisOptions axes = options.axes;
  std::string scaleWords = axes.scaleWords;
  const std::optional<double> metres = gltfIn ? std::nullopt : source.statedMetresPerUnit;
  const bool metresDefault = gltfOut && metres && *metres != 1;
  if (metresDefault && !axes.scale) {
    axes.scale = *metres;
    scaleWords = "the layer's metersPerUnit, to glTF's metres";
  }
  Turn turn;
  turn.transform = axes.Transform(axesDefault);
  // What the options ask for may be what happens without them; a USD layer
  // still records the axes and unit they name.
  const bool recorded =
      IsUsd(options.target.layout) && (axes.to || axes.outputMetresPerUnit || axes.scale);
  const AxisTransform unasked = metresDefault ? axesDefault.Scaled(*metres) : axesDefault;
  if (options.axes.Given() && turn.transform == unasked && !recorded) {
    FailUsage("--axes, --flip and --scale as given change nothing in this conversion: it " +
              std::string(unasked.IsIdentity() ? "keeps the axes and scale as they are"
                                               : "turns them so already"));
  }
  const std::string axesWords = axes.axesGiven || axes.flip ? AxesWords(axes) : defaultWords;
  const std::string unitWords = gltfOut && !gltfIn   ? "one unit one metre"
                                : gltfIn && !gltfOut ? "one metre one unit"
                                                     : "scale kept";
  turn.note = DescribeTransform(turn.transform, axesWords, scaleWords, unitWords);
  return turn;
}

// A USD layer says what its positions are: the up axis of the frame they
// were turned into (or, kept, the input's), and the metres in its unit when
// the scale names them, or the input's scaled.
void PlanUsdAxes(const ConvertOptions& options, const SampleSource& source, const Turn& turn,
                 OutputShape& shape, std::string& notes) {
  const AxisOptions& axes = options.axes;
  shape.upAxis = source.statedUpAxis.value_or('Z');
  // turned into the cache's
  if ((IsGltf(source.layout) || source.layout == Layout::kObjSequence) && !axes.axesGiven) {
    shape.upAxis = 'Z';
  }
  if (axes.to) {
    if (axes.to->up == 0 || axes.to->upSign < 0) {
      FailUsage("a USD layer is Y up or Z up: --axes gives the result " + axes.to->Words());
    }
    shape.upAxis = axes.to->up == 1 ? 'Y' : 'Z';
  }
  // glTF is in metres.
  const std::optional<double> metres =
      IsGltf(source.layout) ? std::optional<double>(1) : source.statedMetresPerUnit;
  if (axes.outputMetresPerUnit) {
    shape.metersPerUnit = axes.outputMetresPerUnit;
  } else if (metres) {
    shape.metersPerUnit = *metres / turn.transform.Scale();
  } else if (IsUsd(source.layout)) {
    // What readers take a layer that authors none to mean: kept so.
    shape.metersPerUnit = 0.01 / turn.transform.Scale();
    notes += NoteLine(options.target.path,
                      "metersPerUnit " + FormatNumber(*shape.metersPerUnit) + ": " +
                          options.inPath + " authors none, which USD readers take as centimetres");
  } else {
    // A reader that finds no metersPerUnit takes centimetres; a cache says
    // nothing of its unit, and a metre is what its scenes mean.
    shape.metersPerUnit = 1;
    notes +=
        NoteLine(options.target.path, "metersPerUnit 1, one unit one metre: " + options.inPath +
                                          " states no unit" + (axes.scale ? " to scale" : "") +
                                          " (--scale FROM:TO names the units, as in cm:m)");
  }
}

// A USD Mesh read stays a Mesh: its faces, when no rest mesh is given.
void KeepTheSourceFaces(const ConvertOptions& options, SampleSource& source, ObjMesh& mesh) {
  std::vector<int> counts;
  std::string problem;
  if (!source.ReadFaces(counts, mesh.corners, problem)) {
    if (!problem.empty()) {
      Note(options.target.path, "written as Points, without faces: " + problem);
    }
    return;
  }
  for (const int count : counts) mesh.faceStarts.push_back(mesh.faceStarts.back() + count);
}

// What a retime made of the span: kept in seconds, the part of the source's
// tail that no whole step reaches; stretched, how far the nearest whole count
// of steps stretches it.
void NoteRetime(const ConvertOptions& options, const SampleSource& source, const RetimePlan& plan) {
  const RetimeOptions& retime = options.retime;
  const double first = plan.firstFrame;
  const double made = (plan.count - 1) * plan.step;
  const double reached = retime.stretch ? plan.lastFrame.value_or(first)
                                        : first + (plan.count - 1) * plan.resampleStep;
  const double last = reached + plan.tailFrames;
  std::string text = "retimed from " + FormatNumber(*retime.fromRate) + " to " +
                     FormatNumber(*retime.toRate) + " fps: frames " + FormatNumber(first) + " to " +
                     FormatNumber(last) + " of " + source.path + " become " +
                     std::to_string(plan.count) + " sample(s) from frame " +
                     FormatNumber(plan.start) + " to " + FormatNumber(plan.start + made);
  if (retime.stretch) {
    const double wanted = (last - first) * *retime.toRate / *retime.fromRate;
    text += ", the first and the last pose kept";
    if (made != wanted && wanted > 0) {
      text += "; their " + FormatNumber(wanted) + " frames at " + FormatNumber(*retime.toRate) +
              " fps take the nearest whole number of steps, so the motion runs " +
              FormatNumber(made / wanted) + " times as long";
    }
  } else {
    text += ", each at its time from the first";
    if (plan.tailFrames > 0) {
      text += "; the source's last " + FormatNumber(plan.tailFrames / *retime.fromRate) +
              " s (after frame " + FormatNumber(reached) +
              "), less than one step, lie past the last sample (:stretch keeps the last pose)";
    }
  }
  Note(options.target.path, text);
}

}  // namespace

int RunConvert(const std::vector<std::string>& words) {
  const ConvertOptions options = ParseOptions(words);
  std::unique_ptr<SampleSource> source = OpenSource(options.inPath, options.source);
  const Layout out = options.target.layout;
  // --allow-large lets OUT be a large glTF asset, too.
  SourceOptions unread = options.source;
  if (IsGltf(out)) unread.allowLarge = false;
  RefuseUnusedSourceOptions(unread, {source.get()}, "IN is none",
                            KeepsTimes(out) || IsGltf(out) || IsUsd(out),
                            "; nor does OUT keep a rate (MDD, glTF and USD do)");

  const Turn turn = TurnOf(options, *source);
  ObjMesh mesh;
  std::optional<std::string> restRefusal;
  if (options.meshPath) {
    if (auto problem = ReadObjMesh(*options.meshPath, mesh)) FailInput(*options.meshPath, *problem);
    if (mesh.VertexCount() != source->points) {
      FailInput(*options.meshPath, "the mesh has " + std::to_string(mesh.VertexCount()) +
                                       " points and the cache " + std::to_string(source->points) +
                                       ": they must be the same points");
    }
    restRefusal = RestFitRefusal(mesh, *source);
    // The rest mesh is given in the input's axes, and turned with it.
    turn.transform.ApplyToMesh(mesh);
  } else if (IsUsd(out)) {
    KeepTheSourceFaces(options, *source, mesh);
  }

  const RetimePlan plan = PlanRetime(*source, options.retime);
  OutputShape shape;
  shape.points = source->points;
  shape.samples = plan.count;
  shape.start = plan.start;
  shape.step = plan.step;
  // Said once the conversion is done, as what it did.
  std::string notes;
  if (!options.retime.fromRate) notes = DefaultRateNote(*source, options.source).value_or("");
  shape.framesPerSecond = FramesPerSecond(options, *source, notes);
  shape.faces = options.meshPath || mesh.FaceCount() > 0 ? &mesh : nullptr;
  shape.source = options.inPath;
  shape.gltfStep = options.gltfStep;
  shape.gltfLarge = options.gltfLarge;
  shape.transform = turn.transform;
  if (IsUsd(options.target.layout)) {
    shape.primName = PrimName(options);
    PlanUsdAxes(options, *source, turn, shape, notes);
  }
  GuardTheInputs(*source, options, shape);
  if (options.meshPath) ActOnRestFit(restRefusal, *options.meshPath, options.meshAsIs);

  std::unique_ptr<SampleSink> sink = OpenSink(options.target, shape);
  NoteWhatTheLayoutDrops(options, shape);
  std::vector<float> values(std::size_t(shape.points) * 3);
  const std::int64_t sampleBytes = std::int64_t(shape.points) * 12;
  Progress progress("converting " + options.inPath, sampleBytes * shape.samples);
  RetimedSamples samples(*source, options.retime);
  for (int j = 0; j < plan.count; ++j) {
    samples.Produce(plan.At(*source, j), values.data());
    turn.transform.Apply(values.data(), std::size_t(shape.points));
    sink->Write(values.data());
    progress.Advance(sampleBytes);
  }
  sink->Finish();
  progress.Done();
  if (options.target.layout == Layout::kObjSequence) NoteOtherFiles(options.target, shape);
  std::fputs(notes.c_str(), stderr);
  if (options.retime.toRate) NoteRetime(options, *source, plan);
  Note(options.target.path, turn.note);
  return kExitOk;
}

}  // namespace pcache
