#pragma once

// A PC2, PTS or MDD file as a sample source: opened once, by PointCacheCore,
// whose recogniser told what it is, and read as the operator reads it. What
// its header and bytes say (sizes, what is missing, the PTS trailer) is the
// core's, beside the samples.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "PointCacheCore.h"
#include "SampleSource.h"

namespace pcache {

class Progress;

// The entries of a PTS trailer, each of which should hold the point count.
struct TrailerScan {
  std::int64_t mismatches = 0;
  std::int64_t firstMismatch = -1;  // index of the first entry that differs
  std::int32_t firstMismatchValue = 0;
  std::int64_t held = 0;    // entries the file holds (all but in a file cut short)
  bool readFailed = false;  // the file does not hold the whole trailer
};

class CacheSource : public SampleSource {
 public:
  // `core` holds the file open ("stream"); what it holds is described here.
  CacheSource(std::unique_ptr<PointCacheCore> core, const std::string& path);

  PointCacheCore& Core() { return *core_; }
  // What the core's recogniser told of the file (FileRecognition.h).
  const pcformat::Recognition& Recognition() const { return core_->GetRecognition(); }

  std::int64_t fileSize = 0;
  // Where sample 0 begins.
  std::int64_t headerSize = 0;
  // The size its counts imply; none when no file could hold them.
  std::optional<std::int64_t> expectedSize;
  // The PTS rate field as stored (the step is taken from it).
  int storedPtsRate = 0;
  // What of the file its header describes is missing (kNone when nothing),
  // in the core's words.
  OpenReason missing = OpenReason::kNone;
  std::string missingText;

  // Every value the header describes is in the file, nothing follows them,
  // and a PTS trailer holds the point count throughout.
  bool HoldsWhatItsHeaderSays(Progress* progress = nullptr);
  // Fails with exit 2, naming what is wrong, unless HoldsWhatItsHeaderSays:
  // copying such a file would fill the gaps with zeros or carry a broken
  // trailer along.
  void RequireWhole();
  TrailerScan ScanPtsTrailer(Progress* progress);
  // A file cut short in its body that holds at least one whole sample is
  // taken as those samples alone, and says so on stderr; true then. False
  // for any other file, which is left as it is.
  bool KeepWholeSamples();
  // An MDD file whose times are evenly spaced at a rate files are made at is
  // read at that rate (RateOfTimes.h) rather than `probeRate`, the default;
  // where they give none, noRateReason says why.
  void TakeRateOfTimes(double probeRate);

  void Read(int sample, float* xyz) override;
  void ReadPoints(int sample, int first, int count, float* xyz) override;
  CacheSource* Cache() override { return this; }
  int WholeSamples() const override;
  CacheTiming Timing() const override;

 private:
  // An MDD file's samples on frames: where each of its times puts it.
  void PlaceTimes(double framesPerSecond);
  std::vector<float> StoredTimes();

  std::unique_ptr<PointCacheCore> core_;
};

}  // namespace pcache
