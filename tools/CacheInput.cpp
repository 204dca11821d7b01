#include "CacheInput.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Cli.h"
#include "RawBytes.h"

namespace pcache {

namespace fs = std::filesystem;

bool CacheFacts::PointsInFile(std::int64_t sample, std::int64_t endPoint) const {
  if (sample < 0 || sample >= numSamples || endPoint < 0 || endPoint > numPoints) return false;
  // Counted in positions, not bytes: both counts can be near 2^31, and
  // their product in bytes would overflow.
  const std::int64_t positions = sample * numPoints + endPoint;
  return positions <= (fileSize - headerSize) / 12;
}

bool CacheFacts::PlayableRate() const {
  return std::isfinite(sampleRate) && sampleRate > 0.0f;
}

std::optional<std::int64_t> ExpectedFileSize(bool pc2, int numPoints, int numSamples) {
  if (numPoints < 0 || numSamples < 0) return std::nullopt;
  // Both counts are below 2^31, so their product fits; times 12 may not.
  const std::int64_t values = std::int64_t(numPoints) * numSamples;
  if (values > (INT64_MAX / 16)) return std::nullopt;
  if (pc2) return kPc2HeaderSize + values * 12;
  return kPtsHeaderSize + values * 12 + std::int64_t(numSamples) * 4;
}

std::optional<OpenProblem> TryOpenCache(const std::string& path, OpenedCache& opened) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    return OpenProblem{false, error && error != std::errc::no_such_file_or_directory
                                  ? "cannot open: " + error.message()
                                  : "no such file"};
  }
  if (fs::is_directory(status)) return OpenProblem{false, "is a directory"};
  // A FIFO or a device could block or never end; caches are plain files.
  if (!fs::is_regular_file(status)) return OpenProblem{false, "not a regular file"};

  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return OpenProblem{false, std::string("cannot open: ") + std::strerror(errno)};
  }

  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return OpenProblem{false, "cannot read the file size: " + error.message()};
  const bool pc2 = HasPc2Magic(path);
  const int headerSize = pc2 ? kPc2HeaderSize : kPtsHeaderSize;
  if (size < static_cast<std::uintmax_t>(headerSize)) {
    return OpenProblem{true, "too short for a header: " + std::to_string(size) + " bytes, a " +
                                 (pc2 ? "PC2" : "PTS") + " header takes " +
                                 std::to_string(headerSize)};
  }

  if (path.size() >= PointCacheCore::kFileNameSize) {
    return OpenProblem{
        false, "path longer than " + std::to_string(PointCacheCore::kFileNameSize - 1) + " bytes"};
  }
  opened.core = std::make_unique<PointCacheCore>();
  if (opened.core->OpenCache(path.c_str(), 0) != 1 || !opened.core->GetHeader()) {
    return OpenProblem{false, "cannot open as a cache"};
  }
  const PointCacheHeader& header = *opened.core->GetHeader();
  CacheFacts& facts = opened.facts;
  facts.pc2 = opened.core->GetPCType() == 1;
  facts.headerSize = facts.pc2 ? kPc2HeaderSize : kPtsHeaderSize;
  facts.version = header.version;
  facts.numPoints = header.numPoints;
  facts.numSamples = header.numSamples;
  facts.startFrame = header.startFrame;
  facts.sampleRate = header.sampleRate;
  facts.fileSize = opened.core->GetFileSize();
  facts.expectedSize = ExpectedFileSize(facts.pc2, facts.numPoints, facts.numSamples);
  return std::nullopt;
}

OpenedCache OpenCacheOrFail(const std::string& path) {
  OpenedCache opened;
  if (auto problem = TryOpenCache(path, opened)) FailInput(path, problem->message);
  return opened;
}

void AddressPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point) {
  // The core addresses whole samples; a one-point "sample" at index
  // sample * numPoints + point lands on that point. Past the int range,
  // skip the points before it instead.
  const std::int64_t index = std::int64_t(sample) * facts.numPoints + point;
  if (index <= INT_MAX) {
    core.AddressData(static_cast<int>(index), 1);
    return;
  }
  core.AddressData(sample, facts.numPoints);
  float skipped;
  for (std::int64_t i = 0; i < std::int64_t(point) * 3; ++i) core.ReadFloat(skipped);
}

void ReadPoint(PointCacheCore& core, const CacheFacts& facts, int sample, int point, float xyz[3]) {
  AddressPoint(core, facts, sample, point);
  for (int c = 0; c < 3; ++c) core.ReadFloat(xyz[c]);
}

}  // namespace pcache
