// pcache dump FILE --sample S: the stored positions of one sample as text,
// one point per line. pcache dump FILE --frame F: the positions the operator
// plays at frame F, through its own sampling code. (Their options:
// kDumpCommand's table.)

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Advice.h"
#include "AxisTransform.h"
#include "CacheSampling.h"
#include "CacheSource.h"
#include "Cli.h"
#include "Commands.h"
#include "Note.h"
#include "SampleWatch.h"
#include "Sampling.h"
#include "SceneAxes.h"
#include "StartFrame.h"
#include "VerdictText.h"

namespace pcache {

extern const Command kDumpCommand = {
    {"dump", "FILE --sample S | --frame F",
     "the stored positions of sample S, or the positions the operator plays at frame F", "",
     WithSourceOptions({
         {"--sample", "", "S", "the sample whose stored positions to print"},
         {"--frame", "", "F", "the frame whose played positions to print"},
         {"--points", "", "A:B", "the points to print, A to B - 1 (default all)"},
         StartFrameSpec(),
         {"--mode", "", "M", "the curve between samples: " + ModeChoices()},
         {"--tension", "", "T", "the hermite curve's tension (default 0)"},
         {"--bias", "", "B", "the hermite curve's bias (default 0)"},
         {"--scene-axes", "", "",
          "in the scene's axes, as the operator turns a Z-up cache: (x, z, -y), as --axes "
          "cache:scene"},
         {"--axes", "", "FROM:TO",
          "turn positions from one up,forward pair (or application: blender, maya, houdini, max, "
          "host) to another: cache:scene, z,-y:y,z"},
         {"--flip", "", "x|y|z", "mirror that axis of the positions shown"},
         {"--scale", "", "S|FROM:TO", "scale positions by S, or between units such as cm:m"},
     })},
    RunDump};

namespace {

struct PointRange {
  std::int64_t begin;
  std::int64_t end;  // one past the last point
};

// "A:B" is points A to B-1 (either end may be left out); "A" is point A alone.
PointRange ParsePointRange(const std::string& text, std::int64_t numPoints) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    const std::int64_t point = ParseInteger(text, "--points");
    return {point, point + 1};
  }
  const std::string first = text.substr(0, colon);
  const std::string last = text.substr(colon + 1);
  return {first.empty() ? 0 : ParseInteger(first, "--points start"),
          last.empty() ? numPoints : ParseInteger(last, "--points end")};
}

PointRange CheckedRange(const std::string& path, const std::optional<std::string>& text,
                        std::int64_t numPoints) {
  const PointRange range = ParsePointRange(text.value_or(":"), numPoints);
  if (range.begin < 0 || range.end > numPoints || range.begin >= range.end) {
    FailInput(path, "points " + std::to_string(range.begin) + ":" + std::to_string(range.end) +
                        " are not within the " + std::to_string(numPoints) +
                        " points of the file (A:B means points A to B-1)");
  }
  return range;
}

void DumpSample(SampleSource& source, std::int64_t sample, const std::optional<std::string>& points,
                const ShownAxes& axes, const std::optional<double>& start) {
  const std::string& path = source.path;
  if (sample < 0 || sample >= source.samples) {
    FailInput(path, "sample " + std::to_string(sample) + " is outside the " +
                        std::to_string(std::max(source.samples, 0)) + " samples of the file");
  }
  const PointRange range = CheckedRange(path, points, std::max(source.points, 0));
  if (sample >= source.WholeSamples()) {
    FailInput(path, "the file is cut short: sample " + std::to_string(sample) +
                        " is not all there (pcache check tells more)");
  }

  std::printf(
      "# %s sample %lld (frame %s), points %lld to %lld: point x y z %s\n", path.c_str(),
      static_cast<long long>(sample),
      FormatNumber(source.timing.FrameOf(static_cast<int>(sample)) + StartOffset(source, start))
          .c_str(),
      static_cast<long long>(range.begin), static_cast<long long>(range.end - 1),
      axes.given ? ("turned, " + axes.Words()).c_str() : "as stored");
  std::vector<float> xyz(3 * std::size_t(range.end - range.begin));
  source.ReadPoints(static_cast<int>(sample), static_cast<int>(range.begin),
                    static_cast<int>(range.end - range.begin), xyz.data());
  if (axes.given) axes.transform.Apply(xyz.data(), xyz.size() / 3);
  for (std::int64_t point = range.begin; point < range.end; ++point) {
    const float* p = xyz.data() + 3 * (point - range.begin);
    std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(point), p[0], p[1], p[2]);
  }
}

struct FrameOptions {
  double frame = 0;
  std::optional<double> start;  // --start: the frame the first sample plays at
  int mode = kInterpolateLinear;
  double tension = 0;
  double bias = 0;
  bool sceneAxes = false;
  ShownAxes axes;
};

// What the sampling kernel computes for a cache, for an input the core does
// not read: the stored samples the time needs (the two around it, or four
// for the curves that reach further out), turned into the scene's axes when
// asked, and the curve of each coordinate; a point that one of them holds
// as no finite number keeps its incoming position (0 here), the first such
// noted in `found`.
void PlayStored(SampleSource& source, const SamplePlace& place, const FrameOptions& options,
                double* out, NonFinitePoint& found) {
  const bool between = place.fraction != 0.0;
  std::vector<int> read = {place.i0};
  if (between && options.mode <= kInterpolateCosine) read = {place.i0, place.i1};
  if (between && options.mode > kInterpolateCosine) {
    read = {place.previous, place.i0, place.i1, place.next};
  }
  const std::size_t values = std::size_t(source.points) * 3;
  std::vector<std::vector<float>> stored(read.size(), std::vector<float>(values));
  for (std::size_t k = 0; k < read.size(); ++k) source.Read(read[k], stored[k].data());
  for (std::size_t at = 0; at < values; at += 3) {
    Triple<double> v[4];
    bool finite = true;
    for (std::size_t k = 0; k < read.size(); ++k) {
      const float* p = stored[k].data() + at;
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
        if (finite && !found.Found()) found = {read[k], static_cast<int>(at / 3)};
        finite = false;
      }
      v[k] = {p[0], p[1], p[2]};
      if (options.sceneAxes) v[k] = SceneFromCache(v[k]);
    }
    if (!finite) {
      out[at] = out[at + 1] = out[at + 2] = 0.0;
      continue;
    }
    if (read.size() == 2) v[3] = v[1], v[2] = v[1], v[1] = v[0];  // as (i0, i0, i1, i1)
    const Triple<double>& y0 = v[0];
    const Triple<double>& y1 = read.size() == 1 ? v[0] : v[1];
    const Triple<double>& y2 = read.size() == 1 ? v[0] : v[2];
    const Triple<double>& y3 = read.size() == 1 ? v[0] : v[3];
    if (!between) {
      out[at] = y0.x, out[at + 1] = y0.y, out[at + 2] = y0.z;
      continue;
    }
    WithCurve(options.mode, place.fraction, options.tension, options.bias, [&](const auto& curve) {
      out[at] = curve(y0.x, y1.x, y2.x, y3.x);
      out[at + 1] = curve(y0.y, y1.y, y2.y, y3.y);
      out[at + 2] = curve(y0.z, y1.z, y2.z, y3.z);
    });
  }
}

// What the operator's evaluation writes at the frame (warp 1, offset by --start,
// influence 1), in the cache's axes as with "Use cached Y as scene up", or in
// the scene's as a Z-up cache plays; through the operator's own sampling
// kernel for a cache. What the verdict finds worth telling, and a position
// that is not a finite number, are noted on stderr in its words.
void DumpFrame(SampleSource& source, const FrameOptions& options,
               const std::optional<std::string>& points) {
  const std::string& path = source.path;
  const PointRange range = CheckedRange(path, points, std::max(source.points, 0));
  const PlaybackVerdict verdict = JudgePlayback(source.Timing(), kAnyPointCount, options.frame, 1.0,
                                                StartOffset(source, options.start), options.mode);
  if (!verdict.Plays()) FailInput(path, VerdictText(verdict));
  if (verdict.HasNote()) Note(path, VerdictText(verdict, kVerdictAdvice));
  const SamplePlace& place = verdict.place;
  const bool useYUp = !options.sceneAxes;
  const std::size_t values = std::size_t(source.points) * 3;
  const std::vector<double> incoming(values, 0.0);
  std::vector<double> out(values, 0.0);
  NonFinitePoint found;
  if (CacheSource* cache = source.Cache()) {
    SampleWatch watch;
    watch.Begin(cache->Core());
    if (place.fraction == 0.0) {
      ReadSample(cache->Core(), place.i0, useYUp, 1.0, source.points, incoming.data(), out.data(),
                 &watch);
    } else {
      SampleBetween(cache->Core(), place, source.points, incoming.data(), out.data(), useYUp, 1.0,
                    options.mode, options.tension, options.bias, &watch);
    }
    found = watch.Found();
  } else {
    PlayStored(source, place, options, out.data(), found);
  }
  if (found.Found()) Note(path, NonFiniteText(found, verdict.timing));
  // The operator's own turn came from the kernel; what the options add to
  // it (or ask for instead) is turned here.
  const AxisTransform rest = options.sceneAxes
                                 ? AxisTransform::SceneToCache().Then(options.axes.transform)
                                 : options.axes.transform;
  if (!rest.IsIdentity()) rest.Apply(out.data(), out.size() / 3);
  std::string where = "on sample " + std::to_string(place.i0);
  if (place.fraction != 0.0) {
    where = "between samples " + std::to_string(place.i0) + " and " + std::to_string(place.i1) +
            " (" + FormatNumber(place.fraction) + " of the way), " + kModeNames[options.mode];
    if (options.mode == kInterpolateHermite) {
      where += " (tension " + FormatNumber(options.tension) + ", bias " +
               FormatNumber(options.bias) + ")";
    }
  }
  std::printf(
      "# %s at frame %s, %s, points %lld to %lld: point x y z %s\n", path.c_str(),
      FormatNumber(options.frame).c_str(), where.c_str(), static_cast<long long>(range.begin),
      static_cast<long long>(range.end - 1),
      options.sceneAxes && !options.axes.transform.Scales() && !options.axes.transform.Mirrors()
          ? "in the scene's axes (stored x, y, z as x, z, -y)"
      : options.axes.given ? ("turned, " + options.axes.Words()).c_str()
                           : "in the cache's axes");
  for (std::int64_t point = range.begin; point < range.end; ++point) {
    const double* xyz = out.data() + 3 * point;
    std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(point), xyz[0], xyz[1], xyz[2]);
  }
}

// The input, as the operator reads a cache.
std::unique_ptr<SampleSource> Open(const std::string& path, const Arguments& args,
                                   const ShownAxes& axes) {
  SourceOptions options = ParseSourceOptions(args);
  options.storedAxes = axes.stored;
  options.asOperator = true;
  std::unique_ptr<SampleSource> source = OpenSource(path, options);
  RefuseUnusedSourceOptions(options, {source.get()}, "FILE is none");
  return source;
}

}  // namespace

int RunDump(const std::vector<std::string>& words) {
  const Arguments args(words, kDumpCommand.line);
  args.ExpectPositional(1, "FILE");
  const std::string& path = args.Positional()[0];
  const auto sampleText = args.Value("--sample");
  const auto frameText = args.Value("--frame");
  if (!sampleText && !frameText) FailMissing("dump needs --sample S or --frame F");
  if (sampleText && frameText) FailUsage("dump takes --sample S or --frame F, not both");
  if (sampleText) {
    for (const char* option : {"--mode", "--tension", "--bias", "--scene-axes"}) {
      if (args.Has(option)) FailUsage(std::string(option) + " goes with --frame, not --sample");
    }
    const std::int64_t sample = ParseInteger(*sampleText, "--sample");
    const ShownAxes axes = ParseShownAxes(args);
    DumpSample(*Open(path, args, axes), sample, args.Value("--points"), axes,
               ParseStartFrame(args));
    return kExitOk;
  }
  FrameOptions options;
  options.frame = ParseNumber(*frameText, "--frame");
  options.start = ParseStartFrame(args);
  options.mode = ParseMode(args.Value("--mode").value_or("linear"));
  options.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  options.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  if ((args.Has("--tension") || args.Has("--bias")) && options.mode != kInterpolateHermite) {
    FailUsage("--tension and --bias shape the hermite curve alone: give --mode hermite");
  }
  options.axes = ParseShownAxes(args);
  options.sceneAxes = options.axes.sceneAxes;
  DumpFrame(*Open(path, args, options.axes), options, args.Value("--points"));
  return kExitOk;
}

}  // namespace pcache
