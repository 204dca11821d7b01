/*
 * Puts a cache's faults into words and logs each one only when it differs from what was told last.
 * PathFault and OpenFault build the tail of a sentence, which NoteFault completes with the
 * speaker. Note does the same for a verdict and for a point that is not finite. One state, told_,
 * covers faults and verdicts, so either kind replaces the other, and a clean verdict or no file
 * resets it. The fractional offset has a flag of its own that none of these touch.
 */
#include "PlaybackWarnings.h"

#include "MessageText.h"
#include "OperatorNames.h"
#include "PathConversion.h"
#include "PluginLog.h"
#include "PointCacheCore.h"
#include "VerdictText.h"

namespace {

const std::wstring kUnchanged = L"leaves the points as they are: ";

// What mends a file that the operator cannot play as it is: a command of the
// toolbox beside the plug-in.
const std::wstring kLostPointCountAdvice =
    L"; pcache convert --pts-points N saves its whole samples";
const VerdictAdvice kVerdictAdvice = {
    "pcache convert with --step resamples it at an even step, between samples in proportion to "
    "its times"};

std::wstring FileNamed(const wchar_t* path) {
  return L"the point cache file " + Quoted(path);
}

// The operator and, when it has one, its object: what every warning opens
// with. The object's name is asked for only when there is something to tell.
std::wstring Speaker(const XSI::OperatorContext& ctxt) {
  const std::wstring object =
      host::OwnerName(XSI::Primitive(static_cast<XSI::CRef>(ctxt.GetOutputTarget())));
  std::wstring speaker = kOperatorName;
  if (!object.empty()) speaker += L" on " + Quoted(object);
  return speaker;
}

}  // namespace

// NoteFault compares this whole text, so another path or another reason counts as a new fault and
// is logged.
std::wstring PathFault(const wchar_t* path, const std::wstring& problem) {
  return kUnchanged + FileNamed(path) + L": " + problem;
}

std::wstring OpenReasonWords(const PointCacheCore& cache) {
  const bool lostPointCount = cache.GetOpenReason() == OpenReason::kPointCountLost;
  return WideText(cache.GetOpenReasonText()) + (lostPointCount ? kLostPointCountAdvice : L"");
}

std::wstring OpenFault(const wchar_t* path, const PointCacheCore& cache, bool tookUtf8) {
  return kUnchanged + FileNamed(path) + L": " + OpenReasonWords(cache) +
         (tookUtf8 ? kTakenAsUtf8Note : L"");
}

void PlaybackWarnings::NoteFault(const std::wstring& fault, const XSI::OperatorContext& ctxt) {
  // With the file forgotten and the flag down, a point that is not finite is told again once the
  // cache plays after this fault.
  file_.clear();
  nonFiniteTold_ = false;
  if (told_ == Told::kFault && fault == fault_) return;
  told_ = Told::kFault;
  fault_ = fault;
  LogWarning(Speaker(ctxt) + L" " + fault);
}

void PlaybackWarnings::NoteNoFile() {
  told_ = Told::kNothing;
  file_.clear();
  nonFiniteTold_ = false;
}

void PlaybackWarnings::Note(const wchar_t* path, const PlaybackVerdict& verdict,
                            const NonFinitePoint& nonFinite, const XSI::OperatorContext& ctxt) {
  // The path must not be null, since it is compared with and copied into a std::wstring.
  if (file_ != path) {
    // Another file: nothing told of the last one holds for it.
    file_ = path;
    nonFiniteTold_ = false;
    if (told_ == Told::kVerdict) told_ = Told::kNothing;
  }
  // Clearing what was told lets the same fault or verdict be logged again if it returns after a
  // clean evaluation.
  if (verdict.Clean()) {
    told_ = Told::kNothing;
  } else if (told_ != Told::kVerdict || !SameTelling(verdict_, verdict)) {
    told_ = Told::kVerdict;
    verdict_ = verdict;
    const std::wstring words = WideFromAscii(VerdictText(verdict, kVerdictAdvice));
    LogWarning(Speaker(ctxt) + (verdict.Plays() ? L" finds that " : L" " + kUnchanged) +
               FileNamed(path) + L" " + words);
  }
  // A verdict that does not play takes the flag down, so the point is told anew when the same file
  // plays again.
  if (!verdict.Plays()) {
    nonFiniteTold_ = false;
  } else if (nonFinite.Found() && !nonFiniteTold_) {
    nonFiniteTold_ = true;
    LogWarning(Speaker(ctxt) + L" finds that " + FileNamed(path) + L" " +
               WideFromAscii(NonFiniteText(nonFinite, verdict.timing)));
  }
}

void PlaybackWarnings::NoteOffset(double given, int taken, const XSI::OperatorContext& ctxt) {
  // With 2.5 taken as 2 the warning is logged; 2.7 next stays silent; 3.0 taken as 3 rearms it.
  if (given == static_cast<double>(taken)) {
    fractionalOffsetTold_ = false;
    return;
  }
  if (fractionalOffsetTold_) return;
  fractionalOffsetTold_ = true;
  LogWarning(Speaker(ctxt) + L" takes Offset " + NumberText(given) + L" as " + NumberText(taken) +
             L": Offset is taken in whole frames");
}
