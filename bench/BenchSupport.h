#pragma once

// What every benchmark case shares: scratch cache files, the side-by-side
// timing of a case and its reference, peak resident memory, the verdict of a
// case against its target, and the summary printed at the end. Each case
// runs in a process of its own (FreshProcess.h).

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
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

// The folder of every file the suite writes; removed when the suite ends.
const std::string& ScratchDir();

// The position of point `index` of a mesh, and of the cached sample `sample`
// of it: cheap, reproducible, and different for every point and sample.
void MeshPoint(int index, double& x, double& y, double& z);
void CachedPoint(int sample, int index, float& x, float& y, float& z);

// The path of a PC2 (or PTS) cache of kSamples samples of numPoints points,
// written on first use by a process of its own, so that writing it leaves
// nothing in the heap of the process that asks.
const std::string& CacheFile(int numPoints, bool pts = false);
// Copy `copy` (from 1 on) of the PC2 cache of numPoints points under a name
// of its own: objects that play copies share no loaded file.
const std::string& CacheFileCopy(int numPoints, int copy);

// The float32 values of a sample of the cache as CacheFile writes it.
std::vector<float> SampleValues(int sample, int numPoints);

// Whether two files hold the same bytes: a recording is timed only beside a
// reference that writes what it writes.
bool SameBytes(const std::string& pathA, const std::string& pathB);

// Peak resident memory: Reset() makes the current size the peak, GrowthMiB()
// is how far the peak rose above the size at the last Reset. Free memory is
// handed back to the system first, so that what was freed before does not
// hide growth.
class PeakMemory {
 public:
  void Reset();
  double GrowthMiB() const;

 private:
  std::int64_t base_ = 0;
  bool usable_ = false;
};

// One row of the summary: a case's verdict.
struct Verdict {
  std::string name;
  double target = 0;  // 0: no target
  double ratio = 0;
  double caseMs = 0;
  double boundMs = 0;
  double peakMiB = -1;  // -1: not measured
  double budgetMiB = -1;
  // The 10M-point cases: ns per point over the same case's at 1M points,
  // which the target is for; 0 for the others.
  double perPointRatio = 0;
};

// What a case's process found: its verdict and the counters that go to the
// figures, each iteration's time, or why it could not run.
class Trial {
 public:
  explicit Trial(int iterations) : iterations_(iterations) {}
  int Iterations() const { return iterations_; }

  void Fail(const std::string& why) { error = why; }
  bool Failed() const { return !error.empty(); }

  std::string error;
  std::vector<double> caseSeconds;
  std::vector<std::pair<std::string, double>> counters;
  bool hasVerdict = false;
  Verdict verdict;

 private:
  int iterations_;
};

// Case and reference timed in turns, iteration by iteration, so that a load
// that comes and goes on the machine falls on both alike. Which of the two
// runs first alternates, so neither always finds the caches warmed by the
// other. The ratio is of the medians, which a single preempted run does not
// move.
class SideBySide {
 public:
  template <typename Case, typename Reference>
  void Run(const Trial& trial, Case&& runCase, Reference&& runReference) {
    for (int i = 0; i < trial.Iterations(); ++i) {
      if (i % 2 == 0) {
        caseTimes_.push_back(Seconds(runCase));
        referenceTimes_.push_back(Seconds(runReference));
      } else {
        referenceTimes_.push_back(Seconds(runReference));
        caseTimes_.push_back(Seconds(runCase));
      }
    }
  }
  // Cases whose every run needs a set-up and a tear-down that are not timed
  // (a first evaluation needs a fresh instance): `runCase` and
  // `runReference` return their own times in seconds.
  template <typename Case, typename Reference>
  void RunTimedBy(const Trial& trial, Case&& runCase, Reference&& runReference) {
    for (int i = 0; i < trial.Iterations(); ++i) {
      if (i % 2 == 0) {
        caseTimes_.push_back(runCase());
        referenceTimes_.push_back(runReference());
      } else {
        referenceTimes_.push_back(runReference());
        caseTimes_.push_back(runCase());
      }
    }
  }

  double CaseSeconds() const;
  double ReferenceSeconds() const;
  double Ratio() const { return CaseSeconds() / ReferenceSeconds(); }
  const std::vector<double>& CaseTimes() const { return caseTimes_; }

 private:
  using Clock = std::chrono::steady_clock;
  template <typename F>
  static double Seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::vector<double> caseTimes_;
  std::vector<double> referenceTimes_;
};

// A case's verdict: the counters vs_bound, target, meets_target, case_ms,
// bound_ms, peak_MiB, budget_MiB and within_budget (the memory ones when
// known; target 0 is a case without a target).
void Report(Trial& trial, const std::string& name, const SideBySide& timing, double target,
            double peakMiB = -1, double budgetMiB = -1);

// Keeps a verdict for the summary (in the suite's own process).
void AddVerdict(const Verdict& verdict);
// The verdict kept under `name`, or null.
const Verdict* FindVerdict(const std::string& name);

// The table of every verdict so far, and whether all met their targets and
// budgets.
bool PrintSummary();

double MiB(double bytes);

}  // namespace bench
