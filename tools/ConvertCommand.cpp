// pcache convert IN OUT [--layout pc2|pts|mdd|obj] [--frames A:B] [--step S
//                [--mode M] [--tension T] [--bias B]] [--start F] [--fps F]
//                [--mesh REST.obj]
// Rewrites a cache (PC2, PTS, MDD or an OBJ sequence) in the layout that
// OUT's name gives, trimmed, resampled or shifted on the way.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CacheOutput.h"
#include "Cli.h"
#include "Commands.h"
#include "ObjMesh.h"
#include "OwnInput.h"
#include "Progress.h"
#include "Retime.h"
#include "SampleSource.h"

namespace pcache {

namespace {

struct ConvertOptions {
  std::string inPath;
  OutputTarget target;
  RetimeOptions retime;
  SourceOptions source;
  std::optional<std::string> meshPath;
};

double PositiveNumber(const std::string& text, const std::string& what) {
  const double value = ParseNumber(text, what);
  if (!(value > 0)) FailUsage(what + " must be above 0, not \"" + text + "\"");
  return value;
}

ConvertOptions ParseOptions(const std::vector<std::string>& words) {
  const Arguments args(words, {},
                       {"--layout", "--start", "--step", "--frames", "--mode", "--tension",
                        "--bias", "--fps", "--mesh"});
  args.ExpectPositional(2, "IN OUT");
  ConvertOptions options;
  options.inPath = args.Positional()[0];
  options.target = ChooseOutput(args.Positional()[1], args.Value("--layout"));
  RetimeOptions& retime = options.retime;
  if (const auto frames = args.Value("--frames")) {
    const FrameRange range = ParseFrameRange(*frames);
    retime.firstFrame = options.source.firstFrame = range.first;
    retime.lastFrame = options.source.lastFrame = range.last;
  }
  if (const auto step = args.Value("--step")) retime.step = PositiveNumber(*step, "--step");
  for (const char* curve : {"--mode", "--tension", "--bias"}) {
    if (args.Has(curve) && !retime.step) {
      FailUsage(std::string(curve) + " shapes the curve of a resampling: it needs --step");
    }
  }
  retime.mode = ParseMode(args.Value("--mode").value_or("linear"));
  retime.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  retime.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  if (const auto start = args.Value("--start")) {
    retime.start = ParseNumber(*start, "--start");
    if (options.target.layout == OutputLayout::kPts && *retime.start != 0) {
      FailUsage("--start has no effect on PTS output: a PTS file stores no start frame");
    }
  }
  if (const auto fps = args.Value("--fps")) {
    options.source.framesPerSecond = PositiveNumber(*fps, "--fps");
  }
  options.meshPath = args.Value("--mesh");
  if (options.meshPath && options.target.layout != OutputLayout::kObjSequence) {
    FailUsage("--mesh gives the files of an OBJ sequence their faces: OUT is none");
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
  if (target.layout != OutputLayout::kObjSequence) {
    RefuseToReplaceInputs(target.path, inputs);
    return;
  }
  // Of a sequence, only the files that exist can be replaced; in a folder
  // that cannot be listed, each name the result would write is looked at.
  const auto written = WholeFrames(shape);
  if (!written) return;  // refused as it is
  std::vector<long long> present;
  if (target.pattern.ListFrames(present)) {
    std::error_code error;
    if (!std::filesystem::exists(target.pattern.Folder(), error) && !error) return;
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
  if (options.target.layout == OutputLayout::kPts && static_cast<float>(shape.start) != 0.0f) {
    std::fprintf(stderr,
                 "pcache: %s: note: a PTS file stores no start frame; it plays from frame 0, not "
                 "%s\n",
                 options.target.path.c_str(), FormatNumber(shape.start).c_str());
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
  std::fprintf(stderr,
               "pcache: %s: note: %zu other file(s) of the sequence remain, from %s to %s; they "
               "join it when it is read\n",
               target.pattern.Text().c_str(), others.size(),
               target.pattern.Name(others.front()).c_str(),
               target.pattern.Name(others.back()).c_str());
}

}  // namespace

int RunConvert(const std::vector<std::string>& words) {
  const ConvertOptions options = ParseOptions(words);
  std::unique_ptr<SampleSource> source = OpenSource(options.inPath, options.source);

  ObjMesh mesh;
  if (options.meshPath) {
    if (auto problem = ReadObjMesh(*options.meshPath, mesh)) FailInput(*options.meshPath, *problem);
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
  shape.framesPerSecond = options.source.framesPerSecond;
  shape.faces = options.meshPath ? &mesh : nullptr;
  shape.source = options.inPath;
  GuardTheInputs(*source, options, shape);

  std::unique_ptr<SampleSink> sink = OpenSink(options.target, shape);
  NoteWhatTheLayoutDrops(options, shape);
  std::vector<float> values(std::size_t(shape.points) * 3);
  const std::int64_t sampleBytes = std::int64_t(shape.points) * 12;
  Progress progress("converting " + options.inPath, sampleBytes * shape.samples);
  RetimedSamples samples(*source, options.retime);
  for (int j = 0; j < plan.count; ++j) {
    samples.Produce(plan.At(*source, j), values.data());
    sink->Write(values.data());
    progress.Advance(sampleBytes);
  }
  sink->Finish();
  progress.Done();
  if (options.target.layout == OutputLayout::kObjSequence) NoteOtherFiles(options.target, shape);
  return kExitOk;
}

}  // namespace pcache
