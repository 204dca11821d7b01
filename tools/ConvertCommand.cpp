// pcache convert IN OUT [--layout pc2|pts] [--start F]: rewrites a cache in
// the other layout (or the same one with a new start frame).

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CacheInput.h"
#include "Cli.h"
#include "Commands.h"
#include "Progress.h"

namespace pcache {

namespace {

// Copying a body whose size does not match its header would fill the gaps
// with zeros or carry a broken trailer along: refuse it instead.
void RequireWholeSource(const std::string& path, OpenedCache& source) {
  const CacheFacts& facts = source.facts;
  if (!facts.expectedSize || *facts.expectedSize != facts.fileSize) {
    FailInput(path, "file size " + std::to_string(facts.fileSize) +
                        " does not match its header (pcache check tells why)");
  }
  if (!facts.pc2 && facts.numSamples > 0) {
    const TrailerScan scan = ScanPtsTrailer(*source.core, facts, nullptr);
    if (scan.readFailed || scan.mismatches != 0) {
      FailInput(path, "PTS trailer does not match its point count (pcache check tells why)");
    }
  }
}

}  // namespace

int RunConvert(const std::vector<std::string>& words) {
  const Arguments args(words, {}, {"--layout", "--start"});
  args.ExpectPositional(2, "IN OUT");
  const std::string& inPath = args.Positional()[0];
  const std::string& outPath = args.Positional()[1];

  OpenedCache source = OpenCacheOrFail(inPath);
  const CacheFacts& facts = source.facts;
  bool toPc2 = !facts.pc2;
  if (const auto layout = args.Value("--layout")) {
    if (*layout != "pc2" && *layout != "pts") {
      FailUsage("--layout must be pc2 or pts, not \"" + *layout + "\"");
    }
    toPc2 = *layout == "pc2";
  }
  float startFrame = facts.startFrame;
  if (const auto start = args.Value("--start")) {
    if (!toPc2) FailUsage("--start needs PC2 output: a PTS file stores no start frame");
    startFrame = static_cast<float>(ParseNumber(*start, "--start"));
  }
  RequireWholeSource(inPath, source);
  if (!toPc2 && !pcformat::PtsHoldsStep(facts.sampleRate)) {
    Fail(kExitFailed, outPath,
         "a PTS file holds only a whole number of frames from one sample to the next, not " +
             FormatNumber(facts.sampleRate) + "; convert to PC2 instead");
  }
  if (!toPc2 && facts.startFrame != 0.0f) {
    std::fprintf(
        stderr,
        "pcache: %s: note: a PTS file stores no start frame; it plays from frame 0, not %s\n",
        outPath.c_str(), FormatNumber(facts.startFrame).c_str());
  }

  // Written in place (a file with other names, or one in a folder that takes
  // no new files), an output that is the input would be emptied before it is
  // read; such an input is read whole first.
  std::error_code notTheSame;
  if (std::filesystem::equivalent(inPath, outPath, notTheSame) &&
      source.core->OpenCache(inPath.c_str(), pcformat::kLoadMemory) != 1) {
    FailInput(inPath, "cannot be read whole before it is rewritten");
  }

  PointCacheCore target;
  if (target.WriteCache(outPath.c_str(), facts.numPoints, startFrame, facts.sampleRate,
                        facts.numSamples, toPc2 ? pcformat::kPc2 : pcformat::kPts) != 1) {
    Fail(kExitFailed, outPath, target.GetErrorText());
  }
  // Values travel as their 4 bytes (ReadInt, Write(int)), never through a
  // float register, so every bit pattern, NaN payloads included, survives.
  const std::int64_t values = std::int64_t(facts.numPoints) * facts.numSamples * 3;
  Progress progress("converting " + inPath, values * pcformat::kValueSize);
  source.core->AddressData(0, facts.numPoints);
  constexpr std::int64_t kStride = 1 << 16;
  for (std::int64_t i = 0; i < values && !target.HasWriteError();) {
    const std::int64_t end = std::min(values, i + kStride);
    progress.Advance((end - i) * pcformat::kValueSize);
    for (; i < end; ++i) {
      int bits;
      source.core->ReadInt(bits);
      target.Write(bits);
    }
  }
  source.core->Close();
  target.Close();
  progress.Done();
  if (target.HasWriteError())
    Fail(kExitFailed, outPath, std::string("not written: ") + target.GetErrorText());
  return kExitOk;
}

}  // namespace pcache
