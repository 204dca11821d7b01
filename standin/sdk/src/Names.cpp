// Nearest names (standin/Names.h): the core's rule, which pcache follows too.

#include "standin/Names.h"

#include "NearestName.h"

namespace standin {

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
  return names::Nearest(word, names);
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
  return names::DidYouMean(word, names);
}

}  // namespace standin
