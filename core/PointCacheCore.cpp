#include "PointCacheCore.h"

// Lifecycle, Close and the header queries; reading and writing live in
// PointCacheReader.cpp and PointCacheWriter.cpp.

PointCacheCore::PointCacheCore() = default;

// A writer that was never closed leaves the target as it was.
PointCacheCore::~PointCacheCore() {
  DiscardWrite();
}

int PointCacheCore::Close() {
  if (IsWritingCache()) {
    FinishWriter();
    return 1;
  }
  // A writer that failed has nothing left to finish; drop its temporary file.
  DiscardWrite();
  if (inStream.IsOpen()) {
    ReleaseReader();
    return 1;
  }
  return 0;
}

int PointCacheCore::GetVersion(int& version) const {
  version = header ? header->version : 0;
  return 1;
}

int PointCacheCore::GetNumPoints(int& numPoints) const {
  numPoints = header ? header->numPoints : 0;
  return 1;
}

int PointCacheCore::GetStartTime(double& startFrame) const {
  if (!header) return 0;
  startFrame = header->startFrame;
  return 1;
}

int PointCacheCore::GetSampleRate(double& sampleRate) const {
  if (!header) return 0;
  sampleRate = header->sampleRate;
  return 1;
}

int PointCacheCore::GetNumSamples(int& numSamples) const {
  if (!header) return 0;
  numSamples = header->numSamples;
  return 1;
}

int PointCacheCore::GetWholeSamples() const {
  if (!header || header->numPoints <= 0) return 0;
  const std::int64_t whole = dataSize / (pcformat::kPositionSize * header->numPoints);
  return static_cast<int>(whole < header->numSamples ? whole : header->numSamples);
}
