#pragma once

// The verdict in words, for the operator's warnings and pcache alike: each
// text is what the file does, the end of a sentence whose subject names the
// file ("the point cache file \"walk.pc2\" " or "walk.pc2: "). Plain ASCII,
// whatever the C locale, so that it is valid UTF-8 too.

#include <string>

#include "PlaybackVerdict.h"

// What a caller offers to mend what the verdict tells: its own option or a
// command to run, a clause that follows the reason it mends ("; " between
// them). Playback knows the reasons; only its callers know their options.
struct VerdictAdvice {
  // Times of an MDD file that rise but are not evenly spaced; none is given
  // for times that do not rise or are not finite, which no resampling mends.
  std::string unevenTimes;
};

// Why it does not play, or what of it plays; empty when it plays whole with
// nothing to tell (PlaybackVerdict::Clean). Each reason is followed by the
// caller's advice for it, where `advice` has one.
std::string VerdictText(const PlaybackVerdict& verdict, const VerdictAdvice& advice = {});

// That a sample holds a position that is not a finite number, where, and
// what playback does with it.
std::string NonFiniteText(const NonFinitePoint& found, const CacheTiming& timing);

// The shortest decimal text that reads back as `value` ("1.5", "0.1",
// "1e+20"), whole numbers below 1e15 in all their digits ("100000"); "nan",
// "inf" and "-inf" for values that are not finite. Always with a point, never
// the locale's comma.
std::string ShortestNumber(double value);
