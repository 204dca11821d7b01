// A whole evaluation from arbitrary input: the cache bytes and every
// playback setting (time, offset, warp, influence, mode, tension, bias, axis
// convention, load option, point count) go through the sampling kernel that
// CalculatePosArray runs, in the order it runs it. Between samples a mode
// outside the five must leave the positions exactly as they went in; with
// settings of ordinary size, no value that is not finite reaches the
// positions, whatever the cache holds.
//
// Input layout: a block of settings (EvaluateInput.h), then the cache file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CacheSampling.h"
#include "EvaluateInput.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "ScratchFolder.h"

namespace {

// The cache file, rewritten for every input, so that the kernel reads it
// through the core's real file layer.
const std::string& CachePath() {
  static const zrtest::Scratch scratch("fuzz-evaluate");
  static const std::string path = scratch.Path("cache.pc2");
  return path;
}

// The geometry's positions: distinct, finite values that no cache read
// reproduces by chance.
std::vector<double> Incoming(int count) {
  std::vector<double> xyz(3 * static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.5 + static_cast<double>(i);
  return xyz;
}

// As CalculatePosArray plays: the sample itself on a sample time, the curve
// between samples.
void Play(PointCacheCore& core, const EvaluateSettings& s, int count, const double* incoming,
          double* positions, SampleWatch* watch) {
  SamplePlace place;
  if (!LocateSample(core, s.time, s.timeWarp, s.offset, count, place)) return;
  if (watch != nullptr) watch->Begin(core);
  if (place.fraction == 0.0) {
    ReadSample(core, place.i0, s.useYUp, s.influence, count, incoming, positions, watch);
  } else {
    SampleBetween(core, place, count, incoming, positions, s.useYUp, s.influence, s.mode, s.tension,
                  s.bias, watch);
  }
}

// Settings under which every curve of finite cached values is finite: a
// point the cache holds as no number keeps its incoming position, so then
// every value played is a number.
bool OrdinarySettings(const EvaluateSettings& s) {
  const auto within = [](double value, double bound) { return std::fabs(value) <= bound; };
  return within(s.influence, 1e6) && within(s.tension, 1) && within(s.bias, 1);
}

// The watch is the operator's, kept from one evaluation to the next: what
// it knows spares looks, never a value that is not finite.
void Evaluate(PointCacheCore& core, const EvaluateSettings& s, int count, SampleWatch& watch) {
  const std::vector<double> incoming = Incoming(count);
  std::vector<double> positions = incoming;
  Play(core, s, count, incoming.data(), positions.data(), &watch);
  if (OrdinarySettings(s)) {
    for (const double value : positions) {
      if (!std::isfinite(value)) std::abort();  // a value that is no number was played
    }
  }
  SamplePlace place;
  const bool between =
      LocateSample(core, s.time, s.timeWarp, s.offset, count, place) && place.fraction != 0.0;
  if (between && !IsInterpolationMode(s.mode) && !positions.empty() &&
      std::memcmp(positions.data(), incoming.data(), positions.size() * sizeof(double)) != 0) {
    std::abort();  // an unknown curve changed the positions
  }

  // The geometry blended with itself, looked at whole.
  Play(core, s, count, positions.data(), positions.data(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EvaluateSettings settings;
  if (!ParseEvaluateInput(data, size, settings)) return 0;
  const std::string& path = CachePath();
  zrtest::WriteFile(
      path, zrtest::Bytes(std::string(reinterpret_cast<const char*>(data) + kEvaluateSettingsSize,
                                      size - kEvaluateSettingsSize)));

  PointCacheCore core;
  if (core.OpenCache(path.c_str(), settings.loadOption) < 0) return 0;
  int count = settings.pointCount;
  if (settings.pointsFromCache) {
    int numPoints = 0;
    core.GetNumPoints(numPoints);
    if (numPoints >= 0 && numPoints <= kMaxFuzzPoints) count = numPoints;
  }
  // Two evaluations, as two frames of playback: the second finds the cache
  // as the first left it (or reopens it under "frame").
  SampleWatch watch;
  for (int frame = 0; frame < 2; ++frame) {
    if (core.OpenCache(path.c_str(), settings.loadOption) < 0) break;
    Evaluate(core, settings, count, watch);
    if (settings.loadOption == 1) core.Close();
    settings.time += 1.0;
  }
  return 0;
}
