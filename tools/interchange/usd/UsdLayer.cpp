/*
 * Decides which encoding a layer's bytes are in, hands them to the matching reader, and picks the
 * one prim whose points are to be read. OpenLayer looks at up to 8 leading bytes and passes the
 * ownership of the source on; ChoosePrim works on the opened layer and, when no prim or several
 * would serve, lists what the layer holds instead. The text reader also draws on two helpers
 * defined here, CompositionNotes and TimeCodesBeyondFrames. Failures come back as words in
 * `error`, with a null layer or -1.
 */
#include "UsdLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "CrateFormat.h"
#include "CrateReader.h"
#include "LayerReading.h"
#include "UsdaReader.h"

namespace pcache::usd {

namespace {

constexpr char kTextHeader[] = "#usda ";
constexpr std::size_t kListedPrims = 8;

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// An animated prim reads like "/World/cloth (Mesh, 100 points, 24 samples)", any other only
// "/World/cloth (Mesh)".
std::string Describe(const PointPrim& prim) {
  std::string text = prim.path + " (" + (prim.typeName.empty() ? "no type" : prim.typeName);
  if (prim.animated) {
    text += ", " + Count(static_cast<std::size_t>(prim.points), "point", "points") + ", " +
            Count(prim.times.size(), "sample", "samples");
  }
  return text + ")";
}

// "a, b, c and 4 more"
std::string Listing(const std::vector<std::string>& items) {
  std::string text;
  const std::size_t shown = std::min(items.size(), kListedPrims);
  for (std::size_t i = 0; i < shown; ++i) {
    // The last item is joined by " and " only when nothing is left out: 3 items give "a, b and c",
    // while 12 items give 8 joined by commas and then " and 4 more" from the line below the loop.
    if (i > 0) text += i + 1 == shown && shown == items.size() ? " and " : ", ";
    text += items[i];
  }
  if (shown < items.size()) text += " and " + std::to_string(items.size() - shown) + " more";
  return text;
}

// Empty when the layer takes nothing from other files, so NoneToRead can append the result as it
// is.
std::string CompositionWords(const LayerFacts& facts) {
  if (facts.composition.empty()) return "";
  return "; the layer takes " + Listing(facts.composition) +
         " from other files, and pcache reads one layer without them (flatten the stage into "
         "one layer first)";
}

// Why no prim of the layer serves, with what it has instead.
std::string NoneToRead(const Layer& layer) {
  std::vector<std::string> still;
  std::vector<std::string> otherTypes;
  for (const PointPrim& prim : layer.Prims()) {
    if (!prim.animated) {
      // A prim without samples whose type is not read either goes into neither list.
      if (prim.ReadType()) still.push_back(prim.path + " (" + prim.typeName + ")");
    } else if (!prim.ReadType()) {
      otherTypes.push_back(Describe(prim));
    }
  }
  std::string text = "no Mesh or Points prim of the layer has time-sampled points";
  if (!still.empty()) text += "; points without time samples: " + Listing(still);
  if (!otherTypes.empty()) {
    text +=
        "; time-sampled points of prims that are no Mesh or Points, which pcache does not "
        "read: " +
        Listing(otherTypes);
  }
  return text + CompositionWords(layer.Facts());
}

// Gives indices into Prims(), in the layer's order. A prim whose samples are unreadable still
// counts, so that Chosen can tell the reason instead of the prim dropping out of the choice.
std::vector<std::size_t> Candidates(const Layer& layer) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < layer.Prims().size(); ++i) {
    const PointPrim& prim = layer.Prims()[i];
    if (prim.animated && prim.ReadType()) found.push_back(i);
  }
  return found;
}

std::vector<std::string> Described(const Layer& layer, const std::vector<std::size_t>& prims) {
  std::vector<std::string> words;
  for (const std::size_t i : prims) words.push_back(Describe(layer.Prims()[i]));
  return words;
}

// The last check for a prim named by the user and for a sole candidate alike: a reason in
// `unreadable` becomes the error.
int Chosen(const Layer& layer, std::size_t index, std::string& error) {
  const PointPrim& prim = layer.Prims()[index];
  if (!prim.unreadable.empty()) {
    error = prim.path + ": " + prim.unreadable;
    return -1;
  }
  return static_cast<int>(index);
}

}  // namespace

std::optional<Encoding> RecogniseLayer(const unsigned char* first, std::size_t size) {
  if (size >= sizeof crate::kMagic && std::memcmp(first, crate::kMagic, sizeof crate::kMagic) == 0)
    return Encoding::kCrate;
  // sizeof counts the terminating zero, which the file does not hold, so 7 - 1 = 6 bytes are
  // compared.
  const std::size_t header = sizeof kTextHeader - 1;
  if (size >= header && std::memcmp(first, kTextHeader, header) == 0) return Encoding::kText;
  return std::nullopt;
}

double LayerFacts::TimeCodeRate() const {
  if (timeCodesPerSecond) return *timeCodesPerSecond;
  if (framesPerSecond) return *framesPerSecond;
  return 24;
}

void CompositionNotes::Note(const std::string& kind, const std::string& where) {
  Note(kind, where, where);
}

// `place` tells occurrences apart and `where` is what a message shows. The same kind at the same
// place counts once, as when one prim both prepends and appends references.
void CompositionNotes::Note(const std::string& kind, const std::string& place,
                            const std::string& where) {
  if (!noted_.insert(kind + '\n' + place).second) return;
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) {
    // kinds_ is looked up by key, so order_ keeps the sequence in which the kinds were first
    // noted, and Words follows it.
    order_.push_back(kind);
    found = kinds_.emplace(kind, Places()).first;
  }
  Places& places = found->second;
  // Only the first 3 places are kept as text, but all are counted: 5 places end in " (2 more)".
  if (places.first.size() < 3 && !where.empty()) places.first.push_back(where);
  ++places.count;
}

std::vector<std::string> CompositionNotes::Words() const {
  std::vector<std::string> words;
  for (const std::string& kind : order_) {
    const Places& places = kinds_.at(kind);
    std::string text = kind;
    if (!places.first.empty()) {
      text += " ";
      for (std::size_t i = 0; i < places.first.size(); ++i) {
        if (i > 0) text += ", ";
        text += places.first[i];
      }
      if (places.count > places.first.size()) {
        text += " (" + std::to_string(places.count - places.first.size()) + " more)";
      }
    }
    words.push_back(text);
  }
  return words;
}

// Needs `times` in rising order, since it looks only at the first and the last. Empty text means
// that they fit.
std::string TimeCodesBeyondFrames(const std::vector<double>& times) {
  if (times.empty()) return "";
  const double largest = std::numeric_limits<float>::max();
  for (const double time : {times.front(), times.back()}) {
    // Written as a negated <= so that a NaN, which fails every comparison, is refused too.
    if (!(std::fabs(time) <= largest)) {
      return "time code " + FormatShortest(time) +
             " lies beyond the frames a cache holds (32-bit numbers, up to about 3.4e38)";
    }
  }
  // Both ends can fit while their distance does not: from -3e38 to 3e38 is a span of 6e38.
  const double span = times.back() - times.front();
  if (!(span <= largest)) {
    return "its time codes span " + FormatShortest(span) + " frames, from " +
           FormatShortest(times.front()) + " to " + FormatShortest(times.back()) +
           ", more than a cache's 32-bit frames reach (about 3.4e38)";
  }
  return "";
}

std::unique_ptr<Layer> OpenLayer(std::unique_ptr<ByteSource> bytes, std::string& error) {
  unsigned char first[8] = {};
  // A file shorter than 8 bytes is read only as far as it goes, and RecogniseLayer is told that
  // size.
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::int64_t>(bytes->Size(), sizeof first));
  if (!bytes->Read(0, first, size)) {
    error = "the file could not be read";
    return nullptr;
  }
  const std::optional<Encoding> encoding = RecogniseLayer(first, size);
  if (!encoding) {
    error = "not a USD layer: it begins neither with the crate magic PXR-USDC nor with \"#usda\"";
    return nullptr;
  }
  if (*encoding == Encoding::kCrate) return OpenCrateLayer(std::move(bytes), error);
  return OpenTextLayer(std::move(bytes), error);
}

int ChoosePrim(const Layer& layer, const std::optional<std::string>& wanted, std::string& error) {
  const std::vector<std::size_t> candidates = Candidates(layer);
  if (wanted) {
    const std::string named = Shortened(*wanted, kQuotedText);
    for (std::size_t i = 0; i < layer.Prims().size(); ++i) {
      const PointPrim& prim = layer.Prims()[i];
      // The whole path is compared; `named` and prim.path may be shortened and serve the messages
      // only.
      if (!layer.IsAt(i, *wanted)) continue;
      if (!prim.ReadType()) {
        error = named + " is " + (prim.typeName.empty() ? "a prim of no type" : prim.typeName) +
                ", and pcache reads the points of Mesh and Points prims";
        return -1;
      }
      if (!prim.animated) {
        error = named + " has points without time samples: no animation to read";
        return -1;
      }
      return Chosen(layer, i, error);
    }
    error = "the layer has no prim " + named + " with points";
    // Without candidates there is nothing to list, so NoneToRead explains what the layer has in
    // their place.
    error += candidates.empty()
                 ? "; " + NoneToRead(layer)
                 : "; prims with time-sampled points: " + Listing(Described(layer, candidates));
    return -1;
  }
  if (candidates.empty()) {
    error = NoneToRead(layer);
    return -1;
  }
  if (candidates.size() > 1) {
    error = std::to_string(candidates.size()) +
            " prims have time-sampled points: " + Listing(Described(layer, candidates)) +
            "; --prim PATH chooses one";
    return -1;
  }
  return Chosen(layer, candidates.front(), error);
}

}  // namespace pcache::usd
