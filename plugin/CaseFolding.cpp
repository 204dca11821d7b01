#include "CaseFolding.h"

#include <algorithm>
#include <iterator>

#include "CaseFoldingTable.h"

char32_t SimpleCaseFold(char32_t c) {
  // The last run that starts at or before c is the only one that can hold it.
  const auto after =
      std::upper_bound(std::begin(kCaseFoldingRuns), std::end(kCaseFoldingRuns), c,
                       [](char32_t value, const CaseFoldingRun& run) { return value < run.first; });
  if (after == std::begin(kCaseFoldingRuns)) return c;
  const CaseFoldingRun& run = *std::prev(after);
  if (c > run.last || (c - run.first) % static_cast<char32_t>(run.stride) != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}
