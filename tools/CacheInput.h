#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "PointCacheCore.h"

namespace pcache {

// What a cache's header says, with the byte arithmetic every command needs.
struct CacheFacts {
  bool pc2 = false;
  int headerSize = 0;
  int version = 0;
  int numPoints = 0;
  int numSamples = 0;
  float startFrame = 0.0f;
  float sampleRate = 0.0f;
  std::int64_t fileSize = 0;
  // The size the header implies; none when a count is negative or the
  // product is beyond any file.
  std::optional<std::int64_t> expectedSize;

  const char* LayoutName() const { return pc2 ? "PC2" : "PTS"; }
  std::int64_t SampleBytes() const { return std::int64_t(numPoints) * 12; }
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

// Body (and PTS trailer) bytes implied by the counts, checked for overflow.
std::optional<std::int64_t> ExpectedFileSize(bool pc2, int numPoints, int numSamples);

// An input cache opened for streaming through PointCacheCore.
struct OpenedCache {
  std::unique_ptr<PointCacheCore> core;
  CacheFacts facts;
};

// Why a file cannot be opened as a cache, or nothing when it can.
struct OpenProblem {
  bool tooShort = false;  // readable, but smaller than its header
  std::string message;
};

// Opens `path` for reading. A file that is missing, not a regular file or not
// readable, or one too short to hold its header, gives an OpenProblem.
std::optional<OpenProblem> TryOpenCache(const std::string& path, OpenedCache& opened);

// TryOpenCache, failing with "pcache: PATH: what is wrong" and exit 2.
OpenedCache OpenCacheOrFail(const std::string& path);

// Places the reader on x of one point of one sample, without reading the
// points before it; later reads run on through the body in file order.
void AddressPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point);

// Reads x, y, z of one point of one sample.
void ReadPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point, float xyz[3]);

}  // namespace pcache
