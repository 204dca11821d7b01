// pcache preview FILE -o OUT.html (its options: kPreviewCommand's table).
// Writes one HTML page that plays the cache: its points, or the faces of a
// rest mesh with the same points, between samples under the operator's own
// curves, beside the facts of its header.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Advice.h"
#include "AxisTransform.h"
#include "CacheSource.h"
#include "Cli.h"
#include "Commands.h"
#include "FileReplacement.h"
#include "Note.h"
#include "ObjMesh.h"
#include "OwnInput.h"
#include "PreviewPage.h"
#include "RestFit.h"
#include "SampleSource.h"
#include "Sampling.h"
#include "StartFrame.h"
#include "VerdictText.h"

namespace pcache {

extern const Command kPreviewCommand = {
    {"preview", "FILE -o OUT.html", "a page that plays the cache in a browser",
     "The page plays the cache's frames at --fps frames per second (default: the rate the "
     "file states, else 25), over a ground grid, with a gizmo of its X, Y and Z axes.",
     WithSourceOptions({
         {"--mesh", "", "REST.obj", "draw the faces of this rest mesh (same points as the cache)"},
         {"--mesh-as-is", "", "", "use --mesh even when the cache's first sample lies far from it"},
         {"--frames", "", "A:B", "the frames to play (default all)"},
         StartFrameSpec(),
         {"--mode", "", "M", "the curve the page starts with: " + ModeChoices()},
         {"--tension", "", "T", "the hermite curve's tension (default 0)"},
         {"--bias", "", "B", "the hermite curve's bias (default 0)"},
         {"--scene-axes", "", "",
          "show the cache in the scene's axes, as the operator turns a Z-up cache (--axes "
          "cache:scene): the default; --axes keep shows positions as stored"},
         {"--axes", "", "FROM:TO",
          "turn positions from one up,forward pair (or application: blender, maya, houdini, max, "
          "host) to another: cache:scene, z,-y:y,z"},
         {"--flip", "", "x|y|z", "mirror that axis of the positions shown"},
         {"--scale", "", "S|FROM:TO", "scale positions by S, or between units such as cm:m"},
         {"--budget", "", "MIB", "the most the page's samples may weigh (default 64)"},
         {"--output", "-o", "OUT.html", "the page to write"},
     })},
    RunPreview};

namespace {

// What a browser draws smoothly on a 2-D canvas, frame after frame, and what
// a page may weigh. Beyond these the page draws every k-th point, points
// instead of faces, or fewer samples, and says so.
constexpr int kMaxDrawnPoints = 65536;
constexpr int kMaxFaces = 16384;
constexpr double kDefaultBudgetMiB = 64;
// Any one frame needs at most four samples, so a page holds at least four.
constexpr int kMinEmbeddedSamples = 4;

// Where a frame falls among the samples, by the operator's own rule. Called
// only for caches whose step and start frame place frames on samples, where
// the rule always finds a place; sample 0 stands in should it not.
SamplePlace Locate(const PreviewScene& scene, double frame) {
  SamplePlace place;
  if (!PlaceTime(frame, 1.0, 0.0, scene.startFrame, scene.step, scene.sampleCount, place)) {
    place = SamplePlace{};
  }
  return place;
}

struct FrameSpan {
  double first;
  double last;
};

// The frames to play: those chosen, the cache's own ends where none was given
// (an end chosen beyond the other end of the cache leaves a single frame).
FrameSpan ChosenSpan(const FrameRange& choice, const FrameSpan& whole) {
  FrameSpan span{choice.first.value_or(whole.first), choice.last.value_or(whole.last)};
  if (!choice.last) span.last = std::max(span.last, span.first);
  if (!choice.first) span.first = std::min(span.first, span.last);
  return span;
}

std::string Mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g MiB", bytes / (1024.0 * 1024.0));
  return text;
}

std::string Frames(double first, double last) {
  return first == last ? "frame " + FormatNumber(first)
                       : "frames " + FormatNumber(first) + " to " + FormatNumber(last);
}

// Complete or not at all, and a link or device stays what it is, as every
// file the project writes.
void WritePage(const std::string& path, const std::string& text) {
  FileReplacement output;
  if (!output.WriteWhole(path.c_str(), text.data(), text.size())) {
    Fail(kExitFailed, path, std::string("cannot write the preview: ") + output.ErrorText());
  }
}

struct Options {
  std::string cachePath;
  std::string outPath;
  std::optional<std::string> meshPath;
  bool meshAsIs = false;
  FrameRange frames;
  std::optional<double> start;  // --start: the frame the first sample plays at
  int mode = 0;
  double tension = 0;
  double bias = 0;
  bool sceneAxes = false;
  ShownAxes axes;
  double budgetBytes = kDefaultBudgetMiB * 1024 * 1024;
  SourceOptions source;
};

Options ParseOptions(const std::vector<std::string>& words) {
  const Arguments args(words, kPreviewCommand.line);
  args.ExpectPositional(1, "FILE");
  Options options;
  options.source = ParseSourceOptions(args);
  options.source.asOperator = true;
  options.cachePath = args.Positional()[0];
  const auto out = args.Value("--output");
  if (!out) FailMissing("preview needs -o OUT.html");
  options.outPath = *out;
  options.meshPath = args.Value("--mesh");
  options.meshAsIs = args.Has("--mesh-as-is");
  if (options.meshAsIs && !options.meshPath)
    FailUsage("--mesh-as-is takes the rest mesh of --mesh");
  if (const auto frames = args.Value("--frames")) options.frames = ParseFrameRange(*frames);
  options.start = ParseStartFrame(args);
  options.mode = ParseMode(args.Value("--mode").value_or("linear"));
  options.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  options.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  // The page is Y up, as the scene the operator plays a Z-up cache into.
  options.axes = ParseShownAxes(args, AxisTransform::CacheToScene());
  options.sceneAxes = options.axes.sceneAxes;
  options.source.storedAxes = options.axes.stored;
  if (const auto budget = args.Value("--budget")) {
    const double mib = ParseNumber(*budget, "--budget");
    if (!(mib > 0)) FailUsage("--budget must be a number of MiB above 0, not \"" + *budget + "\"");
    options.budgetBytes = mib * 1024 * 1024;
  }
  return options;
}

// The page would replace neither the cache (any file of it) nor the mesh.
void GuardTheInputs(const SampleSource& source, const Options& options) {
  InputFiles inputs;
  source.AddFiles(inputs);
  if (options.meshPath) inputs.Add(*options.meshPath);
  RefuseToReplaceInputs(options.outPath, inputs);
}

// Reads the samples of the window into the scene, every `stride`-th point,
// turned to the scene's axes when asked, and notes the box and the first
// value that is not a finite number.
void ReadWindow(SampleSource& source, const Options& options, int stride, PreviewScene& scene,
                PreviewText& text) {
  const std::size_t valuesPerSample = std::size_t(scene.points) * 3;
  scene.positions.resize(valuesPerSample * scene.embeddedSamples);
  for (int k = 0; k < scene.embeddedSamples; ++k) {
    float* out = scene.positions.data() + valuesPerSample * k;
    const int sample = scene.firstSample + k;
    if (stride == 1) {
      source.Read(sample, out);
    } else {
      for (int p = 0; p < scene.points; ++p) source.ReadPoints(sample, p * stride, 1, out + 3 * p);
    }
  }

  long long bad = 0;
  NonFinitePoint firstBad;
  for (int c = 0; c < 3; ++c) {
    scene.boxMin[c] = std::numeric_limits<double>::infinity();
    scene.boxMax[c] = -std::numeric_limits<double>::infinity();
  }
  for (std::size_t at = 0; at < scene.positions.size(); at += 3) {
    float* xyz = scene.positions.data() + at;
    const int sample = scene.firstSample + static_cast<int>(at / valuesPerSample);
    bool finite = true;
    for (int c = 0; c < 3; ++c) {
      if (std::isfinite(xyz[c])) continue;
      finite = false;
      if (bad++ == 0) {
        firstBad.sample = scene.firstSample + static_cast<int>(at / valuesPerSample);
        firstBad.point = static_cast<int>(at / 3 % scene.points) * stride;
      }
    }
    // As the operator takes a Z-up cache into the scene's Y-up axes, or as
    // the options turn them.
    if (options.axes.given) options.axes.transform.Apply(xyz, 1);
    // The box is that of the samples the frames span; the page holds the
    // one before and after them too, which the curves read.
    if (!finite || sample < scene.shownFirstSample || sample > scene.shownLastSample) continue;
    scene.hasBox = true;
    for (int c = 0; c < 3; ++c) {
      scene.boxMin[c] = std::min(scene.boxMin[c], double(xyz[c]));
      scene.boxMax[c] = std::max(scene.boxMax[c], double(xyz[c]));
    }
  }
  if (bad > 0) {
    text.problems.push_back(NonFiniteText(firstBad, source.Timing()) + ". The page leaves the " +
                            "points that hold them out of the drawing (" + std::to_string(bad) +
                            " stored value" + (bad == 1 ? "" : "s") + ").");
  }
}

std::string BoxText(const PreviewScene& scene) {
  if (!scene.hasBox) return "none";
  const auto triple = [](const double(&v)[3]) {
    return "(" + FormatNumber(v[0]) + ", " + FormatNumber(v[1]) + ", " + FormatNumber(v[2]) + ")";
  };
  return "min " + triple(scene.boxMin) + "  max " + triple(scene.boxMax);
}

// Why the page cannot play the cache, or what of it it plays, in the
// operator's words; returns the samples it plays: like playback, those the
// file holds whole.
int SamplesToPlay(const SampleSource& source, PreviewText& text, bool& playable) {
  const PlaybackVerdict verdict = source.Judge();
  playable = verdict.Plays();
  if (verdict.Plays()) {
    if (verdict.HasNote()) text.warnings.push_back(VerdictText(verdict, kVerdictAdvice));
    return verdict.playedSamples;
  }
  text.problems.push_back(VerdictText(verdict));
  // A step or start that places no sample on a frame still leaves samples
  // to look at: the first of them.
  const bool placesNone =
      verdict.fault == PlayFault::kBadStep || verdict.fault == PlayFault::kBadStart;
  const int whole = std::min(source.samples, source.WholeSamples());
  if (!placesNone || source.points <= 0 || whole <= 0) return 0;
  text.problems.push_back("The page shows sample 0 alone.");
  return whole;
}

// Faces while the canvas can draw them, else points, thinned to a count it
// can; returns the step from one drawn point to the next.
int ChooseDrawing(const Options& options, const SampleSource& source, const ObjMesh& mesh,
                  PreviewScene& scene, PreviewText& text) {
  const bool drawFaces = options.meshPath && source.points <= kMaxDrawnPoints &&
                         mesh.FaceCount() > 0 && mesh.FaceCount() <= kMaxFaces;
  if (options.meshPath && !drawFaces) {
    text.warnings.push_back(
        mesh.FaceCount() == 0
            ? "The mesh has no faces: the page draws points."
            : "The mesh has " + std::to_string(mesh.FaceCount()) + " faces on " +
                  std::to_string(source.points) + " points, more than the page draws smoothly (" +
                  std::to_string(kMaxFaces) + " faces on " + std::to_string(kMaxDrawnPoints) +
                  " points): it draws points.");
  }
  if (drawFaces) {
    scene.faceStarts.assign(mesh.faceStarts.begin(), mesh.faceStarts.end());
    scene.corners.assign(mesh.corners.begin(), mesh.corners.end());
  }
  // In 64 bits: a count near 2^31 plus a stride would overflow an int.
  const std::int64_t points = std::max(source.points, 0);
  const int stride =
      static_cast<int>(std::max<std::int64_t>(1, (points + kMaxDrawnPoints - 1) / kMaxDrawnPoints));
  scene.points = static_cast<int>((points + stride - 1) / stride);
  if (stride > 1) {
    text.warnings.push_back("The page draws one point in " + std::to_string(stride) + ": " +
                            std::to_string(scene.points) + " of " + std::to_string(source.points) +
                            " (it draws at most " + std::to_string(kMaxDrawnPoints) + ").");
  }
  return stride;
}

// The frames to play and the samples they read, within the budget.
void ChooseSamples(const Options& options, const SampleSource& source, PreviewScene& scene,
                   PreviewText& text) {
  if (!scene.playable) {
    if (scene.sampleCount == 0) return;
    const double start = options.start.value_or(source.timing.start);
    scene.firstFrame = scene.lastFrame = std::isfinite(start) ? start : 0;
    scene.embeddedSamples = 1;
    return;
  }
  const FrameSpan whole{scene.startFrame,
                        scene.startFrame + (double(scene.sampleCount) - 1) * scene.step};
  FrameSpan span = ChosenSpan(options.frames, whole);
  const auto place = [&](double frame) { return Locate(scene, frame); };
  // Every curve at every frame of the span reads samples from the one before
  // the first frame's to the one after the last frame's (frames just past a
  // sample read the sample before it).
  const int first = place(span.first).previous;
  int last = place(span.last).next;
  const double sampleBytes = double(scene.points) * 12;
  const int affordable = static_cast<int>(std::min<double>(
      scene.sampleCount,
      std::max<double>(kMinEmbeddedSamples, std::floor(options.budgetBytes / sampleBytes))));
  if (last - first + 1 > affordable) {
    const int kept = first + affordable - 1;
    // The last frame whose every curve reads no sample after `kept`.
    double cut = span.first;
    for (int s = kept; s > first; --s) {
      const double frame = scene.startFrame + s * scene.step;
      if (frame >= span.first && frame <= span.last && place(frame).next <= kept) {
        cut = frame;
        break;
      }
    }
    text.warnings.push_back(
        "The samples of " + Frames(span.first, span.last) + " (" +
        std::to_string(last - first + 1) + " samples of " + std::to_string(scene.points) +
        " points, " + Mib(sampleBytes * (last - first + 1)) + ") exceed the page's budget of " +
        Mib(options.budgetBytes) + ": it plays " + Frames(span.first, cut) +
        ". Choose other frames with --frames, or a larger --budget.");
    span.last = cut;
    last = place(cut).next;
  }
  scene.firstFrame = span.first;
  scene.lastFrame = span.last;
  // Between two samples the frames span both; on a sample, that one alone.
  scene.shownFirstSample = place(span.first).i0;
  scene.shownLastSample = place(span.last).i1;
  scene.firstSample = first;
  scene.embeddedSamples = last - first + 1;
}

// Each curve as the page's list and its panel name it: the hermite curve
// with its shape.
std::vector<PreviewText::Curve> Curves(const Options& options) {
  std::vector<PreviewText::Curve> curves;
  for (const char* name : kModeNames) curves.push_back({name, name});
  curves[kInterpolateHermite].described +=
      ", tension " + FormatNumber(options.tension) + ", bias " + FormatNumber(options.bias);
  return curves;
}

// The frames the page plays in a second: --fps, or else the rate the input
// states, or else pcache's default; and where it came from, in words.
double PlayingRate(const Options& options, const SampleSource& source, std::string& origin) {
  if (options.source.framesPerSecondGiven) {
    origin = "as --fps asks";
    return options.source.framesPerSecond;
  }
  if (source.statedFramesPerSecond > 0) {
    origin = "as the file states (--fps sets another)";
    return source.statedFramesPerSecond;
  }
  origin = "pcache's default (--fps sets another)";
  return options.source.framesPerSecond;
}

// The header beside the drawing, as pcache info tells it, and what the page holds.
void AddFacts(const Options& options, const SampleSource& source, const PreviewScene& scene,
              const std::string& rateOrigin, PreviewText& text) {
  const auto fact = [&text](const std::string& label, const std::string& value,
                            const std::string& id = "") {
    text.facts.push_back({label, value, id});
  };
  const SampleFrames& timing = source.timing;
  fact("layout", std::string(LayoutName(source.layout)) +
                     (source.version ? ", version " + std::to_string(*source.version) : ""));
  fact("points", std::to_string(source.points));
  fact("samples", std::to_string(source.samples));
  const double shift = StartOffset(source, options.start);
  fact("start frame", options.start ? FormatNumber(*options.start) + " (--start; the file's " +
                                          FormatNumber(timing.start) + ")"
                                    : FormatNumber(timing.start));
  fact("sample step", FormatNumber(timing.step) + " frame(s)");
  if (source.samples > 0) {
    fact("frame range",
         Frames(timing.FrameOf(0) + shift, timing.FrameOf(source.samples - 1) + shift));
  }
  if (const CacheSource* cache = source.Cache()) {
    fact("file size", std::to_string(cache->fileSize) + " bytes, the header implies " +
                          (cache->expectedSize ? std::to_string(*cache->expectedSize) : "no size"));
  }
  const AxisTransform& turn = options.axes.transform;
  fact("axes", options.sceneAxes && !turn.Scales() && !turn.Mirrors()
                   ? "the scene's: stored (x, y, z) shown as (x, z, -y), Y up, as the operator "
                     "plays a Z-up cache"
               : !turn.IsIdentity() ? "turned: " + options.axes.Words() + ", Y up"
                                    : "as stored, Y up (as the operator plays a cache with \"Use "
                                      "cached Y as scene up\")");
  // The page names the curve it shows as its list does, and changes the
  // name when another is chosen there.
  fact("curve", text.curves[options.mode].described, "fact-curve");
  fact("plays at", FormatNumber(scene.framesPerSecond) + " frames per second, " + rateOrigin);
  if (scene.embeddedSamples > 0) {
    const std::size_t faces = scene.faceStarts.empty() ? 0 : scene.faceStarts.size() - 1;
    const int first = scene.shownFirstSample, last = scene.shownLastSample;
    fact("in the page",
         Frames(scene.firstFrame, scene.lastFrame) + ": " +
             (first == last ? "sample " + std::to_string(first)
                            : "samples " + std::to_string(first) + " to " + std::to_string(last)) +
             ", " + std::to_string(scene.points) + " points" +
             (faces > 0 ? ", " + std::to_string(faces) + " faces" : ""));
    fact("box", BoxText(scene) + " (of " + (first == last ? "that sample" : "those samples") + ")");
  }
}

}  // namespace

int RunPreview(const std::vector<std::string>& words) {
  Options options = ParseOptions(words);
  std::unique_ptr<SampleSource> opened = OpenSource(options.cachePath, options.source);
  SampleSource& source = *opened;
  // A Y-up USD layer is read in its own axes, which the page shows as they
  // are; only a Z-up cache is turned.
  if (IsUsd(source.layout) && source.statedUpAxis == 'Y' && !options.axes.requested.axesGiven &&
      !options.axes.sceneAxesOption) {
    options.axes = ShowAxes(options.axes.requested, false, AxisTransform());
    options.sceneAxes = false;
  }
  // --fps is also the rate the page plays at.
  RefuseUnusedSourceOptions(options.source, {&source}, "FILE is none", true);
  GuardTheInputs(source, options);

  ObjMesh mesh;
  if (options.meshPath) {
    if (auto problem = ReadObjMesh(*options.meshPath, mesh)) FailInput(*options.meshPath, *problem);
    if (mesh.VertexCount() != source.points) {
      FailInput(
          *options.meshPath,
          "the mesh has " + std::to_string(mesh.VertexCount()) + " points and the cache " +
              std::to_string(source.points) +
              ": they must be the same points (the operator leaves such an object unchanged)");
    }
    ActOnRestFit(RestFitRefusal(mesh, source), *options.meshPath, options.meshAsIs);
    // Faces keep their fronts when the positions are mirrored.
    options.axes.transform.ApplyToMesh(mesh);
  }

  PreviewText text;
  text.title = options.cachePath;
  text.curves = Curves(options);
  PreviewScene scene;
  std::string rateOrigin;
  scene.framesPerSecond = PlayingRate(options, source, rateOrigin);
  scene.mode = options.mode;
  scene.tension = options.tension;
  scene.bias = options.bias;
  scene.startFrame = options.start.value_or(source.timing.start);
  scene.step = source.timing.step;
  scene.sampleCount = SamplesToPlay(source, text, scene.playable);
  const int stride = ChooseDrawing(options, source, mesh, scene, text);
  ChooseSamples(options, source, scene, text);
  if (scene.points > 0 && scene.embeddedSamples > 0) {
    ReadWindow(source, options, stride, scene, text);
  }
  AddFacts(options, source, scene, rateOrigin, text);

  const std::string page = RenderPreviewPage(text, scene);
  WritePage(options.outPath, page);
  // What was written, on stdout as every command's result is; notes stay on stderr.
  std::string held = "nothing to play";
  for (const PreviewFact& fact : text.facts) {
    if (fact.label == "in the page") held = fact.value;
  }
  std::printf("pcache: wrote %s (%s)\n", options.outPath.c_str(), held.c_str());
  for (const std::string& line : text.problems) {
    std::fprintf(stderr, "pcache: %s: %s\n", options.cachePath.c_str(), line.c_str());
  }
  for (const std::string& line : text.warnings) {
    Note(options.cachePath, line);
  }
  return kExitOk;
}

}  // namespace pcache
