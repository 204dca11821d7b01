#pragma once

// What both USD readers share as they build a Layer: the words for what a
// layer takes from other files, the limits that keep a hostile file from
// costing more than its size, and the error that ends a read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NumberText.h"  // numbers in messages: FormatShortest

namespace pcache::usd {

// Thrown inside a reader when the bytes are no layer it can read; the
// reader's entry point turns it into the error it returns.
struct Malformed {
  std::string message;
};
[[noreturn]] inline void Refuse(const std::string& message) {
  throw Malformed{message};
}

// Prims nest deeper than this in no scene; a file that claims more is
// refused, so that no path grows without bound.
constexpr int kMaxNesting = 256;

// Collects, kind by kind, where a layer takes something from other files,
// and says it in a few words: Note("references on", "/World/chair") gives
// "references on /World/chair", Note("sublayers", "@anim.usda@") gives
// "sublayers @anim.usda@". The same place is noted once.
class CompositionNotes {
 public:
  void Note(const std::string& kind, const std::string& where);
  // The same for a place that `place` names in few bytes (a path's index),
  // so that what is kept of each place stays small.
  void Note(const std::string& kind, const std::string& place, const std::string& where);
  std::vector<std::string> Words() const;

 private:
  struct Places {
    std::vector<std::string> first;
    std::size_t count = 0;
  };
  std::vector<std::string> order_;
  std::map<std::string, Places> kinds_;
  std::set<std::string> noted_;
};

// Why rising time codes are no frames of a cache, or empty when they are: a
// cache holds its frames, and the step between them, in 32-bit floats.
std::string TimeCodesBeyondFrames(const std::vector<double>& times);

}  // namespace pcache::usd
