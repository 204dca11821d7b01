// pcache plot FILE --point P -o OUT.svg (its options: kPlotCommand's table).
// Charts one point's stored coordinates over the cache's frame range (or the
// frames chosen): the samples as dots and the curve of each interpolation mode, computed with the
// operator's own interpolators and its rule from frame to sample.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Advice.h"
#include "Cli.h"
#include "Commands.h"
#include "FileReplacement.h"
#include "Note.h"
#include "OwnInput.h"
#include "SampleSource.h"
#include "Sampling.h"
#include "StartFrame.h"
#include "SvgChart.h"
#include "VerdictText.h"

namespace pcache {

extern const Command kPlotCommand = {
    {"plot", "FILE --point P -o OUT.svg", "a chart of one point under each curve", "",
     WithSourceOptions({
         {"--point", "", "P", "the point to chart"},
         {"--modes", "", "all|LIST",
          "the curves to draw: all, or names or numbers apart by commas (default all)"},
         {"--frames", "", "A:B", "the frames to chart (default all)"},
         StartFrameSpec(),
         {"--tension", "", "T", "the hermite curve's tension (default 0)"},
         {"--bias", "", "B", "the hermite curve's bias (default 0)"},
         {"--output", "-o", "OUT.svg", "the chart to write"},
     })},
    RunPlot};

namespace {

// Each mode's colour, by mode; its name is kCurveLabels'.
constexpr const char* kModeColors[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd"};
static_assert(sizeof kModeColors / sizeof kModeColors[0] == kCurveCount, "a colour per mode");

// Enough curve points and dots to show every curve's shape, few enough to
// keep the file small for long caches.
constexpr int kMaxCurvePoints = 4096;
constexpr int kMaxStepsPerInterval = 32;

std::vector<int> ParseModes(const std::string& text) {
  if (text == "all") return {0, 1, 2, 3, 4};
  std::vector<int> modes;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    const std::string word = text.substr(begin, comma - begin);
    int mode = -1;
    for (int m = 0; m < kCurveCount; ++m) {
      if (word == kCurveLabels[m] || word == std::to_string(m)) mode = m;
    }
    if (mode < 0) {
      FailUsage("unknown mode \"" + word + "\" (" + ModeList(", ") + " or all)");
    }
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    begin = comma + 1;
  }
  return modes;
}

struct CurveSettings {
  double start;
  double step;  // frames from one sample to the next
  double tension;
  double bias;
};

// The value the operator shows at `frame` for one coordinate whose samples
// are `samples`: its own rule from frame to sample and its own curves.
double OperatorValue(const std::vector<double>& samples, const CurveSettings& s, double frame,
                     int mode) {
  SamplePlace place;
  if (!PlaceTime(frame, 1.0, 0.0, s.start, s.step, static_cast<int>(samples.size()), place)) {
    return std::nan("");
  }
  if (place.fraction == 0.0) return samples[place.i0];
  return Interpolate(mode, samples[place.previous], samples[place.i0], samples[place.i1],
                     samples[place.next], place.fraction, s.tension, s.bias);
}

void WriteChart(const std::string& path, const std::string& text) {
  FileReplacement output;
  if (!output.WriteWhole(path.c_str(), text.data(), text.size())) {
    Fail(kExitFailed, path, std::string("cannot write the chart: ") + output.ErrorText());
  }
}

}  // namespace

int RunPlot(const std::vector<std::string>& words) {
  const Arguments args(words, kPlotCommand.line);
  args.ExpectPositional(1, "FILE");
  const std::string& path = args.Positional()[0];
  const auto pointText = args.Value("--point");
  if (!pointText) FailMissing("plot needs --point P");
  const auto outPath = args.Value("--output");
  if (!outPath) FailMissing("plot needs -o OUT.svg");
  const std::int64_t point = ParseInteger(*pointText, "--point");
  const std::vector<int> modes = ParseModes(args.Value("--modes").value_or("all"));
  CurveSettings settings{0, 0, ParseNumber(args.Value("--tension").value_or("0"), "--tension"),
                         ParseNumber(args.Value("--bias").value_or("0"), "--bias")};
  if ((args.Has("--tension") || args.Has("--bias")) &&
      std::find(modes.begin(), modes.end(), int(kInterpolateHermite)) == modes.end()) {
    FailUsage("--tension and --bias shape the hermite curve alone, which --modes leaves out");
  }
  const FrameRange chosen = ParseFrameRange(args.Value("--frames").value_or(":"));
  const std::optional<double> start = ParseStartFrame(args);
  SourceOptions sourceOptions = ParseSourceOptions(args);
  sourceOptions.asOperator = true;
  std::unique_ptr<SampleSource> opened = OpenSource(path, sourceOptions);
  SampleSource& source = *opened;
  RefuseUnusedSourceOptions(sourceOptions, {&source}, "FILE is none");
  InputFiles inputs;
  source.AddFiles(inputs);
  RefuseToReplaceInputs(*outPath, inputs);

  // The samples the operator plays, by its own verdict: a file cut short
  // plays those it holds whole.
  const PlaybackVerdict verdict = source.Judge();
  if (!verdict.Plays()) FailInput(path, VerdictText(verdict));
  if (point < 0 || point >= source.points) {
    FailInput(path, "point " + std::to_string(point) + " is outside the " +
                        std::to_string(std::max(source.points, 0)) + " points of the file");
  }
  if (verdict.HasNote()) {
    Note(path, VerdictText(verdict, kVerdictAdvice));
  }
  const int numSamples = verdict.playedSamples;
  settings.start = start.value_or(verdict.timing.startFrame);
  settings.step = verdict.timing.step;

  ChartData chart;
  chart.title = path + ": point " + std::to_string(point) + ", stored x, y, z (hermite tension " +
                FormatNumber(settings.tension) + ", bias " + FormatNumber(settings.bias) + ")";
  std::vector<double> samples[3];
  for (int s = 0; s < numSamples; ++s) {
    float xyz[3];
    source.ReadPoints(s, static_cast<int>(point), 1, xyz);
    for (int c = 0; c < 3; ++c) samples[c].push_back(xyz[c]);
  }
  const double lastFrame = settings.start + (double(numSamples) - 1) * settings.step;
  const double low = chosen.first.value_or(std::min<double>(settings.start, lastFrame));
  const double high = chosen.last.value_or(std::max(lastFrame, low));

  // The samples whose curves the chosen frames show.
  const auto placeOf = [&](double frame) {
    return std::clamp((frame - settings.start) / settings.step, 0.0, double(numSamples - 1));
  };
  const int firstSample = static_cast<int>(std::floor(placeOf(low)));
  const int lastSample = static_cast<int>(std::ceil(placeOf(high)));
  // A long cache shows every stride-th sample as a dot; no screen shows more.
  const std::int64_t shownSamples = std::int64_t(lastSample) - firstSample + 1;
  const int stride = static_cast<int>((shownSamples + kMaxCurvePoints - 1) / kMaxCurvePoints);
  for (std::int64_t s = firstSample; s <= lastSample; s += stride) {
    const double frame = settings.start + double(s) * settings.step;
    if (frame < low || frame > high) continue;
    chart.sampleFrames.push_back(frame);
    for (int c = 0; c < 3; ++c) chart.sampleValues[c].push_back(samples[c][s]);
  }

  std::vector<double> grid;
  const int intervals = lastSample - firstSample;
  if (intervals <= kMaxCurvePoints) {
    // Whole fractions of each interval, so that the grid meets every sample
    // frame as the timeline does.
    const int steps =
        intervals == 0 ? 1 : std::clamp(kMaxCurvePoints / intervals, 1, kMaxStepsPerInterval);
    for (std::int64_t k = 0; k <= std::int64_t(intervals) * steps; ++k) {
      const double position = firstSample + double(k / steps) + double(k % steps) / steps;
      grid.push_back(settings.start + position * settings.step);
    }
  } else {
    for (int k = 0; k <= kMaxCurvePoints; ++k) {
      const double position = firstSample + double(intervals) * k / kMaxCurvePoints;
      grid.push_back(settings.start + position * settings.step);
    }
  }
  // The chosen ends themselves, also where they lie beyond the samples (the
  // operator holds the first and the last sample there).
  if (low == high) {
    chart.curveFrames = {low - 0.5, low + 0.5};
  } else {
    chart.curveFrames.push_back(low);
    for (const double frame : grid) {
      if (frame > low && frame < high) chart.curveFrames.push_back(frame);
    }
    chart.curveFrames.push_back(high);
  }
  for (const int mode : modes) {
    ChartCurve curve{kCurveLabels[mode], kModeColors[mode], {}};
    for (int c = 0; c < 3; ++c) {
      for (const double frame : chart.curveFrames) {
        curve.values[c].push_back(OperatorValue(samples[c], settings, frame, mode));
      }
    }
    chart.curves.push_back(std::move(curve));
  }
  const std::string svg = RenderSvg(chart);
  WriteChart(*outPath, svg);
  // What was written, on stdout as every command's result is; notes stay on stderr.
  std::printf("pcache: wrote %s (point %lld, %s, %zu curve%s)\n", outPath->c_str(),
              static_cast<long long>(point),
              (low == high ? "frame " + FormatNumber(low)
                           : "frames " + FormatNumber(low) + " to " + FormatNumber(high))
                  .c_str(),
              chart.curves.size(), chart.curves.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace pcache
