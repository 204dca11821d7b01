/*
 * Opens a point cache through PointCacheCore and checks what its header says against the file.
 * OpenCacheOrFail has the file recognised by its content, then OpenInput opens it and copies the
 * header into CacheFacts, which the later steps use beside the core. RequireWholeCache needs a
 * cache already open, and compares its size and PTS trailer with those facts.
 */
#include "CacheInput.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Cli.h"
#include "Progress.h"

namespace pcache {

bool CacheFacts::PointsInFile(std::int64_t sample, std::int64_t endPoint) const {
  if (sample < 0 || sample >= numSamples || endPoint < 0 || endPoint > numPoints) return false;
  // Counted in positions, not bytes: both counts can be near 2^31, and
  // their product in bytes would overflow.
  const std::int64_t positions = sample * numPoints + endPoint;
  // The division drops a position that is only partly there. With 10 points, sample 2 up to
  // endPoint 4 needs 2 * 10 + 4 = 24 whole positions after the header.
  return positions <= (fileSize - headerSize) / pcformat::kPositionSize;
}

bool CacheFacts::PlayableRate() const {
  return std::isfinite(sampleRate) && sampleRate > 0.0f;
}

OpenedCache OpenInput(const std::string& path) {
  OpenedCache opened;
  opened.core = std::make_unique<PointCacheCore>();
  PointCacheCore& core = *opened.core;
  const int result = core.OpenCache(path.c_str(), pcformat::kLoadStream);
  // Taken before the early return, so a failed open still carries its reason while facts keep
  // their defaults.
  opened.reason = core.GetOpenReason();
  opened.reasonText = core.GetOpenReasonText();
  if (result != 1) return opened;

  const PointCacheHeader& header = *core.GetHeader();
  CacheFacts& facts = opened.facts;
  facts.layout = core.GetPCType();
  facts.pc2 = facts.layout == pcformat::kPc2;
  facts.headerSize = core.GetHeaderSize();
  facts.version = header.version;
  facts.numPoints = header.numPoints;
  facts.numSamples = header.numSamples;
  facts.startFrame = header.startFrame;
  facts.sampleRate = header.sampleRate;
  facts.storedPtsRate = core.GetStoredPtsRate();
  facts.fileSize = core.GetFileSize();
  std::int64_t expected = 0;
  // expectedSize stays empty when the counts give no usable size, and RequireWholeCache treats
  // that as a mismatch.
  if (pcformat::ExpectedFileSize(facts.layout, facts.numPoints, facts.numSamples, expected)) {
    facts.expectedSize = expected;
  }
  return opened;
}

// An unreadable file comes back as kPc2. The flag is dropped here, so RequirePointCache lets such
// a file through and OpenInput supplies the actual reason.
Recognition RecogniseInput(const std::string& path) {
  bool readable = false;
  return RecogniseFile(path, readable);
}

void RequirePointCache(const std::string& path) {
  const Recognition recognised = RecogniseInput(path);
  if (recognised.kind == FileKind::kPc2 || recognised.kind == FileKind::kPts) return;
  FailInput(path, "not a point cache: " + recognised.why);
}

OpenedCache OpenCacheOrFail(const std::string& path) {
  RequirePointCache(path);
  OpenedCache opened = OpenInput(path);
  if (!opened.IsOpen()) FailInput(path, opened.reasonText);
  return opened;
}

void RequireWholeCache(const std::string& path, OpenedCache& cache) {
  const CacheFacts& facts = cache.facts;
  if (!facts.expectedSize || *facts.expectedSize != facts.fileSize) {
    FailInput(path, "file size " + std::to_string(facts.fileSize) +
                        " does not match its header (pcache check tells why)");
  }
  if (!facts.pc2 && facts.numSamples > 0) {
    const TrailerScan scan = ScanPtsTrailer(*cache.core, facts, nullptr);
    if (scan.readFailed || scan.mismatches != 0) {
      FailInput(path, "PTS trailer does not match its point count (pcache check tells why)");
    }
  }
}

void ReadPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point, float xyz[3]) {
  // One AddressPoint is enough, since each ReadFloat moves on to the next coordinate. The range is
  // not checked here; PointsInFile is the test for it.
  core.AddressPoint(sample, facts.numPoints, point);
  for (int c = 0; c < 3; ++c) core.ReadFloat(xyz[c]);
}

TrailerScan ScanPtsTrailer(PointCacheCore& core, const CacheFacts& facts, Progress* progress) {
  TrailerScan scan;
  constexpr int kBlockEntries = 16384;
  std::vector<int> block(kBlockEntries);
  const std::int64_t entries = std::max(facts.numSamples, 0);
  for (std::int64_t done = 0; done < entries;) {
    const int count = static_cast<int>(std::min<std::int64_t>(kBlockEntries, entries - done));
    if (core.ReadTrailer(done, block.data(), count) != count) {
      scan.readFailed = true;
      return scan;
    }
    for (int i = 0; i < count; ++i) {
      // The post-increment counts each mismatch but lets only the first set the index and value.
      // In the second block, where done is 16384, i = 5 gives entry 16389.
      if (block[i] != facts.numPoints && scan.mismatches++ == 0) {
        scan.firstMismatch = done + i;
        scan.firstMismatchValue = block[i];
      }
    }
    done += count;
    if (progress) progress->Advance(count * pcformat::kValueSize);
  }
  return scan;
}

}  // namespace pcache
