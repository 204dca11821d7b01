#pragma once

// A note: what pcache tells beside its result, something the user may want
// to know that is no failure (what a layout drops, a default it took, how
// the operator will play the file). One line on stderr that names the file
// it is about: "pcache: FILE: note: TEXT".

#include <string>

namespace pcache {

// The note as a line, its newline included, for a caller that prints it
// later, after its result.
std::string NoteLine(const std::string& file, const std::string& text);

// Prints the note, after whatever standard output holds so far, so that the
// two come in the order they were written where they share a terminal.
void Note(const std::string& file, const std::string& text);

}  // namespace pcache
