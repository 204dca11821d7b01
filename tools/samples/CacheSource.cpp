/*
 * Holds an open cache core and turns what it reports into the facts a conversion works from:
 * counts, sizes, timing and whether the file is complete. Layouts that store a time per sample get
 * their timing from PlaceTimes, which turns those times into frames at the current rate; it runs
 * again whenever the rate or the sample count changes. Sample reads first position the core and
 * then read on from there, so the two steps must stay together. KeepWholeSamples accepts a file
 * cut short by narrowing the sample count, while RequireWhole refuses whatever
 * HoldsWhatItsHeaderSays does not confirm.
 */
#include "CacheSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CacheSampling.h"
#include "Note.h"
#include "PointCacheFormat.h"
#include "Progress.h"
#include "RateOfTimes.h"

namespace pcache {

namespace {

// The core reads at most this many values in one call.
constexpr int kReadChunk = 1 << 20;

// Reads 3 * count values from where the core stands, a chunk at a time.
void ReadValues(PointCacheCore& core, std::int64_t values, float* xyz) {
  // The total is 64-bit while each count fits an int: 2,500,000 values are read as 1,048,576,
  // 1,048,576 and 402,848.
  for (std::int64_t left = values; left > 0;) {
    const int count = static_cast<int>(std::min<std::int64_t>(left, kReadChunk));
    core.ReadFloats(xyz, count);
    xyz += count;
    left -= count;
  }
}

}  // namespace

// The core must already have a cache open, since its header is dereferenced unchecked. Points,
// samples and the frame rate are set before PlaceTimes, which replaces the start and step taken
// from the header.
CacheSource::CacheSource(std::unique_ptr<PointCacheCore> core, const std::string& sourcePath)
    : core_(std::move(core)) {
  path = sourcePath;
  const PointCacheHeader& header = *core_->GetHeader();
  layout = LayoutOfCore(core_->GetPCType());
  if (CodecOf(layout)->keepsVersion) version = header.version;
  points = header.numPoints;
  samples = header.numSamples;
  timing.start = header.startFrame;
  timing.step = header.sampleRate;
  fileSize = core_->GetFileSize();
  headerSize = core_->GetHeaderSize();
  // A negative size leaves expectedSize empty, which HoldsWhatItsHeaderSays counts as not
  // confirmed.
  if (Recognition().expectedSize >= 0) expectedSize = Recognition().expectedSize;
  storedPtsRate = core_->GetStoredPtsRate();
  missing = core_->GetOpenReason();
  missingText = core_->GetOpenReasonText();
  if (KeepsTimes(layout)) {
    framesPerSecond = core_->GetFrameRate();
    PlaceTimes(framesPerSecond);
  }
}

// The times lie in the header, which the file holds whole: as many as its
// size allows.
std::vector<float> CacheSource::StoredTimes() {
  // A negative count is clamped first, as converting it to size_t would ask for an enormous
  // vector.
  std::vector<float> times(static_cast<std::size_t>(std::max(samples, 0)));
  for (int done = 0; done < samples;) {
    const int count = std::min(samples - done, kReadChunk);
    if (core_->ReadStoredTimes(done, times.data() + done, count) != count) {
      FailInput(path, "the file was cut short while its times were read");
    }
    done += count;
  }
  return times;
}

// When no rate is found, only noRateReason changes and the current rate and timing stay in force.
void CacheSource::TakeRateOfTimes(double probeRate) {
  const std::vector<float> times = StoredTimes();
  const TimesRate found = RateOfTimes(std::vector<double>(times.begin(), times.end()), probeRate);
  if (found.rate == 0) {
    noRateReason = found.reason;
    return;
  }
  statedFramesPerSecond = found.rate;
  rateFromTimes = true;
  // The rate is recorded as found even when it equals the current one; only the reopening and
  // placing are skipped.
  if (found.rate == framesPerSecond) return;
  // The core places the times it holds again at the new rate.
  core_->SetFrameRate(found.rate);
  if (core_->OpenCache(path.c_str(), pcformat::kLoadStream) != 1) {
    FailInput(path, core_->GetOpenReasonText());
  }
  framesPerSecond = found.rate;
  PlaceTimes(framesPerSecond);
}

// At 25 fps, stored times of 0, 0.04 and 0.08 s become frames 0, 1 and 2. With no samples the
// header's timing stays.
void CacheSource::PlaceTimes(double rate) {
  if (samples <= 0) return;
  const std::vector<float> times = StoredTimes();
  // By the core's rule, as the core placed them; start and step kept as
  // they are where no float32 holds them, so that a refusal can name them.
  std::vector<double> frames;
  frames.reserve(times.size());
  for (const float time : times) frames.push_back(double(time) * rate);
  timing = FramesOfSamples(frames);
  // This runs before the evenness and rising checks, so that a time that is infinite or NaN is
  // what the message names.
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (std::isfinite(frames[k])) continue;
    // Then not evenly spaced, by the rule: each sample keeps its frame, this
    // one none.
    timing.onFrames = false;
    timing.irregular = "sample " + std::to_string(k) + " has the time " + FormatNumber(times[k]) +
                       " s, which places it on no frame";
    return;
  }
  if (timing.even) return;
  const pcformat::SampleSpacing& spacing = timing.spacing;
  if (!timing.Rises()) {
    const auto k = static_cast<std::size_t>(spacing.firstNotRising);
    timing.irregular = "its times do not rise: sample " + std::to_string(k) + " lies at " +
                       FormatFloat32(times[k]) + " s, not after sample " + std::to_string(k - 1) +
                       " at " + FormatFloat32(times[k - 1]) + " s";
    return;
  }
  const auto k = static_cast<std::size_t>(spacing.firstIrregular);
  timing.irregular = "its times are not evenly spaced: sample " + std::to_string(k) + " lies at " +
                     FormatFloat32(times[k]) + " s (frame " + FormatFloat32(frames[k]) + " at " +
                     FormatNumber(rate) +
                     " fps), where the step of the samples before it puts it at frame " +
                     FormatFloat32(spacing.expectedFrame);
}

// Asked of the core, so it does not follow the samples field when KeepWholeSamples lowers that.
int CacheSource::WholeSamples() const {
  return core_->GetWholeSamples();
}

CacheTiming CacheSource::Timing() const {
  return TimingOf(*core_);
}

// The buffer needs room for 3 * points floats. The count is widened before multiplying, because
// 800,000,000 points make 2,400,000,000 values, more than a 32-bit int holds.
void CacheSource::Read(int sample, float* xyz) {
  core_->AddressData(sample, points);
  ReadValues(*core_, std::int64_t(points) * 3, xyz);
}

void CacheSource::ReadPoints(int sample, int first, int count, float* xyz) {
  core_->AddressPoint(sample, points, first);
  ReadValues(*core_, std::int64_t(count) * 3, xyz);
}

// The trailer holds one point count per sample, compared here with points a block at a time:
// 40,000 samples take blocks of 16,384, 16,384 and 7,232.
TrailerScan CacheSource::ScanPtsTrailer(Progress* progress) {
  TrailerScan scan;
  constexpr int kBlockEntries = 16384;
  std::vector<int> block(kBlockEntries);
  const std::int64_t entries = std::max(samples, 0);
  for (std::int64_t done = 0; done < entries;) {
    const int wanted = static_cast<int>(std::min<std::int64_t>(kBlockEntries, entries - done));
    const int count = core_->ReadTrailer(done, block.data(), wanted);
    scan.held += count;
    // A short read ends the scan, but only after the entries it did deliver have been compared and
    // counted.
    scan.readFailed = count != wanted;
    for (int i = 0; i < count; ++i) {
      // Every mismatch is counted but only the first is kept: with 100 points, entries 100, 90, 80
      // give two mismatches, the first at entry 1 with value 90.
      if (block[i] != points && scan.mismatches++ == 0) {
        scan.firstMismatch = done + i;
        scan.firstMismatchValue = block[i];
      }
    }
    done += count;
    if (progress) progress->Advance(count * pcformat::kValueSize);
    if (scan.readFailed) break;
  }
  return scan;
}

bool CacheSource::KeepWholeSamples() {
  const int whole = WholeSamples();
  if (missing != OpenReason::kBodyCutShort || whole <= 0 || whole > samples) return false;
  if (whole == samples) {
    // Cut after its samples: in a PTS file's trailer, or before it.
    Note(path, std::string(Recognition().text) + ": all " + std::to_string(whole) +
                   " of its samples are whole, and are read");
    return true;
  }
  Note(path, std::string(Recognition().text) + ": its first " + std::to_string(whole) +
                 " sample(s), the whole ones, are read");
  // Lowered before PlaceTimes, which reads as many times as samples says, so the times of dropped
  // samples no longer affect the spacing. The open reason stays set, so RequireWhole would still
  // refuse this file.
  samples = whole;
  if (KeepsTimes(layout)) PlaceTimes(framesPerSecond);
  return true;
}

bool CacheSource::HoldsWhatItsHeaderSays(Progress* progress) {
  if (missing != OpenReason::kNone || !expectedSize || *expectedSize != fileSize) return false;
  // Other layouts are settled by size alone; a PTS file of the right size must also have a trailer
  // that agrees with points throughout.
  if (layout != Layout::kPts || samples <= 0) return true;
  const TrailerScan scan = ScanPtsTrailer(progress);
  return !scan.readFailed && scan.mismatches == 0;
}

void CacheSource::RequireWhole() {
  if (HoldsWhatItsHeaderSays()) return;
  const std::string more = " (pcache check tells more)";
  if (missing != OpenReason::kNone) FailInput(path, Recognition().text + more);
  // Tested before the general size refusal below, which would otherwise catch the same oversized
  // file and never mention the point count given by option.
  if (Recognition().ptsPointsLost && expectedSize && *expectedSize < fileSize) {
    FailInput(path, "holds " + std::to_string(fileSize) + " bytes, more than " +
                        std::to_string(samples) + " samples of " + std::to_string(points) +
                        " points and their trailer take (" + std::to_string(*expectedSize) +
                        "): --pts-points " + std::to_string(points) + " is not its count");
  }
  if (expectedSize && *expectedSize < fileSize) {
    FailInput(path, "holds " + std::to_string(fileSize) + " bytes where its header implies " +
                        std::to_string(*expectedSize) + more);
  }
  FailInput(path, "its PTS trailer does not hold its point count throughout" + more);
}

}  // namespace pcache
