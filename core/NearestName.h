#pragma once

// The name a user most likely meant, for "did you mean" in the errors of
// the stand-in host, its scripts and pcache: one rule for every slip.

#include <string>
#include <vector>

namespace names {

// Of `names`, the one closest to `word`: fewest letters added, removed or
// changed, a difference of case alone counting as none (so "CustomFrame"
// finds "customFrame"). Empty when none is close enough to be a slip: more
// than a third of the word's letters (and at least two) would have to change.
std::string Nearest(const std::string& word, const std::vector<std::string>& names);

// "; did you mean NAME?" for the nearest name, or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& names);

}  // namespace names
