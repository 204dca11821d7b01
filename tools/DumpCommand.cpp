// pcache dump FILE --sample S [--points A:B]: the stored positions of one
// sample as text, one point per line.

#include <cstdio>
#include <string>
#include <vector>

#include "CacheInput.h"
#include "Cli.h"
#include "Commands.h"

namespace pcache {

namespace {

struct PointRange {
  std::int64_t begin;
  std::int64_t end;  // one past the last point
};

// "A:B" is points A to B-1 (either end may be left out); "A" is point A alone.
PointRange ParsePointRange(const std::string& text, std::int64_t numPoints) {
  // Without a colon, "5" gives 5 to 6. With 100 points, ":" gives 0 to 100 and "20:" gives 20 to
  // 100. Nothing is checked against the file here; RunDump does that.
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    const std::int64_t point = ParseInteger(text, "--points");
    return {point, point + 1};
  }
  const std::string first = text.substr(0, colon);
  const std::string last = text.substr(colon + 1);
  return {first.empty() ? 0 : ParseInteger(first, "--points start"),
          last.empty() ? numPoints : ParseInteger(last, "--points end")};
}

}  // namespace

// Every check that can fail comes before the first printf, so a refused request leaves no partial
// dump on standard output.
int RunDump(const std::vector<std::string>& words) {
  const Arguments args(words, {}, {"--sample", "--points"});
  args.ExpectPositional(1, "FILE");
  const std::string& path = args.Positional()[0];
  const auto sampleText = args.Value("--sample");
  if (!sampleText) FailUsage("dump needs --sample S");
  const std::int64_t sample = ParseInteger(*sampleText, "--sample");

  OpenedCache cache = OpenCacheOrFail(path);
  const CacheFacts& facts = cache.facts;
  if (sample < 0 || sample >= facts.numSamples) {
    FailInput(path, "sample " + std::to_string(sample) + " is outside the " +
                        std::to_string(std::max(facts.numSamples, 0)) + " samples of the file");
  }
  // A negative count becomes 0. The default ":" then gives 0:0, which the begin >= end test
  // refuses as empty.
  const std::int64_t numPoints = std::max(facts.numPoints, 0);
  const PointRange range = ParsePointRange(args.Value("--points").value_or(":"), numPoints);
  if (range.begin < 0 || range.end > numPoints || range.begin >= range.end) {
    FailInput(path, "points " + std::to_string(range.begin) + ":" + std::to_string(range.end) +
                        " are not within the " + std::to_string(numPoints) +
                        " points of the file (A:B means points A to B-1)");
  }
  // The header can promise more than the file holds. Only the points up to range.end must be
  // present, so the early points of a truncated sample can still be dumped.
  if (!facts.PointsInFile(sample, range.end)) {
    FailInput(path, "the file is cut short: sample " + std::to_string(sample) +
                        " is not all there (pcache check tells more)");
  }

  // The range is printed with its last point included: 2:5 shows as points 2 to 4. With start
  // frame 1 and rate 0.5, sample 4 is frame 3.
  std::printf("# %s sample %lld (frame %s), points %lld to %lld: point x y z as stored\n",
              path.c_str(), static_cast<long long>(sample),
              FormatNumber(facts.startFrame + double(sample) * facts.sampleRate).c_str(),
              static_cast<long long>(range.begin), static_cast<long long>(range.end - 1));
  // Both casts fit, as the values were checked against int counts. The reader is placed once, and
  // the loop relies on the reads following in file order.
  cache.core->AddressPoint(static_cast<int>(sample), facts.numPoints,
                           static_cast<int>(range.begin));
  for (std::int64_t point = range.begin; point < range.end; ++point) {
    float x, y, z;
    cache.core->ReadFloat(x);
    cache.core->ReadFloat(y);
    cache.core->ReadFloat(z);
    // Nine significant digits are enough to recover the exact float from the text.
    std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(point), x, y, z);
  }
  return kExitOk;
}

}  // namespace pcache
