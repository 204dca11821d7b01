#pragma once

// Each file of cases registers its benchmarks; main runs them in this order.
namespace bench {

// `large`: the 1M and 10M-point cases only, the 10M ones judged per point
// against the 1M ones.
void RegisterEvaluationCases(bool large);
void RegisterRecordingCase();
void RegisterRecordManyCases();
void RegisterHeaderCases();
// Playback from a cache file that is not in the page cache.
void RegisterColdCases();

}  // namespace bench
