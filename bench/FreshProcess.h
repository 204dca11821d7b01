#pragma once

// Every case of the suite runs in a process of its own, forked from the
// suite's just before it starts: no case finds the heap, the allocator's
// thresholds or a loaded cache as an earlier case left them, so the order of
// the cases cannot change a result, and its peak memory is its own. The
// case's process sends back its times, counters and verdict; the suite's
// process reports them through Google Benchmark as if measured there, so the
// console table, out/bench.json and the filters work as ever.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "BenchSupport.h"

namespace bench {

struct CaseOptions {
  int iterations = 1;
  benchmark::TimeUnit unit = benchmark::kMillisecond;
  // Runs in the suite's process first: what the case needs made once, such
  // as its cache files (CacheFile writes them in a process of its own).
  std::function<void()> prepare;
  // A case over `points` points whose target is its time per point against
  // the case of `baselinePoints` points named `baseline`, registered before.
  std::string baseline;
  int points = 0;
  int baselinePoints = 0;
  double perPointTarget = 0;
};

void RegisterCase(const std::string& benchmarkName, const CaseOptions& options,
                  std::function<void(Trial&)> run);

}  // namespace bench
