// Arbitrary bytes as a cache file, opened under every load option and read
// the way playback reads it: header getters, samples addressed inside and
// outside the header's range, every value of a sample. The file is named
// .mdd, so that bytes of an MDD file cut short are read as one too; one
// reader also changes its frame rate between opens, which places an MDD
// file's times again. The file is also cut short under a reader that holds
// it open, and a PTS file that lost its point count is opened by a count
// given. Nothing may read outside the file or the loaded data, and every
// allocation must be released.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PointCacheCore.h"
#include "ScratchFolder.h"

namespace {

// Values read per sample at most: enough to run past the end of any input
// the fuzzer makes, without spending its time on counts no file could hold.
constexpr int kMaxValuesPerSample = 3 * 4096;

// The cache file, rewritten for every input, so that the core reads it
// through its real file layer.
const std::string& CachePath() {
  static const zrtest::Scratch scratch("fuzz-open");
  static const std::string path = scratch.Path("cache.mdd");
  return path;
}

// Every getter, then a sample's worth of values at samples before, inside
// and beyond the header's range.
void ReadLikePlayback(PointCacheCore& core) {
  int version = 0;
  int numPoints = 0;
  int numSamples = 0;
  double startFrame = 0.0;
  double sampleRate = 0.0;
  core.GetVersion(version);
  core.GetNumPoints(numPoints);
  core.GetSampleRate(sampleRate);
  core.GetNumSamples(numSamples);
  core.GetStartTime(startFrame);
  (void)core.GetPCType();
  const pcformat::SampleSpacing& spacing = core.GetSampleSpacing();
  if (spacing.even != core.HasEvenTimes() || (spacing.even && spacing.firstIrregular >= 0)) {
    std::abort();  // an uneven file names no irregular sample, or an even one does
  }

  // A sample's values, but no more than the file holds and a few beyond:
  // the reads past the end are what matters, not how many there are.
  const std::int64_t inFile = core.GetFileSize() / 4 + 4;
  const int values =
      numPoints <= 0 ? 0
                     : static_cast<int>(std::min<std::int64_t>(
                           std::min<std::int64_t>(3LL * numPoints, inFile), kMaxValuesPerSample));
  const auto near = [numSamples](int step) {
    return static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{numSamples} + step, INT_MIN, INT_MAX));
  };
  const int samples[] = {0, 1, near(-1), numSamples, near(1), -1, INT_MAX, INT_MIN};
  double sum = 0.0;
  for (int sample : samples) {
    core.AddressData(sample, numPoints);
    for (int i = 0; i < values; ++i) {
      double value = 0.0;
      core.ReadDouble(value);
      sum += value;
    }
  }

  // The bulk forms playback uses, from the middle of a sample.
  std::vector<float> run(static_cast<std::size_t>(values) + 3);
  for (int sample : {0, near(-1), numSamples}) {
    core.AddressPoint(sample, numPoints, numPoints / 2);
    core.ReadFloats(run.data(), values / 2);
    if (const float* inPlace = core.ReadInPlace(values / 2)) {
      for (int i = 0; i < values / 2; ++i) sum += inPlace[i];
    }
  }
  float f = 0.0f;
  int n = 0;
  core.ReadFloat(f);
  core.ReadInt(n);
  // Keeps the reads from being optimised away.
  volatile double sink = sum + f + n;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = CachePath();
  const char* const name = path.c_str();
  zrtest::WriteFile(path, zrtest::Bytes(std::string(reinterpret_cast<const char*>(data), size)));

  // A PTS file that lost its point count opens only by a count given: one
  // from the input's first byte, which may fit the file or not.
  const int givenPoints = size > 0 ? data[0] % 64 : 0;
  for (int option : {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory}) {
    PointCacheCore core;
    if (core.OpenCache(name, option) < 0) {
      core.SetLostPtsPointCount(givenPoints);
      if (core.OpenCache(name, option) < 0) continue;
    }
    ReadLikePlayback(core);
    // The same name again: served from what is held.
    if (core.OpenCache(name, option) >= 0) ReadLikePlayback(core);
    core.Close();
  }

  // One reader switching load options and frame rates on the same file, as
  // a user does.
  {
    PointCacheCore core;
    using namespace pcformat;
    const double rates[] = {24.0, 30.0, 0.0, 1e30, 25.0, 48.0};
    int turn = 0;
    for (int option :
         {kLoadMemory, kLoadStream, kLoadFrame, kLoadMemory, kLoadFrame, kLoadStream}) {
      core.SetFrameRate(rates[turn++]);
      if (core.OpenCache(name, option) >= 0) ReadLikePlayback(core);
    }
  }

  // The file cut to half its length while "stream" holds it open.
  {
    PointCacheCore core;
    if (core.OpenCache(name, pcformat::kLoadStream) >= 0) {
      zrtest::CutFile(path, static_cast<std::int64_t>(size / 2));
      ReadLikePlayback(core);
      if (core.OpenCache(name, pcformat::kLoadStream) >= 0) ReadLikePlayback(core);
    }
  }
  return 0;
}
