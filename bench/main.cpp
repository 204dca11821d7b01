// The benchmark suite: every case beside its bound, then a summary of the
// verdicts. The exit status says whether the suite ran, not whether every
// target was met: a loaded machine must not fail a build.

#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchSupport.h"
#include "Cases.h"

namespace {

// Takes our own option out of the arguments before Google Benchmark sees them.
bool TakeOption(int& argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

// --large: the 1M and 10M-point evaluations only (several GB of memory).
int main(int argc, char** argv) {
  const bool large = TakeOption(argc, argv, "--large");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterEvaluationCases(large);
  if (!large) {
    bench::RegisterRecordingCase();
    bench::RegisterRecordManyCases();
    bench::RegisterHeaderCases();
    bench::RegisterColdCases();
  }
  benchmark::RunSpecifiedBenchmarks();
  bench::PrintSummary();
  benchmark::Shutdown();
  return 0;
}
