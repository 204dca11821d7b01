// pcache check FILE...: every fault that would keep an
// input from playing as expected, one line per problem (or one JSON object
// per file); exit 0 when none, 1 when a file has one, 2 when one cannot be
// read. Whether it plays is playback's verdict, in the operator's words;
// what its bytes hold beyond that is the core's.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Advice.h"
#include "CacheSource.h"
#include "Cli.h"
#include "Commands.h"
#include "Json.h"
#include "NumberText.h"
#include "ObjMesh.h"
#include "ObjSequence.h"
#include "PlaybackVerdict.h"
#include "PointCacheFormat.h"
#include "Progress.h"
#include "RestFit.h"
#include "VerdictText.h"

namespace pcache {

extern const Command kCheckCommand = {
    {"check", "FILE...", "every problem that keeps each input from playing; exit 1 if any", "",
     WithSourceOptions({
         {"--points", "", "N", "the point count of the object that is to play the cache"},
         {"--mesh", "", "REST.obj",
          "whether each cache fits this rest mesh: count, order, turned axes, or only as a set"},
         {"--json", "", "", "one JSON document instead of text"},
     })},
    RunCheck};

namespace {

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

// What check says of one file: its layout and counts when it was read, and
// its problems.
struct FileReport {
  std::string path;
  int exitCode = kExitOk;
  std::string layout;
  int points = 0;
  int samples = 0;
  std::vector<Problem> problems;
  std::string error;           // why it could not be checked (exit 2)
  std::optional<RestFit> fit;  // with --mesh, when a whole sample was read
};

// What a cache's bytes hold beyond what its header describes, by the core's
// codecs: bytes after its samples, and a PTS trailer that is missing, cut
// short or does not hold the point count.
void CheckBytes(CacheSource& cache, std::vector<Problem>& problems, Progress& progress) {
  if (cache.layout == Layout::kPts && cache.samples > 0) {
    const TrailerScan scan = cache.ScanPtsTrailer(&progress);
    if (cache.Recognition().ptsPointsLost && scan.held == 0) {
      problems.push_back({"no-pts-trailer",
                          "no PTS trailer, the one place that keeps its point "
                          "count: read as " +
                              std::to_string(cache.points) + " points, as --pts-points says"});
    } else if (scan.held < cache.samples) {
      problems.push_back({"pts-trailer-cut", "PTS trailer cut short: it holds " +
                                                 std::to_string(scan.held) + " of its " +
                                                 std::to_string(cache.samples) + " entries"});
    }
    if (scan.mismatches != 0) {
      problems.push_back({"pts-trailer-mismatch",
                          "PTS trailer does not match: of its " + std::to_string(scan.held) +
                              " entries, which should all hold the point count " +
                              std::to_string(cache.points) + ", " +
                              std::to_string(scan.mismatches) + " differ (entry " +
                              std::to_string(scan.firstMismatch) + " holds " +
                              std::to_string(scan.firstMismatchValue) + ")"});
    }
  }
  if (cache.expectedSize && cache.fileSize > *cache.expectedSize) {
    problems.push_back({"wrong-size", "wrong size: " + std::to_string(cache.fileSize) +
                                          " bytes where the header implies " +
                                          std::to_string(*cache.expectedSize) + " (" +
                                          std::to_string(cache.fileSize - *cache.expectedSize) +
                                          " bytes too many)"});
  }
}

const char* KindOf(PlayFault fault) {
  switch (fault) {
    case PlayFault::kImpossibleCounts:
      return "impossible-counts";
    case PlayFault::kNoSamples:
      return "no-samples";
    case PlayFault::kBadStep:
      return "unplayable-step";
    case PlayFault::kBadStart:
      return "start-not-finite";
    case PlayFault::kPointCount:
      return "point-count-differs";
    case PlayFault::kNoPoints:
      return "no-points";
    case PlayFault::kNoWholeSample:
      return "no-whole-sample";
    case PlayFault::kNoFrame:
    case PlayFault::kNone:
      break;
  }
  return "";
}

// Playback's verdict on the file, in its words: the fault that keeps it from
// playing, and each one the verdict finds once those before it are mended
// (a step of 1, a start at frame 0, the object's points), so that every
// fault is named at once; or, when it plays, what of it is worth telling.
void CheckPlayback(const CacheTiming& timing, int objectPoints, std::vector<Problem>& problems) {
  CacheTiming mended = timing;
  int points = objectPoints;
  bool faulty = false;
  for (;;) {
    const PlaybackVerdict verdict = JudgeCache(mended, points);
    if (!verdict.Plays()) {
      faulty = true;
      problems.push_back({KindOf(verdict.fault), VerdictText(verdict)});
      switch (verdict.fault) {
        case PlayFault::kBadStep:
          mended.step = 1;
          mended.storedPtsRate = 1;
          continue;
        case PlayFault::kBadStart:
          mended.startFrame = 0;
          continue;
        case PlayFault::kPointCount:
          points = kAnyPointCount;
          continue;
        default:
          return;
      }
    }
    // Each note on its own line, in the words the operator warns with.
    if (verdict.CutShort()) {
      PlaybackVerdict only = verdict;
      only.timing.spacing = pcformat::SampleSpacing();
      problems.push_back({"cut-short", VerdictText(only)});
    }
    // How uneven times play names the step and start, which a fault above
    // may have mended.
    if (verdict.UnevenTimes() && !faulty) {
      PlaybackVerdict only = verdict;
      only.playedSamples = only.timing.numSamples;
      problems.push_back({"uneven-times", VerdictText(only, kVerdictAdvice)});
    }
    return;
  }
}

// Walks every value of the samples that are whole; reports the first that
// is not a finite number, with its sample and point, and how many there are.
void CheckValues(SampleSource& source, std::vector<Problem>& problems, Progress& progress) {
  const int points = source.points;
  const int samples = source.WholeSamples();
  if (points <= 0 || samples <= 0) return;
  const std::int64_t valuesPerSample = std::int64_t(points) * 3;
  std::int64_t nonFinite = 0;
  std::int64_t first = -1;
  float firstValue = 0.0f;
  std::vector<float> values(static_cast<std::size_t>(valuesPerSample));
  for (int s = 0; s < samples; ++s) {
    source.Read(s, values.data());
    for (std::int64_t i = 0; i < valuesPerSample; ++i) {
      if (!std::isfinite(values[i]) && nonFinite++ == 0) {
        first = s * valuesPerSample + i;
        firstValue = values[i];
      }
    }
    progress.Advance(valuesPerSample * pcformat::kValueSize);
  }
  if (nonFinite == 0) return;
  Problem problem;
  problem.kind = "non-finite-values";
  problem.count = nonFinite;
  problem.sample = first / valuesPerSample;
  problem.point = first % valuesPerSample / 3;
  problem.coordinate = static_cast<int>(first % 3);
  problem.text = "non-finite values: " + std::to_string(nonFinite) + " of " +
                 std::to_string(valuesPerSample * samples) + ", the first (" +
                 FormatNumber(firstValue) + ") at sample " + std::to_string(problem.sample) +
                 ", point " + std::to_string(problem.point) + ", " +
                 std::string(1, "xyz"[problem.coordinate]);
  problems.push_back(problem);
}

// The rest mesh against the first whole sample. A far-off pair is what
// convert and preview refuse; one that fits only turned or only as a set
// would play with the wrong axes or with faces torn apart, so check names
// it too.
void CheckMesh(SampleSource& source, const ObjMesh& rest, FileReport& report) {
  if (rest.VertexCount() != source.points) {
    report.problems.push_back(
        {"mesh-point-count", "the rest mesh has " + std::to_string(rest.VertexCount()) +
                                 " points and the cache " + std::to_string(source.points)});
    return;
  }
  if (source.points <= 0 || source.WholeSamples() <= 0) return;
  std::vector<float> first(std::size_t(source.points) * 3);
  source.Read(0, first.data());
  report.fit = FitRest(rest, first.data(), source.points);
  const RestFit& fit = *report.fit;
  if (fit.TurnFits() && !fit.InSceneAxes()) {
    report.problems.push_back({"mesh-axes-turned", FitWords(fit)});
  } else if (fit.SetFits()) {
    report.problems.push_back({"mesh-order-differs", FitWords(fit)});
  } else if (!fit.Fits()) {
    report.problems.push_back({"mesh-far", FitWords(fit) + "; likely cause: " + LikelyCause(fit)});
  }
}

FileReport CheckFile(const std::string& path, const SourceOptions& options,
                     const std::optional<int>& objectPoints, const ObjMesh* rest) {
  FileReport report;
  report.path = path;
  std::unique_ptr<SampleSource> source;
  // A file too short for its header is a cache with a fault to name; one
  // that cannot be read at all is an input error.
  // An OBJ sequence held against an OBJ rest: both are Y up, so they are
  // compared as stored, not with the sequence turned into a cache's axes.
  SourceOptions opening = options;
  if (rest && FramePattern::NamesObjSequence(path)) opening.storedAxes = true;
  try {
    source = OpenSource(path, opening);
  } catch (const HeaderLost& lost) {
    report.problems.push_back({lost.kind, lost.message});
    report.exitCode = kExitFailed;
    return report;
  }
  report.layout = LayoutName(source->layout);
  report.points = source->points;
  report.samples = source->samples;
  CacheSource* cache = source->Cache();
  Progress progress("checking " + path, cache ? cache->fileSize : 0);
  if (cache) CheckBytes(*cache, report.problems, progress);
  CheckPlayback(source->Timing(), objectPoints.value_or(kAnyPointCount), report.problems);
  CheckValues(*source, report.problems, progress);
  if (rest) CheckMesh(*source, *rest, report);
  progress.Done();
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
  if (report.fit && report.fit->Fits() && (!report.fit->TurnFits() || report.fit->InSceneAxes()) &&
      !report.fit->SetFits()) {
    std::printf("%s: fits the rest mesh: %s\n", report.path.c_str(), FitWords(*report.fit).c_str());
  }
  if (report.problems.empty()) {
    std::printf("%s: ok (%s, %d points, %d samples)\n", report.path.c_str(), report.layout.c_str(),
                report.points, report.samples);
  }
}

std::string DistancesJson(const PairDistances& d) {
  const auto number = [](double value) {
    return std::isfinite(value) ? FormatShortest(value) : std::string("null");
  };
  return "{\"median\":" + number(d.median) + ",\"largest\":" + number(d.largest) + "}";
}

// Distances relative to the rest's box diagonal, as the text gives them.
std::string FitJson(const RestFit& fit) {
  std::string out = "{\"points\":" + std::to_string(fit.restPoints) +
                    ",\"diagonal\":" + FormatShortest(fit.diagonal) + ",\"match\":" +
                    JsonString(fit.Matches()       ? "same-order"
                               : fit.InSceneAxes() ? "scene-axes"
                               : fit.TurnFits()    ? "turned"
                               : fit.SetFits()     ? "set"
                               : fit.Near()        ? "near"
                                                   : "far") +
                    ",\"order\":" + DistancesJson(fit.order);
  out += ",\"turned\":" + (fit.turn ? "{\"axes\":" + JsonString(fit.turn->Formula()) +
                                          ",\"distances\":" + DistancesJson(fit.turned) + "}"
                                    : std::string("null"));
  out += ",\"set\":" +
         (fit.setLooked ? "{\"matched\":" + std::to_string(fit.setMatched) +
                              ",\"radius\":" + FormatShortest(fit.setRadius) + ",\"distances\":" +
                              (fit.setMatched > 0 ? DistancesJson(fit.set) : "null") + "}"
                        : std::string("null"));
  return out + "}";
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
         ",\"numPoints\":" + (report.layout.empty() ? "null" : std::to_string(report.points)) +
         ",\"numSamples\":" + (report.layout.empty() ? "null" : std::to_string(report.samples)) +
         ",\"problems\":[";
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    const Problem& problem = report.problems[i];
    out += std::string(i ? "," : "") + "{\"kind\":" + JsonString(problem.kind) +
           ",\"message\":" + JsonString(problem.text);
    if (problem.sample >= 0) {
      out += ",\"count\":" + std::to_string(problem.count) +
             ",\"sample\":" + std::to_string(problem.sample) +
             ",\"point\":" + std::to_string(problem.point) +
             ",\"coordinate\":" + JsonString(std::string(1, "xyz"[problem.coordinate]));
    }
    out += "}";
  }
  out += "]";
  if (report.fit) out += ",\"mesh\":" + FitJson(*report.fit);
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunCheck(const std::vector<std::string>& words) {
  const Arguments args(words, kCheckCommand.line);
  if (args.Positional().empty()) FailMissing("missing FILE");
  SourceOptions options = ParseSourceOptions(args);
  options.asOperator = true;
  std::optional<int> objectPoints;
  if (const auto text = args.Value("--points")) {
    const std::int64_t count = ParseInteger(*text, "--points");
    if (count < 0 || count > INT32_MAX) {
      FailUsage("--points must be an object's count of points, 0 to 2147483647, not \"" + *text +
                "\"");
    }
    objectPoints = static_cast<int>(count);
  }
  RefuseUnusedFileOptions(options, args.Positional());
  std::optional<ObjMesh> rest;
  if (const auto meshPath = args.Value("--mesh")) {
    rest.emplace();
    if (auto problem = ReadObjMesh(*meshPath, *rest)) FailInput(*meshPath, *problem);
  }
  const bool json = args.Has("--json");
  int worst = kExitOk;
  for (const std::string& path : args.Positional()) {
    FileReport report;
    try {
      report = CheckFile(path, options, objectPoints, rest ? &*rest : nullptr);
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
