// Arbitrary bytes as a USD layer, text or crate by their first bytes (the
// seeds are both), read as pcache reads a layer: opened, each way of
// choosing a prim asked, every prim's faces and every sample of every prim
// that can be read read; and what was read written again by both writers
// and read back.
//
// What must hold: no crash, no read outside a buffer, no allocation beyond
// what the input's own bytes hold (libFuzzer's memory limit catches one);
// every refusal has a reason, and it and what a prim quotes are short; a prim that opens readable
// has rising time codes, and each of its samples reads; a layer written from what was read reads
// back bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UsdLayer.h"
#include "UsdWriter.h"

namespace {

using namespace pcache::usd;

// Samples read and written again per prim at most, so that an input of
// many samples costs no more than one of a few.
constexpr std::size_t kMaxSamples = 16;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_usd: %s\n", what.c_str());
  std::abort();
}

bool Finite(const std::vector<float>& values) {
  for (const float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Writes the samples as a layer of each encoding and reads them back.
void WriteAgain(const PointPrim& prim, const std::vector<std::vector<float>>& samples) {
  LayerPlan plan;
  plan.primName = MakeIdentifier(prim.path);
  plan.points = static_cast<std::int32_t>(prim.points);
  plan.samples = static_cast<std::int32_t>(samples.size());
  for (const Encoding encoding : {Encoding::kText, Encoding::kCrate}) {
    MemorySink sink;
    std::string error;
    auto writer = StartLayer(encoding, plan, sink, error);
    if (!writer) Broken("a layer of what was read cannot be started: " + error);
    for (const auto& sample : samples) {
      if (!writer->WriteSample(sample.data()))
        Broken("a sample read cannot be written: " + writer->Error());
    }
    if (!writer->Finish())
      Broken("a layer of what was read cannot be finished: " + writer->Error());
    auto layer = OpenLayer(std::make_unique<MemoryBytes>(sink.Bytes()), error);
    if (!layer || layer->Prims().size() != 1 || !layer->Prims()[0].Readable()) {
      Broken("a layer written cannot be read back: " + error);
    }
    for (std::size_t s = 0; s < samples.size(); ++s) {
      std::vector<float> back(samples[s].size());
      if (!layer->ReadSample(0, s, back.data(), error) ||
          (!back.empty() && std::memcmp(back.data(), samples[s].data(), 4 * back.size()) != 0)) {
        Broken("a sample written reads back otherwise");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto layer = OpenLayer(std::make_unique<MemoryBytes>(data, size), error);
  if (!layer) {
    if (error.empty()) Broken("a refusal without a reason");
    if (error.size() > 16 * kQuotedText)
      Broken("a refusal of " + std::to_string(error.size()) + " bytes");
    return 0;
  }
  if (ChoosePrim(*layer, std::nullopt, error) < 0 && error.empty()) {
    Broken("no prim chosen, without a reason");
  }
  for (const std::string& words : layer->Facts().composition) {
    if (words.size() > 8 * kQuotedText) Broken("a composition note is not short");
  }
  for (std::size_t i = 0; i < layer->Prims().size(); ++i) {
    const PointPrim& prim = layer->Prims()[i];
    error.clear();
    const std::string path = layer->PathOf(i);
    if (!layer->IsAt(i, path)) Broken("a prim is not at its own path");
    if (prim.path.size() > 2 * kQuotedText || prim.transformedAt.size() > 2 * kQuotedText ||
        prim.typeName.size() > 2 * kQuotedText || prim.valueType.size() > 2 * kQuotedText ||
        prim.unreadable.size() > 8 * kQuotedText) {
      Broken("what a prim quotes is not short");
    }
    const int chosen = ChoosePrim(*layer, path, error);
    if (chosen < 0 ? error.empty() : !layer->IsAt(std::size_t(chosen), path)) {
      Broken("a prim chosen by its path is another, or refused without a reason");
    }
    PrimFaces faces;
    error.clear();
    if (!layer->ReadFaces(i, faces, error) && (error.empty() || error.size() > 16 * kQuotedText)) {
      Broken("faces refused without a short reason");
    }
    if (!prim.Readable()) continue;
    for (std::size_t s = 1; s < prim.times.size(); ++s) {
      if (!(prim.times[s - 1] < prim.times[s])) Broken("time codes that do not rise");
    }
    std::vector<std::vector<float>> samples;
    bool finite = true;
    for (std::size_t s = 0; s < prim.times.size() && s < kMaxSamples; ++s) {
      std::vector<float> xyz(static_cast<std::size_t>(prim.points) * 3);
      if (!layer->ReadSample(i, s, xyz.data(), error)) {
        // Only text is parsed as it is read, and says where it is wrong.
        if (layer->GetEncoding() == Encoding::kCrate || error.empty()) {
          Broken("a sample of a readable prim does not read: " + error);
        }
        finite = false;
        break;
      }
      finite = finite && Finite(xyz);
      samples.push_back(std::move(xyz));
    }
    if (finite && !samples.empty()) WriteAgain(prim, samples);
  }
  return 0;
}
