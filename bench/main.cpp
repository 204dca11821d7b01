// The benchmark suite: every case beside its bound, then a summary of the
// verdicts. The exit status says whether the suite ran, not whether every
// target was met: a loaded machine must not fail a build.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "Cases.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterEvaluationCases();
  bench::RegisterRecordingCase();
  bench::RegisterHeaderCases();
  benchmark::RunSpecifiedBenchmarks();
  bench::PrintSummary();
  benchmark::Shutdown();
  return 0;
}
