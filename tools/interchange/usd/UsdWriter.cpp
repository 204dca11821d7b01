/*
 * Checks a plan for a layer, feeds the samples to a text or crate writer, and carries the
 * resulting bytes to memory or to a file. StartLayer must accept the plan first; then WriteSample
 * is called once per planned sample, in order, and Finish closes the layer. The base writer checks
 * each sample and works out its extent before the encoding's own Sample sees it, and its first
 * error sticks, so later calls fail as well. LayerFile wraps the same sequence around a buffered
 * file that is committed only after Finish succeeds.
 */
#include "UsdWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "LayerWriters.h"

namespace pcache::usd {

namespace {

constexpr std::size_t kFileBuffer = 1 << 20;

bool IdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Returns the fault as a phrase that StartLayer puts into "a layer of ... cannot be written", or
// empty text for a plan that passes.
std::string CheckPlan(const LayerPlan& plan) {
  if (plan.points < 0 || plan.samples < 0) return "a negative count";
  if (plan.upAxis != 'Y' && plan.upAxis != 'Z') return "an up axis other than Y and Z";
  if (!(std::isfinite(plan.timeCodesPerSecond) && plan.timeCodesPerSecond > 0)) {
    return "a rate of time codes that is no number above 0";
  }
  if (!(std::isfinite(plan.metersPerUnit) && plan.metersPerUnit > 0)) {
    return "metres per unit that are no number above 0";
  }
  for (std::int32_t s = 0; s < plan.samples; ++s) {
    if (!std::isfinite(plan.TimeCode(s))) {
      return "sample " + std::to_string(s) + " lies on no frame that a float holds";
    }
    // Each sample needs a time code of its own, as a float32 frame.
    if (s > 0 && !(plan.TimeCode(s) > plan.TimeCode(s - 1))) {
      // With start 16777216 and step 1, sample 1 would lie at 16777217, which a float rounds to
      // 16777216, the frame of sample 0. A step of 0 or below ends here too.
      return "sample " + std::to_string(s) + " on the frame of sample " + std::to_string(s - 1) +
             " (as a float32 frame, " + FormatShortest(plan.TimeCode(s)) + ")";
    }
  }
  if (!plan.mesh) return "";
  const MeshTopology& mesh = *plan.mesh;
  // Summed in 64 bits, because many 32-bit counts together can pass the 32-bit range.
  std::int64_t corners = 0;
  for (const std::int32_t count : mesh.faceVertexCounts) {
    if (count < 3) return "a face of fewer than 3 corners";
    corners += count;
  }
  if (corners != std::int64_t(mesh.faceVertexIndices.size()))
    return "faces whose corners do not add up";
  for (const std::int32_t index : mesh.faceVertexIndices) {
    if (index < 0 || index >= plan.points) return "a face corner that names no point";
  }
  // Texture coordinates are optional, but as soon as either list holds something, both have to fit
  // the faces.
  if (mesh.st.empty() && mesh.stIndices.empty()) return "";
  if (mesh.st.size() % 2 != 0 || mesh.stIndices.size() != mesh.faceVertexIndices.size()) {
    return "texture coordinates that do not fit the faces";
  }
  for (const std::int32_t index : mesh.stIndices) {
    // `st` holds pairs, so 8 floats are 4 coordinates and the indices 0 to 3 pass.
    if (index < 0 || std::size_t(index) >= mesh.st.size() / 2) {
      return "a face corner that names no texture coordinate";
    }
  }
  return "";
}

}  // namespace

// Worked out from `start` for every sample instead of adding step after step, so that rounding
// errors do not pile up.
double LayerPlan::TimeCode(std::int32_t sample) const {
  return static_cast<float>(start + double(sample) * step);
}

std::string MakeIdentifier(const std::string& name) {
  std::string identifier;
  // "2nd mesh" becomes "2nd_mesh" here and "_2nd_mesh" below. An empty name ends as "_".
  for (const char c : name) identifier += IdentifierStart(c) || (c >= '0' && c <= '9') ? c : '_';
  if (identifier.empty() || !IdentifierStart(identifier[0])) identifier.insert(0, "_");
  return identifier;
}

std::string TimeCodeText(double timeCode) {
  char text[400];
  // The cast picks the shortest digits for a float: the float nearest 0.1 is written "0.1", where
  // the same value as a double would need "0.10000000149011612".
  const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(timeCode),
                                     std::chars_format::fixed);
  return std::string(text, written.ptr);
}

bool MemorySink::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
  return true;
}

bool LayerWriter::WriteSample(const float* xyz) {
  if (!error_.empty()) return false;
  if (written_ >= plan_.samples) return Failed("more samples than the layer was planned for");
  float extent[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < std::size_t(plan_.points) * 3; ++i) {
    const float value = xyz[i];
    if (!std::isfinite(value)) {
      return Failed("point " + std::to_string(i / 3) + " of sample " + std::to_string(written_) +
                    " has " + std::string(1, "xyz"[i % 3]) + " = " + FormatShortest(value) +
                    ", and a USD layer's points and extents are written as finite numbers only");
    }
    const std::size_t axis = i % 3;
    // The first point sets both ends of the extent; starting from the zeros would pull the origin
    // into it. With no points the extent stays all zeros.
    if (i < 3) {
      extent[axis] = extent[axis + 3] = value;
    } else {
      extent[axis] = std::min(extent[axis], value);
      extent[axis + 3] = std::max(extent[axis + 3], value);
    }
  }
  // Counted before the call, so a writer's Sample sees written_ with its own sample included.
  ++written_;
  return Sample(xyz, extent);
}

bool LayerWriter::Finish() {
  if (!error_.empty()) return false;
  if (written_ != plan_.samples) {
    return Failed(std::to_string(written_) + " samples written of the " +
                  std::to_string(plan_.samples) + " planned");
  }
  return End();
}

bool LayerWriter::Put(const void* data, std::size_t size) {
  if (!error_.empty()) return false;
  if (!sink_.Write(data, size)) return Failed(sink_.Error());
  return true;
}

// Keeps the first reason. Once error_ is set, WriteSample, Put and Finish return false at once.
bool LayerWriter::Failed(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

// The writer holds a reference to `sink`, which must outlive it. The plan is copied, but its
// `mesh` still points to the caller's topology.
std::unique_ptr<LayerWriter> StartLayer(Encoding encoding, const LayerPlan& plan, ByteSink& sink,
                                        std::string& error) {
  const std::string wrong = CheckPlan(plan);
  if (!wrong.empty()) {
    error = "a layer of " + wrong + " cannot be written";
    return nullptr;
  }
  return encoding == Encoding::kText ? StartTextWriter(plan, sink, error)
                                     : StartCrateWriter(plan, sink, error);
}

bool LayerFile::FileSink::Begin(const std::string& path) {
  buffer_.reserve(kFileBuffer);
  return output_.Begin(path.c_str());
}

bool LayerFile::FileSink::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // What is buffered goes out before bytes that do not fit beside it. A block of a full buffer's
  // size or more therefore finds the buffer empty and can be written directly without overtaking
  // earlier bytes.
  if (buffer_.size() + size > kFileBuffer && !Flush()) return false;
  if (size >= kFileBuffer) return output_.Write(bytes, size);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

// The buffer is emptied even when the write fails.
bool LayerFile::FileSink::Flush() {
  const bool written = buffer_.empty() || output_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

bool LayerFile::FileSink::Commit() {
  return Flush() && output_.Commit();
}

bool LayerFile::Begin(const std::string& path, Encoding encoding, const LayerPlan& plan) {
  if (!sink_.Begin(path)) {
    error_ = sink_.Error();
    return false;
  }
  writer_ = StartLayer(encoding, plan, sink_, error_);
  return writer_ != nullptr;
}

// Needs a Begin that returned true, since writer_ is null otherwise; the same holds for Commit.
bool LayerFile::WriteSample(const float* xyz) {
  if (!writer_->WriteSample(xyz)) {
    error_ = writer_->Error();
    return false;
  }
  return true;
}

bool LayerFile::Commit() {
  if (!writer_->Finish()) {
    error_ = writer_->Error();
    return false;
  }
  // Reached only when every planned sample was written and the writer closed the layer, so an
  // incomplete layer is not committed.
  if (!sink_.Commit()) {
    error_ = sink_.Error();
    return false;
  }
  return true;
}

}  // namespace pcache::usd
