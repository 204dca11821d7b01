// pcache plot FILE --point P [--modes all|LIST] [--tension T] [--bias B]
//             -o OUT.svg
// Charts one point's stored coordinates over the cache's frame range: the
// samples as dots and the curve of each interpolation mode, computed with the
// operator's own interpolators and its rule from frame to sample.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CacheInput.h"
#include "Cli.h"
#include "Commands.h"
#include "FileReplacement.h"
#include "Sampling.h"
#include "SvgChart.h"

namespace pcache {

namespace {

struct ModeInfo {
  const char* name;
  const char* color;
};
constexpr ModeInfo kModes[] = {
    {"linear", "#1f77b4"},  {"cosine", "#ff7f0e"}, {"cubic", "#2ca02c"},
    {"hermite", "#d62728"}, {"bezier", "#9467bd"},
};
constexpr int kModeCount = 5;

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
    for (int m = 0; m < kModeCount; ++m) {
      if (word == kModes[m].name || word == std::to_string(m)) mode = m;
    }
    if (mode < 0) {
      FailUsage("unknown mode \"" + word + "\" (linear, cosine, cubic, hermite, bezier or all)");
    }
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    begin = comma + 1;
  }
  return modes;
}

struct CurveSettings {
  double start;
  double rate;
  double tension;
  double bias;
};

// The value the operator shows at `frame` for one coordinate whose samples
// are `samples`: its own rule from frame to sample and its own curves.
double OperatorValue(const std::vector<double>& samples, const CurveSettings& s, double frame,
                     int mode) {
  SamplePlace place;
  if (!PlaceTime(frame, 1.0, 0.0, s.start, s.rate, static_cast<int>(samples.size()), place)) {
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
  const Arguments args(words, {}, {"--point", "--modes", "--tension", "--bias", "-o", "--output"});
  args.ExpectPositional(1, "FILE");
  const std::string& path = args.Positional()[0];
  const auto pointText = args.Value("--point");
  if (!pointText) FailUsage("plot needs --point P");
  const auto outPath = args.Value("-o") ? args.Value("-o") : args.Value("--output");
  if (!outPath) FailUsage("plot needs -o OUT.svg");
  const std::int64_t point = ParseInteger(*pointText, "--point");
  const std::vector<int> modes = ParseModes(args.Value("--modes").value_or("all"));
  CurveSettings settings{0, 0, ParseNumber(args.Value("--tension").value_or("0"), "--tension"),
                         ParseNumber(args.Value("--bias").value_or("0"), "--bias")};

  OpenedCache cache = OpenCacheOrFail(path);
  const CacheFacts& facts = cache.facts;
  if (facts.numSamples <= 0) FailInput(path, "no samples to plot");
  if (!facts.PlayableRate() || !std::isfinite(facts.startFrame)) {
    FailInput(path, "sample rate " + FormatNumber(facts.sampleRate) + " and start frame " +
                        FormatNumber(facts.startFrame) + " place no sample on a frame");
  }
  if (point < 0 || point >= facts.numPoints) {
    FailInput(path, "point " + std::to_string(point) + " is outside the " +
                        std::to_string(std::max(facts.numPoints, 0)) + " points of the file");
  }
  if (!facts.PointsInFile(facts.numSamples - 1, point + 1)) {
    FailInput(path, "the file is cut short before the last sample of point " +
                        std::to_string(point) + " (pcache check tells more)");
  }
  settings.start = facts.startFrame;
  settings.rate = facts.sampleRate;

  ChartData chart;
  chart.title = path + ": point " + std::to_string(point) + ", stored x, y, z";
  std::vector<double> samples[3];
  for (int s = 0; s < facts.numSamples; ++s) {
    float xyz[3];
    ReadPoint(*cache.core, facts, s, static_cast<int>(point), xyz);
    for (int c = 0; c < 3; ++c) samples[c].push_back(xyz[c]);
  }
  // A long cache shows every stride-th sample as a dot; no screen shows more.
  const int stride = (facts.numSamples + kMaxCurvePoints - 1) / kMaxCurvePoints;
  for (int s = 0; s < facts.numSamples; s += stride) {
    chart.sampleFrames.push_back(settings.start + s * settings.rate);
    for (int c = 0; c < 3; ++c) chart.sampleValues[c].push_back(samples[c][s]);
  }

  const int intervals = facts.numSamples - 1;
  if (intervals == 0) {
    chart.curveFrames = {settings.start - 0.5, settings.start + 0.5};
  } else if (intervals <= kMaxCurvePoints) {
    // Whole fractions of each interval, so that the grid meets every sample
    // frame as the timeline does.
    const int steps = std::clamp(kMaxCurvePoints / intervals, 1, kMaxStepsPerInterval);
    for (std::int64_t k = 0; k <= std::int64_t(intervals) * steps; ++k) {
      const double position = double(k / steps) + double(k % steps) / steps;
      chart.curveFrames.push_back(settings.start + position * settings.rate);
    }
  } else {
    for (int k = 0; k <= kMaxCurvePoints; ++k) {
      const double position = double(intervals) * k / kMaxCurvePoints;
      chart.curveFrames.push_back(settings.start + position * settings.rate);
    }
  }
  for (const int mode : modes) {
    ChartCurve curve{kModes[mode].name, kModes[mode].color, {}};
    for (int c = 0; c < 3; ++c) {
      for (const double frame : chart.curveFrames) {
        curve.values[c].push_back(OperatorValue(samples[c], settings, frame, mode));
      }
    }
    chart.curves.push_back(std::move(curve));
  }
  WriteChart(*outPath, RenderSvg(chart));
  return kExitOk;
}

}  // namespace pcache
