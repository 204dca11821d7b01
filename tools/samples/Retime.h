#pragma once

// Trimming and retiming a conversion: which samples of the source its result
// holds, at which frames, and which of them are the source's own samples
// (copied bit for bit) or the value of the operator's curve at a frame
// between them (its own rule from frame to sample and its own curves).

#include <optional>
#include <string>
#include <vector>

#include "SampleSource.h"
#include "Sampling.h"

namespace pcache {

struct RetimeOptions {
  std::optional<double> firstFrame;  // --frames A:B
  std::optional<double> lastFrame;
  std::optional<double> step;   // --step S: resample at this step
  std::optional<double> start;  // --start F: the first sample's new frame
  // --retime A:B: from A frames per second to B. Sample k of the result
  // lies k steps (--step frames at B, default 1) after the first, in the
  // source's seconds, up to the last whole step within its span; stretched,
  // the last pose keeps its time from the first instead, to the nearest
  // whole step, and the motion between runs that much longer or shorter.
  std::optional<double> fromRate, toRate;
  bool stretch = false;  // --retime A:B:stretch
  int mode = kInterpolateLinear;
  double tension = 0;
  double bias = 0;
};

struct PlannedSample {
  int copy = -1;  // the source sample it is; -1 when it lies between samples
  SamplePlace place;
};

// The result, one sample after another: each worked out when it is asked
// for, so that no list as long as the result is ever held.
struct RetimePlan {
  double start = 0;  // the result's first frame
  double step = 1;
  int count = 0;
  // Without resampling, result j is source sample firstSample + j; with it,
  // result j lies at frame firstFrame + j * resampleStep of the source.
  bool resamples = false;
  int firstSample = 0;
  double firstFrame = 0;
  double resampleStep = 1;
  // A retime reaches this source frame with its last sample exactly.
  std::optional<double> lastFrame;
  // A retime that keeps seconds: the source frames of its span past the
  // last sample, less than one step.
  double tailFrames = 0;

  // Result j; fails (exit 2) should its frame have no place among the samples.
  PlannedSample At(const SampleSource& source, int j) const;
};

// Fails with exit 2 when the source's timing cannot serve what is asked (its
// samples are not evenly spaced and no --step resamples them, or its step
// places no frame) or the frames asked for hold no sample.
RetimePlan PlanRetime(const SampleSource& source, const RetimeOptions& options);

// Reads sample after sample of the plan from the source, keeping the few
// that the curves share from one result to the next.
class RetimedSamples {
 public:
  RetimedSamples(SampleSource& source, const RetimeOptions& options)
      : source_(source), options_(options) {}
  // Sample `planned` of the result, 3 * points values.
  void Produce(const PlannedSample& planned, float* xyz);

 private:
  const float* Sample(int index);

  SampleSource& source_;
  const RetimeOptions& options_;
  struct Held {
    int index = -1;
    unsigned long long used = 0;
    std::vector<float> values;
  };
  Held held_[4];
  unsigned long long clock_ = 0;
};

}  // namespace pcache
