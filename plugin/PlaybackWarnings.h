#pragma once

// Why an operator leaves its object as it is, or plays its cache only in
// part, told once. Each evaluation notes what it found: a path or file that
// does not open, or the verdict on the opened cache (PlaybackVerdict), which
// PlaybackWarnings turns into words (VerdictText). A warning is logged only
// when that changes, so an operator that evaluates at every frame does not
// fill the log, a fixed cache is silent and a fault that comes back is told
// again.

#include <string>

#include "PlaybackVerdict.h"
#include "host_sdk.h"

class PointCacheCore;

// Why the last OpenCache of `cache` failed, in the core's words, and what
// mends it where a command can.
std::wstring OpenReasonWords(const PointCacheCore& cache);

// The faults found before a cache can be judged, as the end of a sentence
// that begins with the operator and its object ("leaves the points as they
// are: ..."). Each names the file.

// A path that does not convert to the narrow name the core opens, and why.
std::wstring PathFault(const wchar_t* path, const std::wstring& problem);
// An OpenCache that failed, with the core's reason; `tookUtf8`: the name
// was looked for by its UTF-8 form, which the reason then says.
std::wstring OpenFault(const wchar_t* path, const PointCacheCore& cache, bool tookUtf8);

class PlaybackWarnings {
 public:
  // A fault found before the cache could be judged: logged unless it is what
  // was told last.
  void NoteFault(const std::wstring& fault, const XSI::OperatorContext& ctxt);
  // No file chosen, the state of every new operator: nothing to tell, and
  // whatever comes next is told.
  void NoteNoFile();
  // The verdict of an evaluation on the file at `path`, and the first point
  // its reads found with a cached value that is not a finite number. The
  // verdict is told when it is not what was told last (SameTelling); a cache
  // that plays whole says nothing. A point that is not finite is told once
  // while the file plays, and again once another file or a fault came
  // between.
  void Note(const wchar_t* path, const PlaybackVerdict& verdict, const NonFinitePoint& nonFinite,
            const XSI::OperatorContext& ctxt);
  // The Offset an evaluation of a cache was given and the whole frames it
  // took. An Offset with a fraction is told once, whatever it changes to,
  // until it is whole again: an animated Offset does not fill the log.
  void NoteOffset(double given, int taken, const XSI::OperatorContext& ctxt);

 private:
  enum class Told { kNothing, kFault, kVerdict };
  Told told_ = Told::kNothing;
  std::wstring fault_;       // when kFault
  PlaybackVerdict verdict_;  // when kVerdict
  // The file the last verdict was on, and whether a point of it that is not
  // finite was told.
  std::wstring file_;
  bool nonFiniteTold_ = false;
  bool fractionalOffsetTold_ = false;
};
