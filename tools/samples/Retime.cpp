#include "Retime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Cli.h"
#include "VerdictText.h"

namespace pcache {

namespace {

// A frame's place among the samples of a source: the operator's own rule for
// evenly spaced samples; for samples at frames of their own, the fraction of
// the way between the two around it, held at the first and the last.
bool Place(const SampleFrames& timing, int samples, double frame, SamplePlace& place) {
  if (timing.even) {
    return PlaceTime(frame, 1.0, 0.0, timing.start, timing.step, samples, place);
  }
  const std::vector<double>& frames = timing.frames;
  if (frames.empty()) return false;
  const int last = samples - 1;
  place = SamplePlace{};
  if (frame <= frames.front()) {
    place.next = std::min(1, last);
    return true;
  }
  if (frame >= frames.back()) {
    place.i0 = place.i1 = place.previous = place.next = last;
    return true;
  }
  const int i1 =
      static_cast<int>(std::upper_bound(frames.begin(), frames.end(), frame) - frames.begin());
  place.i0 = i1 - 1;
  place.fraction = frames[place.i0] == frame
                       ? 0.0
                       : (frame - frames[place.i0]) / (frames[i1] - frames[place.i0]);
  place.i1 = place.fraction == 0.0 ? place.i0 : i1;
  place.previous = std::max(place.i0 - 1, 0);
  place.next = std::min(place.i1 + 1, last);
  return true;
}

// The position of a frame among evenly spaced samples, as PlaceTime forms it.
double SamplePosition(const SampleFrames& timing, double frame) {
  return SnapToWholeSample((frame - timing.start) * (1.0 / timing.step), timing.start, timing.step);
}

std::string FramesAsked(const RetimeOptions& options) {
  return (options.firstFrame ? FormatNumber(*options.firstFrame) : std::string()) + ":" +
         (options.lastFrame ? FormatNumber(*options.lastFrame) : std::string());
}

[[noreturn]] void FailNoSample(const SampleSource& source, const RetimeOptions& options) {
  const int last = source.samples - 1;
  FailInput(source.path, "no sample lies in frames " + FramesAsked(options) +
                             ": its samples lie at frames " +
                             FormatNumber(source.timing.FrameOf(0)) + " to " +
                             FormatNumber(source.timing.FrameOf(last)));
}

void Trim(const SampleSource& source, const RetimeOptions& options, RetimePlan& plan) {
  const SampleFrames& timing = source.timing;
  const int last = source.samples - 1;
  double first = 0, end = last;
  if (options.firstFrame) first = std::ceil(SamplePosition(timing, *options.firstFrame));
  if (options.lastFrame) end = std::floor(SamplePosition(timing, *options.lastFrame));
  first = std::max(first, 0.0);
  end = std::min(end, double(last));
  if (!(first <= end)) FailNoSample(source, options);
  plan.firstSample = static_cast<int>(first);
  plan.count = static_cast<int>(end) - plan.firstSample + 1;
  plan.start = plan.firstSample == 0 ? timing.start : timing.start + plan.firstSample * timing.step;
  plan.step = timing.step;
}

void Resample(const SampleSource& source, const RetimeOptions& options, RetimePlan& plan) {
  const SampleFrames& timing = source.timing;
  const double step = *options.step;
  const double sourceFirst = timing.FrameOf(0);
  const double sourceLast = timing.FrameOf(source.samples - 1);
  const double low = std::max(options.firstFrame.value_or(sourceFirst), sourceFirst);
  const double high = std::min(options.lastFrame.value_or(sourceLast), sourceLast);
  if (!(low <= high)) FailNoSample(source, options);
  // A last frame that the step reaches to within rounding is reached.
  double intervals = (high - low) / step;
  const double whole = std::round(intervals);
  if (std::fabs(intervals - whole) <= 1e-6 * std::max(1.0, whole)) intervals = whole;
  if (!(intervals < double(std::numeric_limits<int>::max() - 1))) {
    FailUsage("--step " + FormatNumber(step) + " makes more samples than a cache holds");
  }
  plan.resamples = true;
  plan.count = static_cast<int>(std::floor(intervals)) + 1;
  plan.firstFrame = low;
  plan.resampleStep = step;
  plan.start = low;
  plan.step = step;
}

// From one rate to another. By default each new sample keeps its time from
// the first: k steps at the new rate are k * step * A / B frames of the
// source, up to the last whole step within the span kept. Stretched, the span
// takes the nearest whole count of steps and each new sample shows the
// source where that puts it.
void Retime(const SampleSource& source, const RetimeOptions& options, RetimePlan& plan) {
  const SampleFrames& timing = source.timing;
  const double sourceFirst = timing.FrameOf(0);
  const double sourceLast = timing.FrameOf(source.samples - 1);
  const double low = std::max(options.firstFrame.value_or(sourceFirst), sourceFirst);
  const double high = std::min(options.lastFrame.value_or(sourceLast), sourceLast);
  if (!(low <= high)) FailNoSample(source, options);
  const double step = options.step.value_or(1.0);
  const double sourceStep = step * *options.fromRate / *options.toRate;
  double intervals = (high - low) / sourceStep;
  // A span that the steps reach to within rounding is reached.
  const double whole = std::round(intervals);
  const bool reached = std::fabs(intervals - whole) <= 1e-6 * std::max(1.0, whole);
  intervals = options.stretch || reached ? whole : std::floor(intervals);
  if (!(intervals < double(std::numeric_limits<int>::max() - 1))) {
    FailUsage("--retime " + FormatNumber(*options.fromRate) + ":" + FormatNumber(*options.toRate) +
              " makes more samples than a cache holds");
  }
  plan.resamples = true;
  plan.count = static_cast<int>(intervals) + 1;
  plan.firstFrame = low;
  if (options.stretch) {
    plan.resampleStep = intervals > 0 ? (high - low) / intervals : 0;
  } else {
    plan.resampleStep = sourceStep;
    if (!reached) plan.tailFrames = high - (low + intervals * sourceStep);
  }
  if (intervals > 0 && (options.stretch || reached)) plan.lastFrame = high;
  plan.start = low;
  plan.step = step;
}

}  // namespace

PlannedSample RetimePlan::At(const SampleSource& source, int j) const {
  PlannedSample planned;
  if (!resamples) {
    planned.copy = firstSample + j;
    return planned;
  }
  const double frame = lastFrame && j == count - 1 ? *lastFrame : firstFrame + j * resampleStep;
  if (!Place(source.timing, source.samples, frame, planned.place)) {
    FailInput(source.path, "frame " + FormatNumber(frame) + " has no place among its samples");
  }
  if (planned.place.fraction == 0.0) planned.copy = planned.place.i0;
  return planned;
}

RetimePlan PlanRetime(const SampleSource& source, const RetimeOptions& options) {
  RetimePlan plan;
  const SampleFrames& timing = source.timing;
  const bool trims = options.firstFrame || options.lastFrame;
  if (!timing.onFrames) FailInput(source.path, timing.irregular);
  // A frame between two samples needs them in order, apart.
  if (!timing.Rises()) {
    FailInput(source.path, timing.irregular +
                               ": a cache's samples follow one another in time, and --step cannot "
                               "resample times that do not");
  }
  if (!timing.even && !options.step && !options.toRate) {
    FailInput(source.path, timing.irregular + "; --step S resamples it at a step of S frames");
  }
  // Frames are chosen as the operator places them: not at all where its
  // verdict finds no step or start to place samples by.
  if ((trims || options.step || options.toRate) && source.samples > 0) {
    const PlaybackVerdict verdict = source.Judge();
    if (verdict.fault == PlayFault::kBadStep || verdict.fault == PlayFault::kBadStart) {
      FailInput(source.path, VerdictText(verdict) + ", so no frame can be chosen");
    }
  }
  if (source.samples == 0 && (trims || options.step || options.toRate)) {
    FailInput(source.path, "it holds no samples to choose from");
  }
  if (options.toRate) {
    Retime(source, options, plan);
  } else if (options.step) {
    Resample(source, options, plan);
  } else if (trims) {
    Trim(source, options, plan);
  } else {
    plan.start = timing.start;
    plan.step = timing.step;
    plan.count = source.samples;
  }
  if (options.start) plan.start = *options.start;
  return plan;
}

// The curves of one result read up to four samples; the one read longest
// ago gives its place, so none that this result uses is lost.
const float* RetimedSamples::Sample(int index) {
  ++clock_;
  Held* oldest = &held_[0];
  for (Held& held : held_) {
    if (held.index == index) {
      held.used = clock_;
      return held.values.data();
    }
    if (held.used < oldest->used) oldest = &held;
  }
  oldest->values.resize(std::size_t(source_.points) * 3);
  oldest->index = -1;  // until it is read whole
  source_.Read(index, oldest->values.data());
  oldest->index = index;
  oldest->used = clock_;
  return oldest->values.data();
}

void RetimedSamples::Produce(const PlannedSample& planned, float* xyz) {
  const std::size_t values = std::size_t(source_.points) * 3;
  if (planned.copy >= 0) {
    for (const Held& held : held_) {
      if (held.index == planned.copy) {
        // A sample of no points has no memory to copy from or to.
        if (values > 0) std::memcpy(xyz, held.values.data(), values * sizeof(float));
        return;
      }
    }
    source_.Read(planned.copy, xyz);
    return;
  }
  const SamplePlace& place = planned.place;
  WithCurve(options_.mode, place.fraction, options_.tension, options_.bias, [&](const auto& curve) {
    const bool outer = std::decay_t<decltype(curve)>::kSamples == 4;
    // Read in the operator's order: previous, next, then the two around.
    const float* previous = outer ? Sample(place.previous) : nullptr;
    const float* next = outer ? Sample(place.next) : nullptr;
    const float* a = Sample(place.i0);
    const float* b = Sample(place.i1);
    if (!outer) previous = a, next = b;
    for (std::size_t i = 0; i < values; ++i) {
      xyz[i] = static_cast<float>(curve(previous[i], a[i], b[i], next[i]));
    }
  });
}

}  // namespace pcache
