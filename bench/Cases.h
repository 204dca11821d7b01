#pragma once

// Each file of cases registers its benchmarks; main runs them in this order.
namespace bench {

void RegisterEvaluationCases();
void RegisterRecordingCase();
void RegisterHeaderCases();

}  // namespace bench
