// The text reader on small layers: what it finds (the layer's time and
// space, the prims with points, their samples bit for bit), what it passes
// over, what it names as taken from other files, what makes a prim
// unreadable, where it refuses a text and why; and how a prim is chosen.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UsdLayer.h"

namespace {

using pcache::usd::ChoosePrim;
using pcache::usd::Layer;
using pcache::usd::MemoryBytes;
using pcache::usd::OpenLayer;

// Null means the text was refused, with the reason in `error`. The layer reads from its own copy
// of the bytes, so `text` need not outlive the call.
std::unique_ptr<Layer> Open(const std::string& text, std::string& error) {
  std::vector<unsigned char> bytes(text.begin(), text.end());
  return OpenLayer(std::make_unique<MemoryBytes>(std::move(bytes)), error);
}

// For texts that should open. The check here does not stop the test, so callers assert that the
// layer is not null before they use it.
std::unique_ptr<Layer> Open(const std::string& text) {
  std::string error;
  auto layer = Open(text, error);
  EXPECT_NE(layer, nullptr) << error;
  return layer;
}

// `prim` is an index into Prims() and `sample` one into that prim's `times`, not a time code. The
// reader fills three floats for each point, so the buffer is sized from the prim's own count.
std::vector<float> Sample(Layer& layer, std::size_t prim, std::size_t sample) {
  std::vector<float> xyz(static_cast<std::size_t>(layer.Prims()[prim].points) * 3);
  std::string error;
  EXPECT_TRUE(layer.ReadSample(prim, sample, xyz.data(), error)) << error;
  return xyz;
}

// Comparing floats with == would let -0 pass for 0, so the bytes are compared. The sizes go first,
// since memcmp would otherwise read past the shorter one.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), 4 * a.size()) == 0;
}

// The layer is full of things that could mislead a scanner: unbalanced brackets in a string and in
// a comment inside an array, a comma after the last element, a quoted key with a space, and
// samples that are not in time order. Prims with points sit beside attributes the reader has to
// pass over.
const char kShot[] = R"(#usda 1.0
(
    "A layer of one animated mesh."
    customLayerData = {
        string note = "(brackets] in a string {"
    }
    endTimeCode = 3
    framesPerSecond = 30
    metersPerUnit = 0.01
    startTimeCode = 1
    timeCodesPerSecond = 48
    upAxis = "Y"
)

/* a block comment */
def Xform "World" (
    kind = "assembly"
)
{
    uniform token[] xformOpOrder = ["xformOp:translate"]
    double3 xformOp:translate.timeSamples = { 1: (0, 0, 0), 3: (1, 0, 0) }

    def Mesh "cloth" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        rel material:binding = </World/Looks/red>
        point3f[] points.timeSamples = {
            3: [(1e-45, -0, 3.4028235e+38), (0.1, 2, 3), (-inf, inf, 7)],
            1: [(0, 0, 0),  # a comment inside the array ]
                (1, 2, 3), (4, 5, 6)],
            2.5: [(1, -2.5e-3, .5), (0, 0, 0), (0, 0, 0),],
        }
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] (
            interpolation = "faceVarying"
        )
        dictionary customData = {
            double3 "strange key" = (1, 2, 3)
        }
    }

    def Points "static"
    {
        point3f[] points = [(0, 0, 0)]
    }
}
)";

TEST(UsdaReader, ReadsTheLayerAndEachSampleBitForBit) {
  auto layer = Open(kShot);
  ASSERT_NE(layer, nullptr);
  const auto& facts = layer->Facts();
  EXPECT_EQ(facts.startTimeCode, 1);
  EXPECT_EQ(facts.endTimeCode, 3);
  EXPECT_EQ(facts.timeCodesPerSecond, 48);
  // With both rates given, the time code rate is timeCodesPerSecond, 48, and not the 30 frames per
  // second.
  EXPECT_EQ(facts.TimeCodeRate(), 48);
  EXPECT_EQ(facts.framesPerSecond, 30);
  EXPECT_EQ(facts.metersPerUnit, 0.01);
  EXPECT_EQ(facts.upAxis, "Y");
  EXPECT_TRUE(facts.composition.empty());

  ASSERT_EQ(layer->Prims().size(), 2u);
  const auto& cloth = layer->Prims()[0];
  EXPECT_EQ(cloth.path, "/World/cloth");
  EXPECT_EQ(cloth.typeName, "Mesh");
  EXPECT_EQ(cloth.valueType, "point3f[]");
  EXPECT_TRUE(cloth.Readable()) << cloth.unreadable;
  EXPECT_EQ(cloth.points, 3);
  // The text lists 3, 1, 2.5; the reader sorts them, and sample indices follow the sorted order.
  // Sample 0 below is therefore time code 1, the second in the text.
  EXPECT_EQ(cloth.times, (std::vector<double>{1, 2.5, 3}));
  // The cloth has no transform of its own; the prim above it has the xformOps, and its path is
  // what is reported.
  EXPECT_EQ(cloth.transformedAt, "/World");
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(SameBits(Sample(*layer, 0, 0), {0, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(SameBits(Sample(*layer, 0, 1), {1, -2.5e-3f, 0.5f, 0, 0, 0, 0, 0, 0}));
  // Values at the edges of a float: the smallest denormal, a zero that keeps its sign, the largest
  // finite number and both infinities.
  EXPECT_TRUE(
      SameBits(Sample(*layer, 0, 2), {1e-45f, -0.0f, 3.4028235e+38f, 0.1f, 2, 3, -inf, inf, 7}));

  // A prim with points but no time samples is still listed, only not as animated. That leaves one
  // candidate, so ChoosePrim needs no path and returns index 0.
  const auto& still = layer->Prims()[1];
  EXPECT_EQ(still.path, "/World/static");
  EXPECT_FALSE(still.animated);
  std::string error;
  EXPECT_EQ(ChoosePrim(*layer, std::nullopt, error), 0) << error;
}

TEST(UsdaReader, NamesWhatTheLayerTakesFromOtherFiles) {
  // The chair mentions variants three times, as a selection, as the name of a set and as the set
  // itself, and must still give a single entry below.
  auto layer = Open(R"(#usda 1.0
(
    subLayers = [@./anim.usda@ (offset = 10), @base.usda@]
)
def "chair" (
    prepend references = @./chair.usda@</Chair> (offset = 2)
    variants = {
        string look = "red"
    }
    prepend variantSets = "look"
)
{
    variantSet "look" = {
        "red" {
            def Mesh "inside"
            {
                point3f[] points.timeSamples = { 1: [(0, 0, 0)] }
            }
        }
    }
}
over "lamp" (payload = @lamp.usd@</Lamp>)
{
}
)");
  ASSERT_NE(layer, nullptr);
  // Sublayers belong to the whole layer and are named by file; the other entries are named by the
  // prim that has them. The offsets are dropped.
  EXPECT_EQ(
      layer->Facts().composition,
      (std::vector<std::string>{"sublayers @./anim.usda@, @base.usda@", "references on /chair",
                                "variants on /chair", "payloads on /lamp"}));
  // A prim inside a variant is taken only when the variant is.
  EXPECT_TRUE(layer->Prims().empty());
  std::string error;
  // With nothing to choose, the result is -1 and the message lists all four entries, to tell the
  // user where the points may be.
  EXPECT_EQ(ChoosePrim(*layer, std::nullopt, error), -1);
  EXPECT_EQ(error,
            "no Mesh or Points prim of the layer has time-sampled points; the layer takes "
            "sublayers @./anim.usda@, @base.usda@, references on /chair, variants on /chair and "
            "payloads on /lamp from other files, and pcache reads one layer without them (flatten "
            "the stage into one layer first)");
}

TEST(UsdaReader, SaysWhyAPrimsSamplesAreNoCache) {
  struct Case {
    const char* name;
    const char* attribute;
    const char* why;
  };
  // "twice" writes one time as 1 and as 1.0, so times have to be compared as numbers and not as
  // text. "double" is refused rather than narrowed to float.
  const Case cases[] = {
      {"blocked", "point3f[] points.timeSamples = { 1: [(0, 0, 0)], 2: None }",
       "the sample at time code 2 is blocked (None)"},
      {"counts", "point3f[] points.timeSamples = { 1: [(0, 0, 0)], 2: [(0, 0, 0), (1, 1, 1)] }",
       "the sample at time code 2 (line 4) holds 2 points where the first holds 1"},
      {"twice", "point3f[] points.timeSamples = { 1: [(0, 0, 0)], 1.0: [(0, 0, 0)] }",
       "time code 1 has two samples"},
      {"double", "point3d[] points.timeSamples = { 1: [(0, 0, 0)] }",
       "its points are point3d[], and pcache reads points of 32-bit float triples"},
  };
  for (const Case& c : cases) {
    auto layer = Open(std::string("#usda 1.0\ndef Mesh \"m\"\n{\n    ") + c.attribute + "\n}\n");
    // Bad samples do not make the whole layer fail: it opens, the prim stays listed, and
    // `unreadable` holds the reason.
    ASSERT_NE(layer, nullptr) << c.name;
    ASSERT_EQ(layer->Prims().size(), 1u) << c.name;
    EXPECT_NE(layer->Prims()[0].unreadable.find(c.why), std::string::npos)
        << c.name << ": " << layer->Prims()[0].unreadable;
    std::string error;
    EXPECT_EQ(ChoosePrim(*layer, std::nullopt, error), -1) << c.name;
    // The same reason reaches the user with the prim's path in front.
    EXPECT_EQ(error.rfind("/m: " + std::string(c.why), 0), 0u) << c.name << ": " << error;
  }
}

TEST(UsdaReader, RefusesTextsItCannotRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"#usda 2.0\n", "line 1: a text layer begins with \"#usda 1.0\""},
      {"#usda 1.0 trailing\n", "line 1: a text layer begins with \"#usda 1.0\""},
      {"#usda 1.0\ndef Mesh \"m\" {\n", "line 2: the prim /m is never closed"},
      {"#usda 1.0\ndef Mesh \"m\"\n{\n  point3f[] points.timeSamples = { 1: [(0, 0, 0)\n}\n",
       "line 5: the points of time code 1 hold something other than triples of numbers"},
      {"#usda 1.0\n(\n  startTimeCode = \"one\"\n)\n", "line 3: startTimeCode is no number"},
      {"#usda 1.0\ndef Mesh \"m\" { int[] a = [1, 2) }\n", "line 2: ')' closes '['"},
      {"#usda 1.0\ndef Mesh \"m\" { string s = \"open\n}\n", "line 2: a string is never closed"},
      {"#usda 1.0\n$\n", "line 2: unexpected character '$'"},
      {"#usda 1.0\ndef Mesh \"m\" { point3f[] points.timeSamples = { x: [] } }\n",
       "line 2: expected a time code, found \"x\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Open(c.text, error), nullptr) << c.text;
    // Messages are compared whole, so a change of wording or of line counting in the reader shows
    // up here.
    EXPECT_EQ(error, std::string("not a text layer pcache can read: ") + c.error) << c.text;
  }
  // These 300 prims are never closed either, yet the error has to be about depth: the limit
  // applies while prims are being opened, before the end of the text is reached.
  std::string deep = "#usda 1.0\n";
  for (int i = 0; i < 300; ++i) deep += "def \"p\" {\n";
  std::string error;
  EXPECT_EQ(Open(deep, error), nullptr);
  EXPECT_NE(error.find("prims nest deeper than any scene's"), std::string::npos) << error;
}

// Opening a layer checks the structure of its arrays but not each number in them. The "3e"
// therefore goes unnoticed until its sample is read, and the sample before it stays readable.
TEST(UsdaReader, ASampleThatIsNoNumbersFailsWhenItIsRead) {
  auto layer = Open(
      "#usda 1.0\ndef Points \"p\"\n{\n    point3f[] points.timeSamples = {\n"
      "        1: [(0, 0, 0)],\n        2: [(1, 2, 3e)],\n    }\n}\n");
  ASSERT_NE(layer, nullptr);
  // Room for one point, which is what each sample of this prim holds.
  std::vector<float> xyz(3);
  std::string error;
  EXPECT_TRUE(layer->ReadSample(0, 0, xyz.data(), error)) << error;
  EXPECT_FALSE(layer->ReadSample(0, 1, xyz.data(), error));
  EXPECT_EQ(error, "line 6: \"3e\" is no number");
}

TEST(ChoosePrim, NamesThePrimsToChooseFrom) {
  auto layer = Open(R"(#usda 1.0
def Mesh "a"
{
    point3f[] points.timeSamples = { 1: [(0, 0, 0)], 2: [(1, 1, 1)] }
}
def Points "b"
{
    point3f[] points.timeSamples = { 1: [(0, 0, 0), (1, 1, 1)] }
}
def Mesh "still"
{
    point3f[] points = [(0, 0, 0)]
}
def BasisCurves "hair"
{
    point3f[] points.timeSamples = { 1: [(0, 0, 0)] }
}
)");
  ASSERT_NE(layer, nullptr);
  struct Case {
    std::optional<std::string> wanted;
    int chosen;
    const char* error;
  };
  // `chosen` is the index in Prims(), or -1 with a message. Without a path, two candidates are too
  // many to guess between; "still" and "hair" are not counted, the first for having no time
  // samples, the second for its type. Asked for by path, each gets its own reason.
  const Case cases[] = {
      {std::nullopt, -1,
       "2 prims have time-sampled points: /a (Mesh, 1 point, 2 samples) and /b (Points, 2 points, "
       "1 sample); --prim PATH chooses one"},
      {"/b", 1, ""},
      {"/a", 0, ""},
      {"/still", -1, "/still has points without time samples: no animation to read"},
      {"/hair", -1, "/hair is BasisCurves, and pcache reads the points of Mesh and Points prims"},
      {"/c", -1,
       "the layer has no prim /c with points; prims with time-sampled points: /a (Mesh, 1 point, 2 "
       "samples) and /b (Points, 2 points, 1 sample)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ChoosePrim(*layer, c.wanted, error), c.chosen) << c.wanted.value_or("none");
    // `error` is new in each turn, so the empty string expected for /a and /b means a successful
    // choice leaves it untouched or empty.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
