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

namespace pcache {

extern const Command kInfoCommand = {
    {"info", "FILE...", "what each input holds: layout, counts, frames, sizes, bounding boxes", "",
     WithSourceOptions({
         {"--json", "", "", "one JSON document instead of text"},
     })},
    RunInfo};

namespace {

struct BoundingBox {
  double min[3];
  double max[3];
};

// Bounds of the finite positions of one sample; none when the sample is not
// wholly in the file or holds no finite position.
std::optional<BoundingBox> SampleBounds(SampleSource& source, int sample) {
  if (source.points <= 0 || sample < 0 || sample >= source.WholeSamples()) return std::nullopt;
  BoundingBox box;
  for (int c = 0; c < 3; ++c) {
    box.min[c] = std::numeric_limits<double>::infinity();
    box.max[c] = -std::numeric_limits<double>::infinity();
  }
  bool any = false;
  std::vector<float> xyz(std::size_t(source.points) * 3);
  source.Read(sample, xyz.data());
  for (std::size_t at = 0; at < xyz.size(); at += 3) {
    if (!std::isfinite(xyz[at]) || !std::isfinite(xyz[at + 1]) || !std::isfinite(xyz[at + 2])) {
      continue;
    }
    any = true;
    for (std::size_t c = 0; c < 3; ++c) {
      box.min[c] = std::min(box.min[c], double(xyz[at + c]));
      box.max[c] = std::max(box.max[c], double(xyz[at + c]));
    }
  }
  if (!any) return std::nullopt;
  return box;
}

std::string JsonBox(const std::optional<BoundingBox>& box) {
  if (!box) return "null";
  auto triple = [](const double* v) {
    return "[" + JsonNumber(v[0]) + "," + JsonNumber(v[1]) + "," + JsonNumber(v[2]) + "]";
  };
  return "{\"min\":" + triple(box->min) + ",\"max\":" + triple(box->max) + "}";
}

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

std::string JsonOrNull(bool known, const std::string& value) {
  return known ? value : "null";
}

void InfoOfFile(const std::string& path, const SourceOptions& options, bool json, bool first) {
  std::unique_ptr<SampleSource> opened = OpenSource(path, options);
  SampleSource& source = *opened;
  const CacheSource* cache = source.Cache();
  const SampleFrames& timing = source.timing;

  const bool hasSamples = source.samples > 0;
  const std::optional<BoundingBox> firstBox = hasSamples ? SampleBounds(source, 0) : std::nullopt;
  const std::optional<BoundingBox> lastBox =
      hasSamples ? SampleBounds(source, source.samples - 1) : std::nullopt;
  const double firstFrame = hasSamples ? timing.FrameOf(0) : 0;
  const double lastFrame = hasSamples ? timing.FrameOf(source.samples - 1) : 0;

  if (json) {
    std::printf(
        "{\"file\":%s,\"layout\":%s,\"version\":%s,\"numPoints\":%d,\"numSamples\":%d,"
        "\"startFrame\":%s,\"sampleRate\":%s,\"firstFrame\":%s,\"lastFrame\":%s,"
        "\"framesPerSecond\":%s,\"fileSize\":%s,\"expectedSize\":%s,\"bboxFirst\":%s,"
        "\"bboxLast\":%s}\n",
        JsonString(path).c_str(), JsonString(LayoutName(source.layout)).c_str(),
        JsonOrNull(source.version.has_value(), std::to_string(source.version.value_or(0))).c_str(),
        source.points, source.samples, JsonNumber(timing.start).c_str(),
        JsonNumber(timing.step).c_str(), JsonOrNull(hasSamples, JsonNumber(firstFrame)).c_str(),
        JsonOrNull(hasSamples, JsonNumber(lastFrame)).c_str(),
        JsonOrNull(source.framesPerSecond > 0, JsonNumber(source.framesPerSecond)).c_str(),
        JsonOrNull(cache != nullptr, cache ? std::to_string(cache->fileSize) : "").c_str(),
        JsonOrNull(cache && cache->expectedSize,
                   cache && cache->expectedSize ? std::to_string(*cache->expectedSize) : "")
            .c_str(),
        JsonBox(firstBox).c_str(), JsonBox(lastBox).c_str());
    return;
  }

  const bool pts = source.layout == Layout::kPts;
  std::string step = FormatNumber(timing.step) + " frame(s) from one sample to the next";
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
  if (source.framesPerSecond > 0) {
    std::printf("frame rate    %s frames per second (its times are seconds; --fps gives another)\n",
                FormatNumber(source.framesPerSecond).c_str());
  }
  if (cache) {
    const std::string implied = cache->expectedSize
                                    ? std::to_string(*cache->expectedSize) + " bytes"
                                    : "no size (the counts cannot describe a file)";
    std::printf("file size     %lld bytes, the header implies %s\n",
                static_cast<long long>(cache->fileSize), implied.c_str());
  }
  std::printf("bbox first    %s\n", TextBox(firstBox, source, 0).c_str());
  std::printf("bbox last     %s\n",
              TextBox(lastBox, source, std::int64_t(source.samples) - 1).c_str());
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
  int worst = kExitOk;
  bool first = true;
  for (const std::string& path : args.Positional()) {
    try {
      InfoOfFile(path, options, args.Has("--json"), first);
      first = false;
    } catch (const ToolError& error) {
      std::fflush(stdout);
      std::fprintf(stderr, "pcache: %s: %s\n", path.c_str(), error.message.c_str());
      worst = std::max(worst, error.exitCode);
    }
  }
  return worst;
}

}  // namespace pcache
