#pragma once

// Writing a point cache as a USD layer of one asset: an Xform root of kind
// component, and in it one prim of the same name, a Mesh with the faces of
// a rest mesh, or a Points prim without them, whose points are sampled
// at one time code per sample, with the extent of each sample, and the
// layer's time range, rate, up axis and units. Text or crate; every file
// through the core's FileReplacement, complete or untouched.
//
// The positions arrive as the caller's conversion left them; the plan says
// what they are (which axis is up, how many metres a unit is), and the
// layer states it. Values are written bit for bit: in the text, each float
// in the fewest digits that give it back exactly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileReplacement.h"
#include "UsdLayer.h"

namespace pcache::usd {

// The faces of a rest mesh, as a Mesh prim holds them.
struct MeshTopology {
  std::vector<std::int32_t> faceVertexCounts;
  std::vector<std::int32_t> faceVertexIndices;
  // Texture coordinates, when the mesh has them: (u, v) pairs, and for each
  // face corner, in the order of faceVertexIndices, the pair it takes.
  std::vector<float> st;
  std::vector<std::int32_t> stIndices;
};

struct LayerPlan {
  std::string primName;                // of both prims, a valid identifier (MakeIdentifier)
  const MeshTopology* mesh = nullptr;  // a Points prim without one
  std::int32_t points = 0;
  std::int32_t samples = 0;
  // Sample s lies at frame start + s * step: its time code is that frame,
  // as the float32 that caches keep frames in.
  double start = 0;
  double step = 1;
  double timeCodesPerSecond = 24;
  // What the positions are: the axis that is up ('Y' or 'Z'), and the
  // metres in a unit, always written: a reader that finds none takes
  // centimetres.
  char upAxis = 'Z';
  double metersPerUnit = 1;

  double TimeCode(std::int32_t sample) const;
};

// A prim name that USD takes: letters, digits and '_', not beginning with a
// digit; every other byte becomes '_', and a leading digit gets a '_' before it.
std::string MakeIdentifier(const std::string& name);

// Where a layer's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False, with Error() set, when the bytes could not be written.
  virtual bool Write(const void* data, std::size_t size) = 0;
  virtual std::string Error() const = 0;
};

class MemorySink : public ByteSink {
 public:
  bool Write(const void* data, std::size_t size) override;
  std::string Error() const override { return ""; }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

class LayerWriter {
 public:
  virtual ~LayerWriter() = default;
  // The next sample, 3 * points values. False, with Error() set, when it
  // cannot be written: a value that is no finite number (a layer's extents
  // and its text hold finite numbers), or bytes the sink did not take.
  bool WriteSample(const float* xyz);
  // Completes the layer once every sample was written.
  bool Finish();
  const std::string& Error() const { return error_; }

 protected:
  LayerWriter(const LayerPlan& plan, ByteSink& sink) : plan_(plan), sink_(sink) {}
  // A sample, checked, with its extent (min x, y, z, max x, y, z).
  virtual bool Sample(const float* xyz, const float extent[6]) = 0;
  virtual bool End() = 0;
  bool Put(const void* data, std::size_t size);
  bool Put(const std::string& text) { return Put(text.data(), text.size()); }
  bool Failed(const std::string& why);

  LayerPlan plan_;
  ByteSink& sink_;
  std::int32_t written_ = 0;
  std::string error_;
};

// Checks the plan (the topology's indices name points and texture
// coordinates that exist) and starts the layer. Nothing, with `error` set,
// when it cannot be written.
std::unique_ptr<LayerWriter> StartLayer(Encoding encoding, const LayerPlan& plan, ByteSink& sink,
                                        std::string& error);

// A layer written to a file, complete or not at all.
class LayerFile {
 public:
  bool Begin(const std::string& path, Encoding encoding, const LayerPlan& plan);
  bool WriteSample(const float* xyz);
  // Completes the file once every sample was written; false on any failure,
  // the target then left as it was.
  bool Commit();
  const std::string& Error() const { return error_; }
  // True when the target was written in place (it has other names) and a
  // failure cut it: Error() says what it lost.
  bool LostEarlierContent() const { return sink_.LostEarlierContent(); }

 private:
  class FileSink : public ByteSink {
   public:
    bool Begin(const std::string& path);
    bool Write(const void* data, std::size_t size) override;
    bool Commit();
    std::string Error() const override { return output_.ErrorText(); }
    bool LostEarlierContent() const { return output_.LostEarlierContent(); }

   private:
    bool Flush();
    FileReplacement output_;
    std::vector<unsigned char> buffer_;
  };

  FileSink sink_;
  std::unique_ptr<LayerWriter> writer_;
  std::string error_;
};

}  // namespace pcache::usd
