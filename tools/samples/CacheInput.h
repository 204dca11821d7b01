#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FileKind.h"
#include "PointCacheCore.h"

namespace pcache {

class Progress;

// What a cache's header says, with the arithmetic every command needs; the
// sizes and codes behind it are the core's.
struct CacheFacts {
  int layout = pcformat::kPts;
  bool pc2 = false;
  std::int64_t headerSize = 0;
  int version = 0;
  int numPoints = 0;
  int numSamples = 0;
  float startFrame = 0.0f;
  float sampleRate = 0.0f;
  int storedPtsRate = 0;  // the PTS rate field as stored
  std::int64_t fileSize = 0;
  // The size the header implies; none when a count is negative or the
  // product is beyond any file.
  std::optional<std::int64_t> expectedSize;

  const char* LayoutName() const { return pcformat::LayoutName(layout); }
  std::int64_t SampleBytes() const { return pcformat::kPositionSize * numPoints; }
  // True when every byte of sample s lies inside the file.
  bool SampleInFile(std::int64_t sample) const { return PointsInFile(sample, numPoints); }
  // True when points 0 to endPoint - 1 of sample s lie inside the file.
  bool PointsInFile(std::int64_t sample, std::int64_t endPoint) const;
  // Frames of the first and last sample, as the operator places them.
  double FirstFrame() const { return startFrame; }
  double LastFrame() const { return startFrame + (double(numSamples) - 1) * sampleRate; }
  // Whether the operator can map frames onto samples with this step.
  bool PlayableRate() const;
};

// An input cache, opened once through the core ("stream").
struct OpenedCache {
  std::unique_ptr<PointCacheCore> core;
  CacheFacts facts;
  // Why it could not be opened (kNone when it was); the core's words for it
  // in reasonText.
  OpenReason reason = OpenReason::kNone;
  std::string reasonText;

  bool IsOpen() const { return reason == OpenReason::kNone || Partial(); }
  // Opened, though the file holds less than its header says.
  bool Partial() const {
    return reason == OpenReason::kImpossibleCounts || reason == OpenReason::kBodyCutShort;
  }
};

OpenedCache OpenInput(const std::string& path);

// What the bytes of `path` say it is. A file that cannot be read, or is no
// regular file, passes as a PC2 file, for the core to say what is wrong.
Recognition RecogniseInput(const std::string& path);
// Fails with "pcache: PATH: not a point cache: ..." and exit 2 unless the
// bytes of `path` are those of a PC2 or PTS file (cut short or not).
void RequirePointCache(const std::string& path);

// RequirePointCache, then OpenInput, failing with "pcache: PATH: the core's
// reason" and exit 2.
OpenedCache OpenCacheOrFail(const std::string& path);

// Fails with exit 2 when the file does not hold what its header says (cut
// short, bytes after the body, a PTS trailer missing or wrong): copying it
// would fill the gaps with zeros or carry a broken trailer along.
void RequireWholeCache(const std::string& path, OpenedCache& cache);

// Reads x, y, z of one point of one sample.
void ReadPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point, float xyz[3]);

// The entries of a PTS trailer, each of which should hold the point count.
struct TrailerScan {
  std::int64_t mismatches = 0;
  std::int64_t firstMismatch = -1;  // index of the first entry that differs
  std::int32_t firstMismatchValue = 0;
  bool readFailed = false;  // the file does not hold the whole trailer
};
TrailerScan ScanPtsTrailer(PointCacheCore& core, const CacheFacts& facts, Progress* progress);

}  // namespace pcache
