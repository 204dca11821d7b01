/*
 * Picks the candidate with the fewest edits from a word, comparing lowercased copies, and words
 * the pick as the tail of an error message.
 */
#include "NearestName.h"

#include <algorithm>
#include <cctype>

namespace names {
namespace {

std::string Folded(const std::string& text) {
  std::string folded = text;
  // tolower is undefined for negative values other than EOF, which a plain char may hold.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Letters to add, remove or change to make one text the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row serves the whole table: before pass i, row[j] is the distance from a's first i - 1
  // letters to b's first j.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  const std::string folded = Folded(word);
  // 8 letters allow 2 edits, 9 allow 3.
  const std::size_t reach = std::max<std::size_t>(2, word.size() / 3);
  std::string best;
  std::size_t bestDistance = reach + 1;
  for (const std::string& name : names) {
    if (name == word) continue;
    const std::size_t distance = EditDistance(folded, Folded(name));
    // Strictly less, so the earlier name wins a tie.
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
  const std::string nearest = Nearest(word, names);
  return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
}

}  // namespace names
