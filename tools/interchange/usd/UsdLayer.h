#pragma once

// A USD layer as pcache reads it: what the layer says of time and space, and
// the prims that author points, with the time codes of their samples and,
// when asked, their faces. One layer only: what it takes from other files
// (sublayers, references, payloads, inherits, variants, value clips) is
// named, never followed.
//
// Both encodings are read, the text layer (.usda) and the binary crate file
// (.usdc, and .usd as applications write it), through one interface; each
// reader looks at the whole structure of the layer when it opens and reads a
// sample's positions only when they are asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSource.h"
#include "PathTable.h"

namespace pcache::usd {

enum class Encoding { kText, kCrate };

// Whether bytes that begin so are a USD layer, and which encoding: the crate
// file's magic, or the text layer's first line.
std::optional<Encoding> RecogniseLayer(const unsigned char* first, std::size_t size);

// The layer's metadata that tell time and space, as authored.
struct LayerFacts {
  std::optional<double> startTimeCode;
  std::optional<double> endTimeCode;
  std::optional<double> timeCodesPerSecond;
  std::optional<double> framesPerSecond;
  std::optional<double> metersPerUnit;
  std::string upAxis;  // "Y", "Z"; empty when not authored
  // What the layer takes from other files, in words ("sublayers",
  // "references on /World/chair"), the first few of each kind.
  std::vector<std::string> composition;

  // The rate of its time codes, as applications play it: the authored
  // timeCodesPerSecond, else framesPerSecond, else 24.
  double TimeCodeRate() const;
};

// A prim that authors `points`.
struct PointPrim {
  // Its path as a message quotes it: "/World/cloth", or for a long one its
  // last elements and depth (Layer::PathOf gives the whole).
  std::string path;
  std::string typeName;       // as authored ("Mesh"), a long one shortened; empty for none
  std::string valueType;      // of its points, "point3f[]"
  bool animated = false;      // the points have time samples
  std::vector<double> times;  // the time codes of the samples, rising
  std::int64_t points = 0;    // in each sample (of the first, when they differ)
  // Why its samples cannot be read as a cache, when they cannot ("the
  // sample at time code 5 holds 120 points where the first holds 100").
  std::string unreadable;
  // The prim or an ancestor with transforms, which pcache does not apply,
  // quoted as `path` is.
  std::string transformedAt;

  bool Readable() const { return animated && unreadable.empty(); }
  // Whether pcache reads prims of this type: Mesh and Points.
  bool ReadType() const { return typeName == "Mesh" || typeName == "Points"; }
};

// The faces of a Mesh prim, unchecked: what the layer holds.
struct PrimFaces {
  std::vector<std::int32_t> counts;   // faceVertexCounts
  std::vector<std::int32_t> indices;  // faceVertexIndices
};

class Layer {
 public:
  virtual ~Layer() = default;

  Encoding GetEncoding() const { return encoding_; }
  const LayerFacts& Facts() const { return facts_; }
  const std::vector<PointPrim>& Prims() const { return prims_; }
  // The whole path of prim `prim`, made when it is asked for.
  std::string PathOf(std::size_t prim) const { return primPathTable_->Text(primPaths_[prim]); }
  // Whether prim `prim` is at `path`.
  bool IsAt(std::size_t prim, std::string_view path) const {
    return primPathTable_->Is(primPaths_[prim], path);
  }

  // The positions of sample `sample` of prim `prim`: 3 * points values, bit
  // for bit as the layer holds them. False, with `error` set, when they
  // cannot be read.
  virtual bool ReadSample(std::size_t prim, std::size_t sample, float* xyz, std::string& error) = 0;
  // The faces that prim `prim` authors (faceVertexCounts, faceVertexIndices
  // as int[] defaults), as the layer holds them: both empty when it authors
  // neither. False, with `error` set, when they cannot be read.
  virtual bool ReadFaces(std::size_t prim, PrimFaces& faces, std::string& error) = 0;

 protected:
  Layer(Encoding encoding, std::unique_ptr<ByteSource> bytes)
      : encoding_(encoding), bytes_(std::move(bytes)) {}

  Encoding encoding_;
  std::unique_ptr<ByteSource> bytes_;
  LayerFacts facts_;
  std::vector<PointPrim> prims_;
  // Each prim's path in the reader's table.
  const PathTable* primPathTable_ = nullptr;
  std::vector<std::int32_t> primPaths_;
};

// Opens a layer of either encoding. Nothing, with `error` set, when the bytes
// are no USD layer or one that pcache cannot read, saying what is wrong.
std::unique_ptr<Layer> OpenLayer(std::unique_ptr<ByteSource> bytes, std::string& error);

// The prim to read as a cache: the one at `wanted`, or, when none is named,
// the one Mesh or Points prim whose points have time samples. -1, with
// `error` set, when there is none or several to choose from, saying which
// prims the layer holds.
int ChoosePrim(const Layer& layer, const std::optional<std::string>& wanted, std::string& error);

}  // namespace pcache::usd
