#pragma once

// What the operator must show, computed the plain way: every stored value
// turned into scene axes and blended on its own, then the mode's documented
// formula through the neighbouring samples. The rule from time to sample and
// the formulas are the product's own (Sampling.h), checked by their own rows
// of known values; the model checks everything the operator does around
// them, and says how far the played curves may lie from the formulas.

#include <cmath>
#include <cstddef>
#include <cstring>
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

// A stored sample turned into scene axes: each value read as float32, Z-up
// (x, y, z) turned to (x, z, -y) unless useYUp.
inline Sample TurnedValues(const Sample& stored, const PlaySettings& s) {
  Sample turned(stored.size());
  for (std::size_t at = 0; at + 2 < stored.size(); at += 3) {
    const double x = static_cast<float>(stored[at]);
    const double y = static_cast<float>(stored[at + 1]);
    const double z = static_cast<float>(stored[at + 2]);
    turned[at] = x;
    turned[at + 1] = s.useYUp ? y : z;
    turned[at + 2] = s.useYUp ? z : -y;
  }
  return turned;
}

// A stored sample as the scene receives it: turned, and blended with the
// incoming values below influence 1.
inline Sample SceneValues(const Sample& stored, const PlaySettings& s, const Sample& incoming) {
  Sample scene = TurnedValues(stored, s);
  if (!(s.influence < 1.0)) return scene;
  for (std::size_t j = 0; j < scene.size(); ++j) {
    scene[j] = s.influence * scene[j] + (1.0 - s.influence) * incoming[j];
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

// What the operator must show, value by value, and how far each played value
// may lie from it: 0 (the same bits) on a sample and in linear and cosine;
// between samples in cubic, hermite and bezier, the rounding bound of their
// weights (CurveRoundingBound).
struct ModelFrame {
  Sample values;
  Sample slack;
};

// The operator's output for `incoming`; incoming itself when nothing plays.
// A point that one of the samples read holds as no finite number keeps its
// incoming position. The curves are their documented formulas.
inline ModelFrame ModelPlayFrame(const ModelCache& cache, const PlaySettings& s,
                                 const Sample& incoming) {
  const auto exact = [](Sample values) {
    const std::size_t count = values.size();
    return ModelFrame{std::move(values), Sample(count, 0.0)};
  };
  const int numSamples = static_cast<int>(cache.samples.size());
  if (numSamples == 0 || cache.samples[0].size() != incoming.size()) return exact(incoming);
  SamplePlace place;
  if (!PlaceTime(s.time, s.timeWarp, s.offset, cache.startFrame, cache.sampleRate, numSamples,
                 place)) {
    return exact(incoming);
  }
  const auto scene = [&](int k) { return SceneValues(cache.samples[k], s, incoming); };
  const auto keepNotFinite = [&](ModelFrame out, std::initializer_list<int> read) {
    for (std::size_t at = 0; at + 2 < out.values.size(); at += 3) {
      for (int k : read) {
        if (!PointNotFinite(cache.samples[k], at)) continue;
        for (std::size_t c = 0; c < 3; ++c) {
          out.values[at + c] = incoming[at + c];
          out.slack[at + c] = 0.0;
        }
        break;
      }
    }
    return out;
  };
  if (place.fraction == 0.0) return keepNotFinite(exact(scene(place.i0)), {place.i0});
  if (!IsInterpolationMode(s.mode)) return exact(incoming);
  const int read[4] = {place.previous, place.i0, place.i1, place.next};
  Sample y[4], turned[4];
  for (int k = 0; k < 4; ++k) {
    y[k] = scene(read[k]);
    turned[k] = TurnedValues(cache.samples[read[k]], s);
  }
  ModelFrame out{Sample(incoming.size()), Sample(incoming.size(), 0.0)};
  const bool blend = s.influence < 1.0;
  for (std::size_t j = 0; j < incoming.size(); ++j) {
    out.values[j] = FormulaInterpolate(s.mode, y[0][j], y[1][j], y[2][j], y[3][j], place.fraction,
                                       s.tension, s.bias);
    double magnitude = 0.0;
    double weighed = 0.0;
    for (const Sample& v : turned) {
      const double size =
          blend ? std::fabs(s.influence * v[j]) + std::fabs((1.0 - s.influence) * incoming[j])
                : std::fabs(v[j]);
      magnitude = std::fmax(magnitude, size);
      weighed = std::fmax(weighed, std::fabs(v[j]));
    }
    out.slack[j] = CurveRoundingBound(s.mode, s.tension, s.bias, magnitude, weighed);
  }
  // Linear and cosine read the two samples around the time, the others four.
  if (s.mode <= kInterpolateCosine) return keepNotFinite(out, {place.i0, place.i1});
  return keepNotFinite(out, {place.previous, place.i0, place.i1, place.next});
}

inline Sample ModelPlay(const ModelCache& cache, const PlaySettings& s, const Sample& incoming) {
  return ModelPlayFrame(cache, s, incoming).values;
}

// Whether a played value is the model's: the same bits, both no number (the
// sign and payload of a NaN that arithmetic makes are the compiler's
// choice), or within the value's slack.
inline bool MatchesModelValue(double got, double want, double slack) {
  if (std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want))) {
    return true;
  }
  return slack > 0.0 && (!(slack < HUGE_VAL) || std::fabs(got - want) <= slack);
}

// Whether every played value is the model's; where one is not (or the
// counts differ), `mismatch` receives its index.
inline bool MatchesModel(const Sample& got, const ModelFrame& want,
                         std::size_t* mismatch = nullptr) {
  std::size_t j = 0;
  while (j < got.size() && j < want.values.size() &&
         MatchesModelValue(got[j], want.values[j], want.slack[j])) {
    ++j;
  }
  if (mismatch != nullptr) *mismatch = j;
  return j == got.size() && j == want.values.size();
}

}  // namespace zrtest
