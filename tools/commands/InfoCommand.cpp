// pcache info FILE...: what each input holds, as text or one JSON
// object per file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CacheSource.h"
#include "Cli.h"
#include "Commands.h"
#include "Json.h"
#include "PlaybackVerdict.h"
#include "RateOfTimes.h"
#include "Sampling.h"
#include "StartFrame.h"
#include "VerdictText.h"

namespace pcache {

// Reports what each named input holds, one file at a time. RunInfo parses the options once, for
// all files, and hands each path to InfoOfFile, which opens the source, gathers its boxes, frames
// and rate, and then prints either a JSON line or a text block. Boxes travel as optionals: an
// empty one becomes null in JSON and a reason in text. Opening, sampling and the check that the
// frame plays all come before the first print, so a file that fails there leaves no half-written
// report. The error is caught in RunInfo, which goes on to the next path.
extern const Command kInfoCommand = {
    {"info", "FILE...", "what each input holds: layout, counts, frames, sizes, bounding boxes", "",
     WithSourceOptions({
         {"--json", "", "", "one JSON document instead of text"},
         {"--frame", "", "F",
          "also the bounding box of what the operator plays at frame F (--mode gives the curve)"},
         {"--mode", "", "M", "the curve between samples for --frame (default linear)"},
         StartFrameSpec(),
     })},
    RunInfo};

namespace {

// The arrays have no initial values, so whoever makes a box must set all six numbers before they
// are read.
struct BoundingBox {
  double min[3];
  double max[3];
};

// Bounds of the finite positions of one sample; none when the sample is not
// wholly in the file or holds no finite position.
std::optional<BoundingBox> SampleBounds(SampleSource& source, int sample) {
  // WholeSamples can be smaller than the declared count when a file is cut short: with 10 samples
  // declared and 7 whole, sample 9 gives no box, and nothing is read for it.
  if (source.points <= 0 || sample < 0 || sample >= source.WholeSamples()) return std::nullopt;
  BoundingBox box;
  for (int c = 0; c < 3; ++c) {
    // The ends start inverted, so the first finite point replaces both of them.
    box.min[c] = std::numeric_limits<double>::infinity();
    box.max[c] = -std::numeric_limits<double>::infinity();
  }
  bool any = false;
  std::vector<float> xyz(std::size_t(source.points) * 3);
  source.Read(sample, xyz.data());
  for (std::size_t at = 0; at < xyz.size(); at += 3) {
    // A point counts whole or not at all: (1, NaN, 3) adds neither its 1 nor its 3, which could
    // otherwise stretch the box with a position that does not exist.
    if (!std::isfinite(xyz[at]) || !std::isfinite(xyz[at + 1]) || !std::isfinite(xyz[at + 2])) {
      continue;
    }
    any = true;
    for (std::size_t c = 0; c < 3; ++c) {
      box.min[c] = std::min(box.min[c], double(xyz[at + c]));
      box.max[c] = std::max(box.max[c], double(xyz[at + c]));
    }
  }
  // Without this, a sample with no finite point would return the inverted infinities as if they
  // were a box.
  if (!any) return std::nullopt;
  return box;
}

// A box grown point by point. Its numbers mean something only once `any` is true, so callers test
// that before taking the box.
struct Extent {
  BoundingBox box;
  bool any = false;
  void Add(const double* v) {
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return;
    for (int c = 0; c < 3; ++c) {
      // The first point is copied instead of compared, because the box holds no values yet.
      box.min[c] = any ? std::min(box.min[c], v[c]) : v[c];
      box.max[c] = any ? std::max(box.max[c], v[c]) : v[c];
    }
    any = true;
  }
};

// The box of what the operator plays at `frame` (warp 1, offset by --start): the
// sample on it, or the curve of `mode` between the samples around it, the
// first before the cache and the last after it, as playback places the
// frame among the samples whole in the file. A point that a sample read
// holds as no finite number is left out, as the operator keeps it where it
// was. Fails with the verdict's words for a cache that does not play.
std::optional<BoundingBox> BoundsAtFrame(SampleSource& source, double frame, int mode,
                                         const std::optional<double>& start, std::string& where) {
  const PlaybackVerdict verdict =
      JudgePlayback(source.Timing(), kAnyPointCount, frame, 1.0, StartOffset(source, start), mode);
  // The place is used only after this check, since a cache that does not play has no samples to
  // choose from.
  if (!verdict.Plays()) FailInput(source.path, VerdictText(verdict));
  const SamplePlace& place = verdict.place;
  const bool between = place.fraction != 0.0;
  std::vector<int> read = {place.i0};
  // Two samples serve the modes up to kInterpolateCosine; the modes above it also need the outer
  // neighbours, so this depends on the numeric order of the modes. At i0 = 4, i1 = 5 and fraction
  // 0.25 the first kind reads 4 and 5, the second reads previous, 4, 5 and next. At fraction 0
  // only i0 is read, whatever the mode.
  if (between) read = {place.i0, place.i1};
  if (between && mode > kInterpolateCosine) read = {place.previous, place.i0, place.i1, place.next};
  where = between
              ? "between samples " + std::to_string(place.i0) + " and " + std::to_string(place.i1) +
                    " (" + FormatNumber(place.fraction) + " of the way), " + kModeNames[mode]
              : "on sample " + std::to_string(place.i0);
  // The clamp keeps a negative point count from turning into a huge unsigned size. With 0 values
  // the loop below does not run and no box is returned.
  const std::size_t values = std::size_t(std::max(source.points, 0)) * 3;
  std::vector<std::vector<float>> stored(read.size(), std::vector<float>(values));
  for (std::size_t k = 0; k < read.size(); ++k) source.Read(read[k], stored[k].data());
  Extent extent;
  for (std::size_t at = 0; at < values; at += 3) {
    // Row k holds this point in the k-th sample read; rows past read.size() stay zero and are not
    // used.
    double v[4][3] = {};
    bool finite = true;
    for (std::size_t k = 0; k < read.size(); ++k) {
      for (std::size_t c = 0; c < 3; ++c) {
        v[k][c] = stored[k][at + c];
        // Builds up over all the samples read, so one bad coordinate in any of them drops the
        // point.
        finite = finite && std::isfinite(v[k][c]);
      }
    }
    if (!finite) continue;
    // On a sample, row 0 is already the answer; between samples the curve overwrites it.
    double out[3] = {v[0][0], v[0][1], v[0][2]};
    if (between) {
      // Two samples stand for four as (i0, i0, i1, i1).
      const bool four = read.size() == 4;
      // Row numbers for the curve's four inputs: 0, 1, 2, 3 when four samples were read, and 0, 0,
      // 1, 1 when two were. PlayStored gets the same effect by shifting the values themselves.
      const std::size_t k[4] = {0, four ? 1u : 0u, four ? 2u : 1u, four ? 3u : 1u};
      // Tension and bias are fixed at 0, the defaults of the dump command, so a hermite box here
      // matches a dump that leaves both options out.
      WithCurve(mode, place.fraction, 0.0, 0.0, [&](const auto& curve) {
        for (std::size_t c = 0; c < 3; ++c)
          out[c] = curve(v[k[0]][c], v[k[1]][c], v[k[2]][c], v[k[3]][c]);
      });
    }
    extent.Add(out);
  }
  if (!extent.any) return std::nullopt;
  return extent.box;
}

// Returns null for an absent box, so the key stays in the object and readers need not test for it.
std::string JsonBox(const std::optional<BoundingBox>& box) {
  if (!box) return "null";
  auto triple = [](const double* v) {
    return "[" + JsonNumber(v[0]) + "," + JsonNumber(v[1]) + "," + JsonNumber(v[2]) + "]";
  };
  return "{\"min\":" + triple(box->min) + ",\"max\":" + triple(box->max) + "}";
}

// Words for a box or for why there is none. The order of the tests matters, as the box is empty in
// all three cases: with no samples the caller passes sample -1, which would slip past the second
// test and be reported as having no finite position.
std::string TextBox(const std::optional<BoundingBox>& box, const SampleSource& source,
                    std::int64_t sample) {
  if (source.samples <= 0) return "(no samples)";
  if (sample >= source.WholeSamples()) {
    return "(sample " + std::to_string(sample) + " is not in the file)";
  }
  if (!box) return "(no finite position)";
  auto triple = [](const double* v) {
    return "(" + FormatNumber(v[0]) + ", " + FormatNumber(v[1]) + ", " + FormatNumber(v[2]) + ")";
  };
  return "min " + triple(box->min) + "  max " + triple(box->max);
}

// The value is built before the call even when it is not known, so callers must be able to compute
// it regardless. A time divided by a zero rate is simply dropped here, but an empty optional must
// be guarded at the call.
std::string JsonOrNull(bool known, const std::string& value) {
  return known ? value : "null";
}

// The --frame request, made once and shared by every file. The start stays optional because
// StartOffset works it out against each source in turn.
struct AtFrame {
  double frame = 0;
  int mode = kInterpolateLinear;
  std::optional<double> start;  // --start: the frame the first sample plays at
};

// What a USD layer or a glTF asset says of itself beside its points: what
// was read of it, its up axis and its unit, in words and as JSON members.
struct ExchangeFacts {
  // `json` begins with a comma, as it is appended to an object that already has members; it stays
  // empty for other layouts.
  std::string reads, upAxis, units, json;
};

// For a layout that is neither glTF nor USD every string stays empty, and InfoOfFile takes an
// empty `reads` as the sign to leave out the three text lines.
ExchangeFacts ExchangeFactsOf(const SampleSource& source) {
  ExchangeFacts facts;
  const bool gltf = IsGltf(source.layout);
  if (!gltf && !IsUsd(source.layout)) return facts;
  facts.reads = source.readWords;
  const std::optional<char> up = source.statedUpAxis;
  const std::optional<double> metres = source.statedMetresPerUnit;
  if (gltf) {
    facts.upAxis = "Y (glTF's; the boxes below are a Z-up cache's, as pcache reads it)";
  } else if (up) {
    facts.upAxis = std::string(1, *up) + " (the layer's upAxis)";
  } else {
    facts.upAxis = "none authored (readers take Y)";
  }
  if (gltf) {
    facts.units = "metersPerUnit 1 (glTF is in metres)";
  } else if (metres) {
    facts.units = "metersPerUnit " + FormatNumber(*metres);
  } else {
    facts.units = "no metersPerUnit authored (readers take 0.01, centimetres)";
  }
  // JSON gives the stated values alone, with null where there is none; the default that readers
  // take is named only in the text.
  facts.json = ",\"reads\":" + JsonString(facts.reads) +
               ",\"upAxis\":" + (up ? JsonString(std::string(1, *up)) : std::string("null")) +
               ",\"metersPerUnit\":" + (metres ? JsonNumber(*metres) : std::string("null"));
  return facts;
}

// `first` matters only to the text form, where it holds back the blank line between blocks.
void InfoOfFile(const std::string& path, const SourceOptions& options, bool json, bool first,
                const std::optional<AtFrame>& at) {
  std::unique_ptr<SampleSource> opened = OpenSource(path, options);
  SampleSource& source = *opened;
  // Null when the input is not a cache, so the file size, the implied size and the PTS rate field
  // are each guarded by it.
  const CacheSource* cache = source.Cache();
  const SampleFrames& timing = source.timing;

  // Guards the frame and box lookups below, which would otherwise ask for sample 0 or -1 of an
  // empty file.
  const bool hasSamples = source.samples > 0;
  const std::optional<BoundingBox> firstBox = hasSamples ? SampleBounds(source, 0) : std::nullopt;
  // This is the last declared sample, not the last whole one, so a file cut short shows no last
  // box and the text says why.
  const std::optional<BoundingBox> lastBox =
      hasSamples ? SampleBounds(source, source.samples - 1) : std::nullopt;
  // These frames follow the file's own timing. The --start option moves only the box at --frame.
  const double firstFrame = hasSamples ? timing.FrameOf(0) : 0;
  const double lastFrame = hasSamples ? timing.FrameOf(source.samples - 1) : 0;
  std::string where;
  const std::optional<BoundingBox> frameBox =
      at && hasSamples ? BoundsAtFrame(source, at->frame, at->mode, at->start, where)
                       : std::nullopt;
  if (at && !hasSamples)
    FailInput(path, "holds no samples to play at frame " + FormatNumber(at->frame));
  // Seconds at --fps, or at the rate the file's times were placed at or it
  // states.
  const double rate = options.framesPerSecondGiven ? options.framesPerSecond
                      : source.framesPerSecond > 0 ? source.framesPerSecond
                                                   : source.statedFramesPerSecond;

  const ExchangeFacts exchange = ExchangeFactsOf(source);
  if (json) {
    // The strings behind the c_str() pointers are temporaries that live until this printf call
    // ends, so none of the pointers may be stored in a variable ahead of it.
    std::printf(
        "{\"file\":%s,\"layout\":%s,\"version\":%s,\"numPoints\":%d,\"numSamples\":%d,"
        "\"startFrame\":%s,\"sampleRate\":%s,\"firstFrame\":%s,\"lastFrame\":%s,"
        "\"framesPerSecond\":%s,\"firstTime\":%s,\"lastTime\":%s,\"fileSize\":%s,"
        "\"expectedSize\":%s,\"bboxFirst\":%s,\"bboxLast\":%s%s%s}\n",
        JsonString(path).c_str(), JsonString(LayoutName(source.layout)).c_str(),
        JsonOrNull(source.version.has_value(), std::to_string(source.version.value_or(0))).c_str(),
        source.points, source.samples, JsonNumber(timing.start).c_str(),
        JsonNumber(timing.step).c_str(), JsonOrNull(hasSamples, JsonNumber(firstFrame)).c_str(),
        JsonOrNull(hasSamples, JsonNumber(lastFrame)).c_str(),
        JsonOrNull(source.framesPerSecond > 0, JsonNumber(source.framesPerSecond)).c_str(),
        JsonOrNull(hasSamples && rate > 0, JsonNumber(firstFrame / rate)).c_str(),
        JsonOrNull(hasSamples && rate > 0, JsonNumber(lastFrame / rate)).c_str(),
        JsonOrNull(cache != nullptr, cache ? std::to_string(cache->fileSize) : "").c_str(),
        JsonOrNull(cache && cache->expectedSize,
                   cache && cache->expectedSize ? std::to_string(*cache->expectedSize) : "")
            .c_str(),
        JsonBox(firstBox).c_str(), JsonBox(lastBox).c_str(), exchange.json.c_str(),
        at ? (",\"frame\":" + JsonNumber(at->frame) + ",\"bboxAtFrame\":" + JsonBox(frameBox))
                 .c_str()
           : "");
    return;
  }

  const bool pts = source.layout == Layout::kPts;
  std::string step = FormatNumber(timing.step) + " frame(s) from one sample to the next";
  // Uneven times have no single step, so the average is shown with the reason. This replaces the
  // whole string, so the rate field must be appended after it.
  if (!timing.even) step = FormatNumber(timing.step) + " frame(s) on average: " + timing.irregular;
  if (pts && cache) step += " (rate field " + std::to_string(cache->storedPtsRate) + ")";
  if (!first) std::printf("\n");
  std::printf("file          %s\n", path.c_str());
  if (source.version) {
    std::printf("layout        %s, version %d\n", LayoutName(source.layout), *source.version);
  } else {
    std::printf("layout        %s\n", LayoutName(source.layout));
  }
  std::printf("points        %d\n", source.points);
  std::printf("samples       %d\n", source.samples);
  std::printf("start frame   %s%s\n", FormatNumber(timing.start).c_str(),
              pts ? " (a PTS file stores none)" : "");
  std::printf("sample step   %s\n", step.c_str());
  std::printf("frame range   %s\n",
              hasSamples ? (FormatNumber(firstFrame) + " to " + FormatNumber(lastFrame)).c_str()
                         : "(no samples)");
  // Printed only when the source has a rate for its times. The reason is picked in order: a rate
  // worked out from the spacing comes first, then the default, which applies when neither --fps
  // nor the file gives a rate and the source says why; otherwise the times are just called
  // seconds.
  if (source.framesPerSecond > 0) {
    // Whence the rate its times were read at.
    std::string whence = "its times are seconds";
    if (source.rateFromTimes) {
      whence = "the spacing of its times in seconds gives it";
    } else if (!options.framesPerSecondGiven && source.statedFramesPerSecond <= 0 &&
               !source.noRateReason.empty()) {
      whence = "pcache's default, as " + source.noRateReason;
    }
    std::printf("frame rate    %s frames per second (%s; --fps gives another)\n",
                RateWords(source.framesPerSecond).c_str(), whence.c_str());
  }
  // A rate of 0 means none is known, and the division is skipped. Frames 24 to 72 at 24 per second
  // print as 1 to 3 s.
  if (hasSamples && rate > 0) {
    std::printf("time range    %s to %s s at %s frames per second%s\n",
                FormatNumber(firstFrame / rate).c_str(), FormatNumber(lastFrame / rate).c_str(),
                FormatNumber(rate).c_str(),
                options.framesPerSecondGiven ? "" : " (--fps gives another)");
  }
  if (cache) {
    // The implied size is optional, and is absent when the counts in the header cannot describe a
    // file.
    const std::string implied = cache->expectedSize
                                    ? std::to_string(*cache->expectedSize) + " bytes"
                                    : "no size (the counts cannot describe a file)";
    std::printf("file size     %lld bytes, the header implies %s\n",
                static_cast<long long>(cache->fileSize), implied.c_str());
  }
  if (!exchange.reads.empty()) {
    std::printf("reads         %s\n", exchange.reads.c_str());
    std::printf("up axis       %s\n", exchange.upAxis.c_str());
    std::printf("units         %s\n", exchange.units.c_str());
  }
  std::printf("bbox first    %s\n", TextBox(firstBox, source, 0).c_str());
  std::printf("bbox last     %s\n",
              TextBox(lastBox, source, std::int64_t(source.samples) - 1).c_str());
  // A request on a file without samples has already failed above, so `where` is filled in by now.
  // TextBox gets sample 0 only to pass its test for whole samples; the box may come from others.
  if (at) {
    std::printf("bbox frame %s %s (%s)\n", FormatNumber(at->frame).c_str(),
                frameBox ? TextBox(frameBox, source, 0).c_str() : "(no finite position)",
                where.c_str());
  }
}

}  // namespace

// One result per file: a block of lines (a blank line between blocks) or one
// JSON object per line; a file that cannot be read is named on stderr and
// the others still follow.
int RunInfo(const std::vector<std::string>& words) {
  const Arguments args(words, kInfoCommand.line);
  if (args.Positional().empty()) FailMissing("missing FILE");
  SourceOptions options = ParseSourceOptions(args);
  options.asOperator = true;
  std::optional<AtFrame> at;
  if (const auto frame = args.Value("--frame")) {
    // The mode starts as linear and the start as unset, and each changes only if its option is
    // given.
    at = AtFrame{ParseNumber(*frame, "--frame"), kInterpolateLinear, std::nullopt};
    if (!std::isfinite(at->frame))
      FailUsage("--frame must be a finite number, not \"" + *frame + "\"");
    if (const auto mode = args.Value("--mode")) at->mode = ParseMode(*mode);
    at->start = ParseStartFrame(args);
  } else if (args.Has("--mode")) {
    // Without --frame neither --mode nor --start would change the output, so they are refused
    // before any file is opened.
    FailUsage("--mode gives the curve of the box at --frame F: it needs --frame");
  } else if (args.Has("--start")) {
    FailUsage("--start places the frames of --frame F: it needs --frame");
  }
  // --fps gives every file's range in seconds.
  RefuseUnusedFileOptions(options, args.Positional(), true);
  // Keeps the highest exit code met, so a later file that reads well does not hide an earlier
  // failure.
  int worst = kExitOk;
  bool first = true;
  for (const std::string& path : args.Positional()) {
    try {
      InfoOfFile(path, options, args.Has("--json"), first, at);
      // Cleared only after a report is finished: if the first file fails, the second still prints
      // without a leading blank line.
      first = false;
    } catch (const ToolError& error) {
      // Standard output may be buffered, so it is flushed first to keep the message after the
      // reports that precede it when both streams go to one place.
      std::fflush(stdout);
      std::fprintf(stderr, "pcache: %s: %s\n", path.c_str(), error.message.c_str());
      worst = std::max(worst, error.exitCode);
    }
  }
  return worst;
}

}  // namespace pcache
