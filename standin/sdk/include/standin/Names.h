#pragma once

// The name a user most likely meant, for "did you mean" in the host's and
// the host program's errors: the core's rule (core/NearestName.h), which
// pcache follows too.

#include <string>
#include <vector>

#include "xsi/Export.h"

namespace standin {

// Of `names`, the one closest to `word`: fewest letters added, removed or
// changed, a difference of case alone counting as none (so "CustomFrame"
// finds "customFrame"). Empty when none is close enough to be a slip: more
// than a third of the word's letters (and at least two) would have to change.
XSI_SDK_API std::string NearestName(const std::string& word, const std::vector<std::string>& names);

// "; did you mean NAME?" for the nearest name, or empty.
XSI_SDK_API std::string DidYouMean(const std::string& word, const std::vector<std::string>& names);

}  // namespace standin
