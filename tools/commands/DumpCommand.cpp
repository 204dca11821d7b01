// pcache dump FILE --sample S [--points A:B]: the stored positions of one
// sample as text, one point per line.
// pcache dump FILE --frame F [--mode M] [--tension T] [--bias B]
//            [--scene-axes] [--points A:B]: the positions the operator plays
// at frame F, through its own sampling code.

#include <cstdio>
#include <string>
#include <vector>

#include "CacheInput.h"
#include "CacheSampling.h"
#include "Cli.h"
#include "Commands.h"

namespace pcache {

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

void DumpSample(const std::string& path, OpenedCache& cache, std::int64_t sample,
                const std::optional<std::string>& points) {
  const CacheFacts& facts = cache.facts;
  if (sample < 0 || sample >= facts.numSamples) {
    FailInput(path, "sample " + std::to_string(sample) + " is outside the " +
                        std::to_string(std::max(facts.numSamples, 0)) + " samples of the file");
  }
  const PointRange range = CheckedRange(path, points, std::max(facts.numPoints, 0));
  if (!facts.PointsInFile(sample, range.end)) {
    FailInput(path, "the file is cut short: sample " + std::to_string(sample) +
                        " is not all there (pcache check tells more)");
  }

  std::printf("# %s sample %lld (frame %s), points %lld to %lld: point x y z as stored\n",
              path.c_str(), static_cast<long long>(sample),
              FormatNumber(facts.startFrame + double(sample) * facts.sampleRate).c_str(),
              static_cast<long long>(range.begin), static_cast<long long>(range.end - 1));
  cache.core->AddressPoint(static_cast<int>(sample), facts.numPoints,
                           static_cast<int>(range.begin));
  for (std::int64_t point = range.begin; point < range.end; ++point) {
    float x, y, z;
    cache.core->ReadFloat(x);
    cache.core->ReadFloat(y);
    cache.core->ReadFloat(z);
    std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(point), x, y, z);
  }
}

struct FrameOptions {
  double frame = 0;
  int mode = kInterpolateLinear;
  double tension = 0;
  double bias = 0;
  bool sceneAxes = false;
};

// What the operator's evaluation writes at the frame (no offset, warp 1,
// influence 1), in the cache's axes as with "Use cached Y as scene up", or in
// the scene's as a Z-up cache plays.
void DumpFrame(const std::string& path, OpenedCache& cache, const FrameOptions& options,
               const std::optional<std::string>& points) {
  const CacheFacts& facts = cache.facts;
  const PointRange range = CheckedRange(path, points, std::max(facts.numPoints, 0));
  SamplePlace place;
  if (!LocateSample(*cache.core, options.frame, 1.0, 0.0, facts.numPoints, place)) {
    FailInput(path, "the operator plays nothing at frame " + FormatNumber(options.frame) +
                        ": the file holds no whole sample, or its step " +
                        FormatNumber(facts.sampleRate) + " and start frame " +
                        FormatNumber(facts.startFrame) + " place none (pcache check tells why)");
  }
  const bool useYUp = !options.sceneAxes;
  const std::size_t values = std::size_t(facts.numPoints) * 3;
  const std::vector<double> incoming(values, 0.0);
  std::vector<double> out(values, 0.0);
  std::string where;
  if (place.fraction == 0.0) {
    ReadSample(*cache.core, place.i0, useYUp, 1.0, facts.numPoints, incoming.data(), out.data());
    where = "on sample " + std::to_string(place.i0);
  } else {
    SampleBetween(*cache.core, place, facts.numPoints, incoming.data(), out.data(), useYUp, 1.0,
                  options.mode, options.tension, options.bias);
    where = "between samples " + std::to_string(place.i0) + " and " + std::to_string(place.i1) +
            " (" + FormatNumber(place.fraction) + " of the way), " + kModeNames[options.mode];
    if (options.mode == kInterpolateHermite) {
      where += " (tension " + FormatNumber(options.tension) + ", bias " +
               FormatNumber(options.bias) + ")";
    }
  }
  std::printf("# %s at frame %s, %s, points %lld to %lld: point x y z %s\n", path.c_str(),
              FormatNumber(options.frame).c_str(), where.c_str(),
              static_cast<long long>(range.begin), static_cast<long long>(range.end - 1),
              options.sceneAxes ? "in the scene's axes (stored x, y, z as x, z, -y)"
                                : "in the cache's axes");
  for (std::int64_t point = range.begin; point < range.end; ++point) {
    const double* xyz = out.data() + 3 * point;
    std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(point), xyz[0], xyz[1], xyz[2]);
  }
}

}  // namespace

int RunDump(const std::vector<std::string>& words) {
  const Arguments args(words, {"--scene-axes"},
                       {"--sample", "--frame", "--points", "--mode", "--tension", "--bias"});
  args.ExpectPositional(1, "FILE");
  const std::string& path = args.Positional()[0];
  const auto sampleText = args.Value("--sample");
  const auto frameText = args.Value("--frame");
  if (sampleText.has_value() == frameText.has_value())
    FailUsage("dump needs --sample S or --frame F");
  if (sampleText) {
    for (const char* option : {"--mode", "--tension", "--bias", "--scene-axes"}) {
      if (args.Has(option)) FailUsage(std::string(option) + " goes with --frame, not --sample");
    }
    const std::int64_t sample = ParseInteger(*sampleText, "--sample");
    OpenedCache cache = OpenCacheOrFail(path);
    DumpSample(path, cache, sample, args.Value("--points"));
    return kExitOk;
  }
  FrameOptions options;
  options.frame = ParseNumber(*frameText, "--frame");
  options.mode = ParseMode(args.Value("--mode").value_or("linear"));
  options.tension = ParseNumber(args.Value("--tension").value_or("0"), "--tension");
  options.bias = ParseNumber(args.Value("--bias").value_or("0"), "--bias");
  options.sceneAxes = args.Has("--scene-axes");
  OpenedCache cache = OpenCacheOrFail(path);
  DumpFrame(path, cache, options, args.Value("--points"));
  return kExitOk;
}

}  // namespace pcache
