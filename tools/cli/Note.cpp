/*
 * A note that a caller holds back with NoteLine reads the same as one Note prints at once.
 */
#include "Note.h"

#include <cstdio>

namespace pcache {

std::string NoteLine(const std::string& file, const std::string& text) {
  return "pcache: " + file + ": note: " + text + "\n";
}

void Note(const std::string& file, const std::string& text) {
  std::fflush(stdout);
  std::fputs(NoteLine(file, text).c_str(), stderr);
}

}  // namespace pcache
