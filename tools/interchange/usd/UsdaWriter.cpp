// The text layer: the layer's metadata, then the root Xform and in it one
// prim whose attributes come in the order they can be written in one pass
// (the faces and texture coordinates, the points sample by sample as they
// arrive, then the extents, which are kept until the last sample).

#include <charconv>
#include <vector>

#include "LayerWriters.h"

namespace pcache::usd {

namespace {

// The most characters a float takes in the fewest digits ("-1.1754944e-38").
constexpr std::size_t kFloatText = 16;

// [(x, y, z), ...] of `count` tuples of `size` values, written in place: a
// sample of a large cache is millions of values.
void AppendTuples(std::string& text, const float* values, std::size_t count, std::size_t size) {
  // The text may already hold something, so the array starts at its old end. Room is made for the
  // longest case: a triple needs 2 parentheses, 3 * 16 characters, 2 inner separators of 2 and an
  // outer one of 2, which is 56, or 2 + 3 * (16 + 2).
  const std::size_t at = text.size();
  text.resize(at + 2 + count * (2 + size * (kFloatText + 2)));
  // Taken after the resize, which may move the characters.
  char* out = &text[at];
  char* const end = &text[0] + text.size();
  *out++ = '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      *out++ = ',';
      *out++ = ' ';
    }
    *out++ = '(';
    for (std::size_t k = 0; k < size; ++k) {
      if (k > 0) {
        *out++ = ',';
        *out++ = ' ';
      }
      // Without a precision, std::to_chars writes the fewest digits that read back as the same
      // float, and with a '.' in any locale.
      out = std::to_chars(out, end, values[i * size + k]).ptr;
    }
    *out++ = ')';
  }
  *out++ = ']';
  // Cuts off the unused room; a count of 0 leaves "[]".
  text.resize(static_cast<std::size_t>(out - text.data()));
}

void AppendInt(std::string& text, std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters. No terminator is written, so the end
  // comes from written.ptr.
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, written.ptr);
}

void AppendInts(std::string& text, const std::vector<std::int32_t>& values) {
  text += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    AppendInt(text, values[i]);
  }
  text += ']';
}

class TextWriter : public LayerWriter {
 public:
  TextWriter(const LayerPlan& plan, ByteSink& sink) : LayerWriter(plan, sink) {}

  bool Begin() {
    std::string text = "#usda 1.0\n(\n    defaultPrim = \"" + plan_.primName + "\"\n";
    if (plan_.samples > 0) {
      text += "    endTimeCode = " + TimeCodeText(plan_.TimeCode(plan_.samples - 1)) + "\n";
    }
    text += "    framesPerSecond = " + FormatShortest(plan_.timeCodesPerSecond) + "\n";
    text += "    metersPerUnit = " + FormatShortest(plan_.metersPerUnit) + "\n";
    if (plan_.samples > 0) text += "    startTimeCode = " + TimeCodeText(plan_.TimeCode(0)) + "\n";
    text += "    timeCodesPerSecond = " + FormatShortest(plan_.timeCodesPerSecond) + "\n";
    text += std::string("    upAxis = \"") + plan_.upAxis + "\"\n)\n\n";
    // The root is the asset a pipeline places and references: a component
    // whose one child holds the geometry.
    text += "def Xform \"" + plan_.primName + "\" (\n    kind = \"component\"\n)\n{\n";
    text += std::string("    def ") + (plan_.mesh ? "Mesh" : "Points") + " \"" + plan_.primName +
            "\"\n    {\n";
    if (const MeshTopology* mesh = plan_.mesh) {
      text += "        int[] faceVertexCounts = ";
      AppendInts(text, mesh->faceVertexCounts);
      text += "\n        int[] faceVertexIndices = ";
      AppendInts(text, mesh->faceVertexIndices);
      text += '\n';
      if (!mesh->st.empty()) {
        text += "        texCoord2f[] primvars:st = ";
        AppendTuples(text, mesh->st.data(), mesh->st.size() / 2, 2);
        text +=
            " (\n            interpolation = \"faceVarying\"\n        )\n"
            "        int[] primvars:st:indices = ";
        AppendInts(text, mesh->stIndices);
        text += '\n';
      }
      text += "        uniform token subdivisionScheme = \"none\"\n";
    }
    text += "        point3f[] points.timeSamples = {\n";
    return Put(text);
  }

 protected:
  bool Sample(const float* xyz, const float extent[6]) override {
    line_.clear();
    line_ += "            " + TimeCodeText(plan_.TimeCode(written_ - 1)) + ": ";
    AppendTuples(line_, xyz, std::size_t(plan_.points), 3);
    line_ += ",\n";
    extents_.insert(extents_.end(), extent, extent + 6);
    return Put(line_);
  }

  bool End() override {
    std::string text = "        }\n";
    if (plan_.points > 0) {
      text += "        float3[] extent.timeSamples = {\n";
      for (std::int32_t s = 0; s < plan_.samples; ++s) {
        text += "            " + TimeCodeText(plan_.TimeCode(s)) + ": ";
        AppendTuples(text, extents_.data() + 6 * std::size_t(s), 2, 3);
        text += ",\n";
      }
      text += "        }\n";
    }
    text += "    }\n}\n";
    return Put(text);
  }

 private:
  std::string line_;
  std::vector<float> extents_;
};

}  // namespace

std::unique_ptr<LayerWriter> StartTextWriter(const LayerPlan& plan, ByteSink& sink,
                                             std::string& error) {
  auto writer = std::make_unique<TextWriter>(plan, sink);
  // The opening text is written here because a constructor could not return the failure; the
  // caller gets null and the writer's error.
  if (!writer->Begin()) {
    error = writer->Error();
    return nullptr;
  }
  return writer;
}

}  // namespace pcache::usd
