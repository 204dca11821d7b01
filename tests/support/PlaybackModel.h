#pragma once

// What the operator must show, computed the plain way: every stored value
// turned into scene axes and blended on its own, then the mode's curve
// through the neighbouring samples. The rule from time to sample and the
// curves are the product's own (Sampling.h), checked by their own rows of
// known values; the model checks everything the operator does around them.

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "Bytes.h"
#include "Sampling.h"

namespace zrtest {

// A cache as its file holds it: the header's timing and the stored samples.
struct ModelCache {
  double startFrame = 0.0;
  double sampleRate = 1.0;
  std::vector<Sample> samples;
};

struct PlaySettings {
  double time = 0.0;
  double timeWarp = 1.0;
  double offset = 0.0;
  int mode = kInterpolateLinear;
  double tension = 0.0;
  double bias = 0.0;
  bool useYUp = false;
  double influence = 1.0;
};

// A stored sample as the scene receives it: each value read as float32,
// Z-up (x, y, z) turned to (x, z, -y) unless useYUp, and blended with the
// incoming values below influence 1.
inline Sample SceneValues(const Sample& stored, const PlaySettings& s, const Sample& incoming) {
  Sample scene(stored.size());
  for (std::size_t at = 0; at + 2 < stored.size(); at += 3) {
    const double x = static_cast<float>(stored[at]);
    const double y = static_cast<float>(stored[at + 1]);
    const double z = static_cast<float>(stored[at + 2]);
    const double turned[3] = {x, s.useYUp ? y : z, s.useYUp ? z : -y};
    for (std::size_t c = 0; c < 3; ++c) {
      scene[at + c] = s.influence < 1.0
                          ? s.influence * turned[c] + (1.0 - s.influence) * incoming[at + c]
                          : turned[c];
    }
  }
  return scene;
}

// Whether point `at / 3` of a stored sample holds a value that is not a
// finite number as float32.
inline bool PointNotFinite(const Sample& stored, std::size_t at) {
  for (std::size_t c = 0; c < 3; ++c) {
    if (!std::isfinite(static_cast<float>(stored[at + c]))) return true;
  }
  return false;
}

// The operator's output for `incoming`; incoming itself when nothing plays.
// A point that one of the samples read holds as no finite number keeps its
// incoming position.
inline Sample ModelPlay(const ModelCache& cache, const PlaySettings& s, const Sample& incoming) {
  const int numSamples = static_cast<int>(cache.samples.size());
  if (numSamples == 0 || cache.samples[0].size() != incoming.size()) return incoming;
  SamplePlace place;
  if (!PlaceTime(s.time, s.timeWarp, s.offset, cache.startFrame, cache.sampleRate, numSamples,
                 place)) {
    return incoming;
  }
  const auto scene = [&](int k) { return SceneValues(cache.samples[k], s, incoming); };
  const auto keepNotFinite = [&](Sample out, std::initializer_list<int> read) {
    for (std::size_t at = 0; at + 2 < out.size(); at += 3) {
      for (int k : read) {
        if (!PointNotFinite(cache.samples[k], at)) continue;
        for (std::size_t c = 0; c < 3; ++c) out[at + c] = incoming[at + c];
        break;
      }
    }
    return out;
  };
  if (place.fraction == 0.0) return keepNotFinite(scene(place.i0), {place.i0});
  if (!IsInterpolationMode(s.mode)) return incoming;
  const Sample y0 = scene(place.previous), y1 = scene(place.i0), y2 = scene(place.i1),
               y3 = scene(place.next);
  Sample out(incoming.size());
  for (std::size_t j = 0; j < out.size(); ++j) {
    out[j] = Interpolate(s.mode, y0[j], y1[j], y2[j], y3[j], place.fraction, s.tension, s.bias);
  }
  // Linear and cosine read the two samples around the time, the others four.
  if (s.mode <= kInterpolateCosine) return keepNotFinite(out, {place.i0, place.i1});
  return keepNotFinite(out, {place.previous, place.i0, place.i1, place.next});
}

}  // namespace zrtest
