#pragma once

// The one builder of cache bytes for every test. Files are written value by
// value, so that a fixture can be checked against a hex dump; the magic and
// the header layouts are spelled out here, apart from the core's own
// constants, as an independent check of them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zrtest {

// Bytes built by appending: values little-endian, as caches hold them, or
// big-endian where a Big... call says so.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string raw) : data_(std::move(raw)) {}
  // Bytes given one by one, as a hex dump lists them.
  static Bytes Of(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.data_ += static_cast<char>(b);
    return out;
  }

  Bytes& Text(const std::string& text) {
    data_ += text;
    return *this;
  }
  Bytes& Int(std::int32_t value) { return Raw(&value); }
  Bytes& Float(float value) { return Raw(&value); }
  Bytes& Floats(std::initializer_list<float> values) {
    for (float v : values) Float(v);
    return *this;
  }
  // Big-endian values, as MDD files hold them.
  Bytes& BigInt(std::int32_t value) { return BigRaw(&value); }
  Bytes& BigFloat(float value) { return BigRaw(&value); }
  Bytes& Zeros(std::size_t count) {
    data_.append(count, '\0');
    return *this;
  }
  Bytes& Append(const Bytes& more) {
    data_ += more.data_;
    return *this;
  }
  Bytes& CutTo(std::size_t size) {
    data_.resize(size);
    return *this;
  }
  Bytes& CutBy(std::size_t count) { return CutTo(count < size() ? size() - count : 0); }
  // Overwrites the 4 bytes at `offset`, as an editor patching a file would.
  Bytes& PutInt(std::size_t offset, std::int32_t value) { return Put(offset, &value); }
  Bytes& PutFloat(std::size_t offset, float value) { return Put(offset, &value); }

  const std::string& str() const { return data_; }
  const char* data() const { return data_.data(); }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  // The 4-byte value at `offset`; 0 when the bytes do not reach it.
  std::int32_t IntAt(std::size_t offset) const { return ValueAt<std::int32_t>(offset); }
  float FloatAt(std::size_t offset) const { return ValueAt<float>(offset); }

  bool operator==(const Bytes& other) const { return data_ == other.data_; }
  bool operator!=(const Bytes& other) const { return data_ != other.data_; }
  friend Bytes operator+(Bytes a, const Bytes& b) { return a.Append(b); }

 private:
  Bytes& Raw(const void* value) {
    data_.append(static_cast<const char*>(value), 4);
    return *this;
  }
  Bytes& BigRaw(const void* value) {
    const unsigned char* bytes = static_cast<const unsigned char*>(value);
    for (int i = 3; i >= 0; --i) data_ += static_cast<char>(bytes[i]);
    return *this;
  }
  Bytes& Put(std::size_t offset, const void* value) {
    if (offset + 4 <= data_.size()) std::memcpy(&data_[offset], value, 4);
    return *this;
  }
  template <typename T>
  T ValueAt(std::size_t offset) const {
    T value{};
    if (offset + sizeof value <= data_.size()) std::memcpy(&value, &data_[offset], sizeof value);
    return value;
  }

  std::string data_;
};

// x, y, z of every point of one sample, as doubles; stored as float32.
using Sample = std::vector<double>;

// The 12 bytes of the PC2 magic: "POINTCACHE2" and a zero byte.
inline Bytes Pc2Magic() {
  return Bytes(std::string("POINTCACHE2", 12));
}

inline Bytes Pc2Header(std::int32_t points, float startFrame, float step, std::int32_t samples,
                       std::int32_t version = 1) {
  return Pc2Magic().Int(version).Int(points).Float(startFrame).Float(step).Int(samples);
}

inline Bytes PtsHeader(std::int32_t rate, std::int32_t samples, std::int32_t version = -100) {
  return Bytes().Int(version).Int(rate).Int(samples);
}

// The samples one after another, each value rounded to float32.
inline Bytes Body(const std::vector<Sample>& samples) {
  Bytes body;
  for (const Sample& sample : samples) {
    for (double value : sample) body.Float(static_cast<float>(value));
  }
  return body;
}

// The PTS trailer: the point count once for each sample.
inline Bytes PtsTrailer(std::int32_t points, std::int32_t samples) {
  Bytes trailer;
  for (std::int32_t s = 0; s < samples; ++s) trailer.Int(points);
  return trailer;
}

// A whole PC2 file; numSamplesInHeader, when given, is what the header says
// instead of the number of samples in the body.
inline Bytes Pc2File(std::int32_t points, float startFrame, float step,
                     const std::vector<Sample>& samples,
                     std::optional<std::int32_t> numSamplesInHeader = std::nullopt) {
  const auto count = numSamplesInHeader.value_or(static_cast<std::int32_t>(samples.size()));
  return Pc2Header(points, startFrame, step, count) + Body(samples);
}

// A whole PTS file, with its trailer unless told it was never closed.
inline Bytes PtsFile(std::int32_t points, std::int32_t rate, const std::vector<Sample>& samples,
                     bool trailer = true) {
  const auto count = static_cast<std::int32_t>(samples.size());
  Bytes file = PtsHeader(rate, count) + Body(samples);
  if (trailer) file.Append(PtsTrailer(points, count));
  return file;
}

// A whole MDD file: big-endian frame and point counts, one time in seconds
// per frame, then every frame's positions.
inline Bytes MddFile(std::int32_t points, const std::vector<float>& times,
                     const std::vector<Sample>& samples) {
  Bytes file;
  file.BigInt(static_cast<std::int32_t>(times.size())).BigInt(points);
  for (float time : times) file.BigFloat(time);
  for (const Sample& sample : samples) {
    for (double value : sample) file.BigFloat(static_cast<float>(value));
  }
  return file;
}

}  // namespace zrtest
