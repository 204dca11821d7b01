#include "PlaybackWarnings.h"

#include <cmath>

#include "CacheSampling.h"
#include "MessageText.h"
#include "PointCacheCore.h"
#include "Sampling.h"

namespace {

const std::wstring kUnchanged = L"leaves the points as they are: ";

std::wstring FileNamed(const wchar_t* path) {
  return L"the point cache file " + Quoted(path);
}

}  // namespace

std::wstring PathFault(const wchar_t* path) {
  return kUnchanged + FileNamed(path) +
         L": the name is too long or cannot be encoded in the current locale";
}

std::wstring OpenFault(const wchar_t* path, const PointCacheCore& cache) {
  return kUnchanged + FileNamed(path) + L": " + WideText(cache.GetOpenReasonText());
}

std::wstring PlaybackFault(const wchar_t* path, PointCacheCore& cache, int numPoints, double time,
                           double timeWarp, double offset, int mode) {
  const CacheTiming timing = TimingOf(cache);
  const int cachedPoints = timing.numPoints;
  const int numSamples = timing.numSamples;
  const int wholeSamples = timing.wholeSamples;
  const double sampleRate = timing.sampleRate;
  const double startFrame = timing.startFrame;

  // Text is made only for a fault: a cache that plays costs no allocation.
  const auto cannotPlay = [path] { return kUnchanged + FileNamed(path) + L" cannot be played: "; };
  if (cache.GetOpenReason() == OpenReason::kImpossibleCounts) {
    return cannotPlay() + WideText(cache.GetOpenReasonText());
  }
  if (numSamples <= 0) return cannotPlay() + L"it holds no samples";
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
    std::wstring step = L"its step, " + NumberText(sampleRate) + L" frames,";
    if (cache.GetPCType() == pcformat::kPts) {
      step = L"its step (the PTS rate field, " + NumberText(cache.GetStoredPtsRate()) + L")";
    }
    return cannotPlay() + step + L" is not a positive number of frames";
  }
  if (cachedPoints != numPoints) {
    return kUnchanged + FileNamed(path) + L" holds " + NumberText(cachedPoints) +
           L" points and the object " + NumberText(numPoints);
  }
  if (wholeSamples <= 0) {
    if (cachedPoints <= 0) return cannotPlay() + L"it holds no points";
    return cannotPlay() + WideText(cache.GetOpenReasonText());
  }
  SamplePlace place;
  if (!PlaceTime(time, timeWarp, offset, startFrame, sampleRate, wholeSamples, place)) {
    // An infinitely early start still places every time: after it.
    if (!std::isfinite(startFrame)) {
      return cannotPlay() + L"its start frame, " + NumberText(startFrame) +
             L", places no time among its samples";
    }
    return kUnchanged + L"the time, Offset and TimeWarp give no frame of " + FileNamed(path) +
           L" (one of them is not a number)";
  }

  // The cache plays, but not all of it, or not between samples.
  std::wstring part;
  if (wholeSamples < numSamples) {
    part = L"plays only the first " + NumberText(wholeSamples) + L" of the " +
           NumberText(numSamples) + L" samples of " + FileNamed(path) + L" (" +
           WideText(cache.GetOpenReasonText()) + L"); later frames hold the last of them";
  }
  if (!IsInterpolationMode(mode)) {
    if (!part.empty()) part += L", and ";
    part += L"leaves the points as they are between samples: the interpolation mode " +
            NumberText(mode) +
            L" is none of 0 linear, 1 cosine, 2 cubic, 3 hermite, 4 bezier (playing " +
            FileNamed(path) + L")";
  }
  return part;
}

void PlaybackWarnings::Note(const std::wstring& fault, const XSI::OperatorContext& ctxt) {
  if (fault == last_) return;
  last_ = fault;
  if (fault.empty()) return;
  // The object's name is asked for only when there is something to tell.
  const std::wstring object =
      host::OwnerName(XSI::Primitive(static_cast<XSI::CRef>(ctxt.GetOutputTarget())));
  std::wstring message = L"RO_Rezed: ZE_VazarErore ";
  if (!object.empty()) message += L"on " + Quoted(object) + L" ";
  host::LogWarning(message + fault);
}
