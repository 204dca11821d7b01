// pcache check FILE... [--points N] [--json]: every fault that would keep a
// cache from playing as expected, one line per problem (or one JSON object
// per file); exit 0 when none, 1 when a file has one, 2 when one is no cache.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CacheSource.h"
#include "Cli.h"
#include "Commands.h"
#include "Json.h"
#include "Progress.h"

namespace pcache {

extern const Command kCheckCommand = {
    "check", RunCheck,
    "  check FILE... [--points N] [--json]      every problem that keeps each from playing\n"};

namespace {

std::string Str(std::int64_t value) {
  return std::to_string(value);
}

// The header's facts as the checks below read them.
struct CacheView {
  bool pc2 = false;
  std::int64_t headerSize = 0;
  int numPoints = 0;
  int numSamples = 0;
  float startFrame = 0;
  float sampleRate = 0;
  int storedPtsRate = 0;
  std::int64_t fileSize = 0;
  std::optional<std::int64_t> expectedSize;
  bool PlayableRate() const { return std::isfinite(sampleRate) && sampleRate > 0; }
};

// One problem: a fixed word for scripts and the words for people.
struct Problem {
  std::string kind;
  std::string text;
  // For values that are not finite numbers: how many, and where the first is.
  std::int64_t count = 0;
  std::int64_t sample = -1;
  std::int64_t point = -1;
  int coordinate = -1;
};

struct Findings {
  std::vector<Problem> problems;
  void Add(const std::string& kind, const std::string& text) { problems.push_back({kind, text}); }
  // The point count by which the body can be walked, when it is known.
  std::optional<int> walkablePoints;
  std::int64_t bodyEnd = 0;  // end of the body bytes present in the file
};

// "k of S samples are whole": how much of a short body is still usable.
std::string WholeSamples(const CacheView& facts, int points, std::int64_t bodyBytes) {
  if (points <= 0) return "";
  const std::int64_t whole =
      std::min<std::int64_t>(bodyBytes / (pcformat::kPositionSize * points), facts.numSamples);
  return ", " + Str(whole) + " of " + Str(facts.numSamples) + " samples are whole";
}

// Point count and size against the header (the PC2 case, and a PTS file whose
// trailer agrees with itself).
void CheckCountsAndSize(const CacheView& facts, Findings& found) {
  const int n = facts.numPoints;
  if (n < 0) found.Add("negative-point-count", "negative point count: " + Str(n));
  if (n == 0) found.Add("no-points", "no points: the point count is 0");
  if (n < 0 || facts.numSamples < 0) return;
  const std::int64_t trailer = facts.pc2 ? 0 : pcformat::kValueSize * facts.numSamples;
  if (!facts.expectedSize) {
    found.Add("body-short", "body shorter than the header says: " + Str(facts.numSamples) +
                                " samples of " + Str(n) + " points are more than any file holds (" +
                                Str(facts.fileSize) + " bytes)");
    return;
  }
  const std::int64_t expected = *facts.expectedSize;
  if (facts.fileSize < expected) {
    const std::int64_t body = std::max<std::int64_t>(facts.fileSize - facts.headerSize, 0);
    found.Add("body-short", "body shorter than the header says: " + Str(facts.fileSize) +
                                " bytes where the header implies " + Str(expected) +
                                WholeSamples(facts, n, body));
    found.bodyEnd = std::max<std::int64_t>(facts.fileSize - trailer, facts.headerSize);
  } else {
    if (facts.fileSize > expected) {
      found.Add("wrong-size", "wrong size: " + Str(facts.fileSize) +
                                  " bytes where the header implies " + Str(expected) + " (" +
                                  Str(facts.fileSize - expected) + " bytes too many)");
    }
    found.bodyEnd = expected - trailer;
  }
  if (n > 0) found.walkablePoints = n;
}

// A PTS file keeps its point count only in its trailer, one entry per sample,
// and the core takes the last entry. A writer that was never closed leaves
// no trailer, and the "point count" is then the bits of the last float.
void CheckPtsTrailer(CacheSource& cache, const CacheView& facts, Findings& found,
                     Progress& progress) {
  const std::int64_t samples = facts.numSamples;
  if (samples < 0) return;
  if (samples == 0) {
    if (facts.fileSize != facts.headerSize) {
      found.Add("wrong-size", "wrong size: " + Str(facts.fileSize) +
                                  " bytes where a PTS file with no samples is its " +
                                  Str(facts.headerSize) + "-byte header");
    }
    return;
  }
  const std::int64_t trailerBytes = pcformat::kValueSize * samples;
  const std::int64_t bodyRoom = facts.fileSize - facts.headerSize;
  const TrailerScan scan = cache.ScanPtsTrailer(&progress);
  const bool selfConsistent = !scan.readFailed && scan.mismatches == 0;
  if (selfConsistent && facts.expectedSize == facts.fileSize) {
    CheckCountsAndSize(facts, found);
    return;
  }
  // A body of whole samples and nothing after it: the trailer was never written.
  const std::int64_t sampleRoom = pcformat::kPositionSize * samples;
  if (bodyRoom > 0 && bodyRoom % sampleRoom == 0) {
    const std::int64_t points = bodyRoom / sampleRoom;
    found.Add("no-pts-trailer", "no PTS trailer: the file ends after a body of " + Str(samples) +
                                    " samples of " + Str(points) +
                                    " points, so the point count is read from the last float as " +
                                    Str(facts.numPoints) + " (was the writer never closed?)");
    // The core bounds its reads by the header's point count; with a count of
    // 0 or less it reads nothing, so the values cannot be walked.
    if (points <= INT32_MAX && facts.numPoints > 0) {
      found.walkablePoints = static_cast<int>(points);
    }
    found.bodyEnd = facts.fileSize;
    return;
  }
  if (selfConsistent) {
    CheckCountsAndSize(facts, found);
    return;
  }
  if (scan.readFailed) {
    found.Add("body-short", "body shorter than the header says: " + Str(facts.fileSize) +
                                " bytes cannot hold " + Str(samples) +
                                " samples and the PTS trailer of " + Str(trailerBytes) + " bytes");
    return;
  }
  found.Add("pts-trailer-mismatch", "PTS trailer does not match: of its " + Str(samples) +
                                        " entries, which should all hold the point count " +
                                        Str(facts.numPoints) + ", " + Str(scan.mismatches) +
                                        " differ (entry " + Str(scan.firstMismatch) + " holds " +
                                        Str(scan.firstMismatchValue) + ")");
  // The point count the core takes from the last entry does not describe the
  // file either: the file was cut short, or the end is not a trailer.
  const std::string layoutOf = Str(samples) + " samples of " + Str(facts.numPoints) + " points";
  if (!facts.expectedSize) {
    found.Add("body-short",
              "body shorter than the header says, or the trailer is missing: the "
              "point count read from the end of the file is " +
                  Str(facts.numPoints));
  } else if (*facts.expectedSize > facts.fileSize) {
    found.Add("body-short", "body shorter than the header says, or the trailer is missing: " +
                                Str(facts.fileSize) + " bytes where " + layoutOf + " take " +
                                Str(*facts.expectedSize));
  } else if (*facts.expectedSize < facts.fileSize) {
    found.Add("wrong-size", "wrong size: " + Str(facts.fileSize) + " bytes where " + layoutOf +
                                " take " + Str(*facts.expectedSize));
  }
}

void CheckTiming(const CacheView& facts, Findings& found) {
  if (!facts.PlayableRate()) {
    std::string field;
    if (!facts.pc2) field = " (rate field " + Str(facts.storedPtsRate) + ")";
    found.Add("unplayable-step", "sample rate " + FormatNumber(facts.sampleRate) + field +
                                     " cannot be played: the step between samples must be a finite "
                                     "number of frames above 0");
  }
  if (!std::isfinite(facts.startFrame)) {
    found.Add("start-not-finite",
              "start frame " + FormatNumber(facts.startFrame) + " is not a finite number");
  }
}

// Walks every value of the body that is in the file; reports the first
// non-finite one with its sample and point, and how many there are.
void CheckValues(CacheSource& cache, Findings& found, Progress& progress) {
  if (!found.walkablePoints) return;
  const int points = *found.walkablePoints;
  const std::int64_t values =
      std::max<std::int64_t>(found.bodyEnd - cache.headerSize, 0) / pcformat::kValueSize;
  std::int64_t nonFinite = 0;
  std::int64_t first = -1;
  float firstValue = 0.0f;
  // The body is one run of floats; walk it in order from sample 0.
  cache.Core().AddressData(0, points);
  constexpr std::int64_t kStride = 1 << 16;
  for (std::int64_t i = 0; i < values;) {
    const std::int64_t end = std::min(values, i + kStride);
    progress.Advance((end - i) * pcformat::kValueSize);
    for (; i < end; ++i) {
      float value;
      cache.Core().ReadFloat(value);
      if (!std::isfinite(value) && nonFinite++ == 0) {
        first = i;
        firstValue = value;
      }
    }
  }
  if (nonFinite == 0) return;
  const std::int64_t valuesPerSample = std::int64_t(points) * 3;
  Problem problem;
  problem.kind = "non-finite-values";
  problem.count = nonFinite;
  problem.sample = first / valuesPerSample;
  problem.point = first % valuesPerSample / 3;
  problem.coordinate = static_cast<int>(first % 3);
  problem.text = "non-finite values: " + Str(nonFinite) + " of " + Str(values) + ", the first (" +
                 FormatNumber(firstValue) + ") at sample " + Str(problem.sample) + ", point " +
                 Str(problem.point) + ", " + std::string(1, "xyz"[problem.coordinate]);
  found.problems.push_back(problem);
}

// What check says of one file: its layout and counts when it is a cache,
// and its problems.
struct FileReport {
  std::string path;
  int exitCode = kExitOk;
  std::string layout;
  int points = 0;
  int samples = 0;
  std::vector<Problem> problems;
  std::string error;  // why it could not be checked (exit 2)
};

FileReport CheckFile(const std::string& path, const SourceOptions& options,
                     const std::optional<std::int64_t>& objectPoints) {
  FileReport report;
  report.path = path;
  std::unique_ptr<SampleSource> source;
  // A file too short for its header is a cache with a fault to name; one
  // that cannot be read at all is an input error.
  try {
    source = OpenSource(path, options);
  } catch (const CutInHeader& cut) {
    report.problems.push_back({"too-short-for-header", cut.message});
    report.exitCode = kExitFailed;
    return report;
  }
  CacheSource& cache = *source->Cache();
  CacheView facts;
  facts.pc2 = cache.layout == Layout::kPc2;
  facts.headerSize = cache.headerSize;
  facts.numPoints = cache.points;
  facts.numSamples = cache.samples;
  facts.startFrame = float(cache.timing.start);
  facts.sampleRate = float(cache.timing.step);
  facts.storedPtsRate = cache.storedPtsRate;
  facts.fileSize = cache.fileSize;
  facts.expectedSize = cache.expectedSize;
  report.layout = LayoutName(cache.layout);
  report.points = facts.numPoints;
  report.samples = facts.numSamples;
  Progress progress("checking " + path, facts.fileSize);
  Findings found;

  if (facts.numSamples < 0) {
    found.Add("negative-sample-count", "negative sample count: " + Str(facts.numSamples));
  }
  if (facts.numSamples == 0) found.Add("no-samples", "no samples: there is nothing to play");
  if (facts.pc2) {
    CheckCountsAndSize(facts, found);
  } else {
    CheckPtsTrailer(cache, facts, found, progress);
  }
  CheckTiming(facts, found);
  if (objectPoints && *objectPoints != facts.numPoints) {
    found.Add("point-count-differs", "point count " + Str(facts.numPoints) + " differs from the " +
                                         Str(*objectPoints) +
                                         " points of the object: the operator leaves it unchanged");
  }
  CheckValues(cache, found, progress);
  progress.Done();
  report.problems = std::move(found.problems);
  report.exitCode = report.problems.empty() ? kExitOk : kExitFailed;
  return report;
}

void PrintText(const FileReport& report) {
  if (!report.error.empty()) {
    std::fprintf(stderr, "pcache: %s: %s\n", report.path.c_str(), report.error.c_str());
    return;
  }
  for (const Problem& problem : report.problems) {
    std::printf("%s: %s\n", report.path.c_str(), problem.text.c_str());
  }
  if (report.problems.empty()) {
    std::printf("%s: ok (%s, %d points, %d samples)\n", report.path.c_str(), report.layout.c_str(),
                report.points, report.samples);
  }
}

// One object per file, on a line of its own.
void PrintJson(const FileReport& report) {
  std::string out = "{\"file\":" + JsonString(report.path) + ",\"status\":" +
                    JsonString(!report.error.empty()     ? "error"
                               : report.problems.empty() ? "ok"
                                                         : "problems");
  if (!report.error.empty()) {
    out += ",\"error\":" + JsonString(report.error) + "}\n";
    std::fputs(out.c_str(), stdout);
    return;
  }
  out += ",\"layout\":" + (report.layout.empty() ? "null" : JsonString(report.layout)) +
         ",\"numPoints\":" + (report.layout.empty() ? "null" : Str(report.points)) +
         ",\"numSamples\":" + (report.layout.empty() ? "null" : Str(report.samples)) +
         ",\"problems\":[";
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    const Problem& problem = report.problems[i];
    out += std::string(i ? "," : "") + "{\"kind\":" + JsonString(problem.kind) +
           ",\"message\":" + JsonString(problem.text);
    if (problem.sample >= 0) {
      out += ",\"count\":" + Str(problem.count) + ",\"sample\":" + Str(problem.sample) +
             ",\"point\":" + Str(problem.point) +
             ",\"coordinate\":" + JsonString(std::string(1, "xyz"[problem.coordinate]));
    }
    out += "}";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunCheck(const std::vector<std::string>& words) {
  std::vector<std::string> valued = {"--points"};
  valued.insert(valued.end(), kSourceOptions.begin(), kSourceOptions.end());
  const Arguments args(words, {"--json"}, valued);
  SourceOptions options = ParseSourceOptions(args);
  options.asOperator = true;
  if (args.Positional().empty()) FailUsage("missing FILE");
  std::optional<std::int64_t> objectPoints;
  if (const auto text = args.Value("--points")) {
    objectPoints = ParseInteger(*text, "--points");
  }
  const bool json = args.Has("--json");
  int worst = kExitOk;
  for (const std::string& path : args.Positional()) {
    FileReport report;
    try {
      report = CheckFile(path, options, objectPoints);
    } catch (const ToolError& error) {
      report.path = path;
      report.error = error.message;
      report.exitCode = error.exitCode;
    }
    worst = std::max(worst, report.exitCode);
    if (json) {
      PrintJson(report);
    } else {
      PrintText(report);
    }
  }
  return worst;
}

}  // namespace pcache
