#pragma once

// What every benchmark case shares: scratch cache files made once per
// process, the side-by-side timing of a case and its reference, peak
// resident memory, the targets, and the summary printed at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Cache files of the evaluation cases: this many samples of a point count.
constexpr int kSamples = 6;
// Between samples 2 and 3, so the four-sample curves read 1, 2, 3 and 4.
constexpr double kFrameBetweenSamples = 3.25;
constexpr float kStartFrame = 1.0f;
// Below 1, so every case and its reference read and blend the incoming
// positions.
constexpr double kInfluence = 0.5;

// The folder of every file the suite writes; removed when the process ends.
const std::string& ScratchDir();

// The position of point `index` of a mesh, and of the cached sample `sample`
// of it: cheap, reproducible, and different for every point and sample.
void MeshPoint(int index, double& x, double& y, double& z);
void CachedPoint(int sample, int index, float& x, float& y, float& z);

// The path of a PC2 (or PTS) cache of kSamples samples of numPoints points,
// written on first use.
const std::string& CacheFile(int numPoints, bool pts = false);

// The float32 values of a sample of the cache as CacheFile writes it.
std::vector<float> SampleValues(int sample, int numPoints);

// Peak resident memory: Reset() makes the current size the peak, PeakGrowth()
// is how far the peak rose above the size at the last Reset. Free memory is
// handed back to the system first, so earlier cases do not hide growth.
class PeakMemory {
 public:
  void Reset();
  double GrowthMiB() const;
  bool Usable() const { return usable_; }

 private:
  std::int64_t base_ = 0;
  bool usable_ = false;
};

// Case and reference timed in turns, iteration by iteration, so that a load
// that comes and goes on the machine falls on both alike. Which of the two
// runs first alternates, so neither always finds the caches warmed by the
// other. The ratio is of the medians, which a single preempted run does not
// move.
class SideBySide {
 public:
  template <typename Case, typename Reference>
  void Run(benchmark::State& state, Case&& runCase, Reference&& runReference) {
    bool caseFirst = true;
    for (auto _ : state) {
      if (caseFirst) {
        TimeCase(state, runCase);
        TimeReference(runReference);
      } else {
        TimeReference(runReference);
        TimeCase(state, runCase);
      }
      caseFirst = !caseFirst;
    }
  }

  double CaseSeconds() const;
  double ReferenceSeconds() const;
  double Ratio() const { return CaseSeconds() / ReferenceSeconds(); }

 private:
  using Clock = std::chrono::steady_clock;
  template <typename F>
  static double Seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  template <typename F>
  void TimeCase(benchmark::State& state, F&& f) {
    const double s = Seconds(f);
    caseTimes_.push_back(s);
    state.SetIterationTime(s);
  }
  template <typename F>
  void TimeReference(F&& f) {
    referenceTimes_.push_back(Seconds(f));
  }

  std::vector<double> caseTimes_;
  std::vector<double> referenceTimes_;
};

// A case's verdict: sets the counters vs_bound, target, meets_target,
// case_ms, bound_ms, peak_MiB and budget_MiB (the last two when known;
// target 0 is a case without a target) and keeps a row for the summary.
void Report(benchmark::State& state, const std::string& name, const SideBySide& timing,
            double target, double peakMiB = -1, double budgetMiB = -1);

// The table of every case reported so far, and whether all met their
// targets and budgets.
bool PrintSummary();

double MiB(double bytes);

}  // namespace bench
