// pcache info FILE... [--json]: what each cache holds, as text or one JSON
// object per file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CacheInput.h"
#include "Cli.h"
#include "Commands.h"
#include "Json.h"

namespace pcache {

namespace {

struct BoundingBox {
  double min[3];
  double max[3];
};

// Bounds of the finite positions of one sample; none when the sample is not
// wholly in the file or holds no finite position.
std::optional<BoundingBox> SampleBounds(OpenedCache& cache, int sample) {
  const CacheFacts& facts = cache.facts;
  if (facts.numPoints <= 0 || !facts.SampleInFile(sample)) return std::nullopt;
  BoundingBox box;
  for (int c = 0; c < 3; ++c) {
    box.min[c] = std::numeric_limits<double>::infinity();
    box.max[c] = -std::numeric_limits<double>::infinity();
  }
  bool any = false;
  cache.core->AddressData(sample, facts.numPoints);
  for (int p = 0; p < facts.numPoints; ++p) {
    float xyz[3];
    for (float& value : xyz) cache.core->ReadFloat(value);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) continue;
    any = true;
    for (int c = 0; c < 3; ++c) {
      box.min[c] = std::min(box.min[c], double(xyz[c]));
      box.max[c] = std::max(box.max[c], double(xyz[c]));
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

std::string TextBox(const std::optional<BoundingBox>& box, const CacheFacts& facts,
                    std::int64_t sample) {
  if (facts.numSamples <= 0) return "(no samples)";
  if (!facts.SampleInFile(sample))
    return "(sample " + std::to_string(sample) + " is not in the file)";
  if (!box) return "(no finite position)";
  auto triple = [](const double* v) {
    return "(" + FormatNumber(v[0]) + ", " + FormatNumber(v[1]) + ", " + FormatNumber(v[2]) + ")";
  };
  return "min " + triple(box->min) + "  max " + triple(box->max);
}

}  // namespace

namespace {

void InfoOfFile(const std::string& path, bool json, bool first) {
  OpenedCache cache = OpenCacheOrFail(path);
  const CacheFacts& facts = cache.facts;

  const bool hasSamples = facts.numSamples > 0;
  const std::optional<BoundingBox> firstBox = hasSamples ? SampleBounds(cache, 0) : std::nullopt;
  const std::optional<BoundingBox> lastBox =
      hasSamples ? SampleBounds(cache, facts.numSamples - 1) : std::nullopt;

  if (json) {
    const std::string none = "null";
    std::printf(
        "{\"file\":%s,\"layout\":%s,\"version\":%d,\"numPoints\":%d,\"numSamples\":%d,"
        "\"startFrame\":%s,"
        "\"sampleRate\":%s,\"firstFrame\":%s,\"lastFrame\":%s,\"fileSize\":%lld,"
        "\"expectedSize\":%s,\"bboxFirst\":%s,\"bboxLast\":%s}\n",
        JsonString(path).c_str(), JsonString(facts.LayoutName()).c_str(), facts.version,
        facts.numPoints, facts.numSamples, JsonNumber(facts.startFrame).c_str(),
        JsonNumber(facts.sampleRate).c_str(),
        hasSamples ? JsonNumber(facts.FirstFrame()).c_str() : none.c_str(),
        hasSamples ? JsonNumber(facts.LastFrame()).c_str() : none.c_str(),
        static_cast<long long>(facts.fileSize),
        facts.expectedSize ? std::to_string(*facts.expectedSize).c_str() : none.c_str(),
        JsonBox(firstBox).c_str(), JsonBox(lastBox).c_str());
    return;
  }

  std::string step = FormatNumber(facts.sampleRate) + " frame(s) from one sample to the next";
  if (!facts.pc2) step += " (rate field " + std::to_string(facts.storedPtsRate) + ")";
  const std::string range =
      hasSamples ? FormatNumber(facts.FirstFrame()) + " to " + FormatNumber(facts.LastFrame())
                 : "(no samples)";
  const std::string implied = facts.expectedSize ? std::to_string(*facts.expectedSize) + " bytes"
                                                 : "no size (the counts cannot describe a file)";
  if (!first) std::printf("\n");
  std::printf("file          %s\n", path.c_str());
  std::printf("layout        %s, version %d\n", facts.LayoutName(), facts.version);
  std::printf("points        %d\n", facts.numPoints);
  std::printf("samples       %d\n", facts.numSamples);
  std::printf("start frame   %s%s\n", FormatNumber(facts.startFrame).c_str(),
              facts.pc2 ? "" : " (a PTS file stores none)");
  std::printf("sample step   %s\n", step.c_str());
  std::printf("frame range   %s\n", range.c_str());
  std::printf("file size     %lld bytes, the header implies %s\n",
              static_cast<long long>(facts.fileSize), implied.c_str());
  std::printf("bbox first    %s\n", TextBox(firstBox, facts, 0).c_str());
  std::printf("bbox last     %s\n",
              TextBox(lastBox, facts, std::int64_t(facts.numSamples) - 1).c_str());
}

}  // namespace

// One result per file: a block of lines (a blank line between blocks) or one
// JSON object per line; a file that cannot be read is named on stderr and
// the others still follow.
int RunInfo(const std::vector<std::string>& words) {
  const Arguments args(words, {"--json"}, {});
  if (args.Positional().empty()) FailUsage("missing FILE");
  int worst = kExitOk;
  bool first = true;
  for (const std::string& path : args.Positional()) {
    try {
      InfoOfFile(path, args.Has("--json"), first);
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
