// The writers of both encodings: the text as it is laid out, every sample
// read back bit for bit by the readers, the layer's facts, and what a
// writer refuses before it writes anything.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "UsdLayer.h"
#include "UsdWriter.h"

namespace {

using namespace pcache::usd;

// Two samples of three points, with values at the edges of float32.
const std::vector<std::vector<float>> kSamples = {
    {-0.0f, 1e-45f, 3.4028235e+38f, 0.1f, 1.0f / 3, -2.5f, 1.17549435e-38f, -123456.79f, 7},
    {1, 2, 3, 4, 5, 6, 7, 8, 9.5f},
};

// With uv the mesh gets three texture coordinates, laid flat as u, v pairs, and one coordinate
// index per face corner; without it both lists stay empty. The corners name points 0 to 2, which
// fits the three points that Plan promises. Cases further down rely on these exact values when
// they break one of them.
MeshTopology Triangle(bool uv) {
  MeshTopology mesh;
  mesh.faceVertexCounts = {3};
  mesh.faceVertexIndices = {0, 1, 2};
  if (uv) {
    mesh.st = {0, 0, 1, 0, 0.5f, 1};
    mesh.stIndices = {0, 1, 2};
  }
  return mesh;
}

// The plan holds the mesh by pointer only, so the mesh must live as long as the plan is used, and
// a change made to the mesh afterwards is seen through the plan. A null mesh gives a Points prim
// instead of a Mesh.
LayerPlan Plan(const MeshTopology* mesh) {
  LayerPlan plan;
  plan.primName = "walk";
  plan.mesh = mesh;
  plan.points = 3;
  plan.samples = 2;
  plan.start = 1;
  // Sample s lies at start + s * step, so sample 1 lies at 1 + 1 * 0.5 = 1.5, the endTimeCode the
  // tests below expect.
  plan.step = 0.5;
  plan.timeCodesPerSecond = 30;
  plan.metersPerUnit = 0.01;
  return plan;
}

// Takes a writer through its whole course: StartLayer, one WriteSample per sample in order, then
// Finish, and only then are the bytes taken. The number of samples must equal plan.samples, so a
// test that changes that count has to pass samples of its own.
std::vector<unsigned char> Written(Encoding encoding, const LayerPlan& plan,
                                   const std::vector<std::vector<float>>& samples = kSamples) {
  MemorySink sink;
  std::string error;
  auto writer = StartLayer(encoding, plan, sink, error);
  EXPECT_NE(writer, nullptr) << error;
  // EXPECT records the failure but does not stop, and gtest's ASSERT cannot be used in a function
  // that returns a value. Without this return the null writer would be dereferenced below.
  if (!writer) return {};
  for (const auto& sample : samples)
    EXPECT_TRUE(writer->WriteSample(sample.data())) << writer->Error();
  EXPECT_TRUE(writer->Finish()) << writer->Error();
  return sink.Bytes();
}

// Returns null after recording the failure and its reason, so a caller has to ASSERT on the result
// before it uses the layer.
std::unique_ptr<Layer> ReadBack(const std::vector<unsigned char>& bytes) {
  std::string error;
  auto layer = OpenLayer(std::make_unique<MemoryBytes>(bytes), error);
  EXPECT_NE(layer, nullptr) << error;
  return layer;
}

TEST(UsdWriter, TextLaysOutTheLayerWithTheShortestDigits) {
  const MeshTopology mesh = Triangle(true);
  const auto bytes = Written(Encoding::kText, Plan(&mesh));
  // Each float is written with the fewest digits that read back to the same bits: 1.17549435e-38
  // comes out as 1.1754944e-38, and a third as 0.33333334. The extent holds the least and greatest
  // value per axis, not two of the points: in sample 0 the y values 1e-45, 0.33333334 and
  // -123456.79 give -123456.79 and 0.33333334.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"(#usda 1.0
(
    defaultPrim = "walk"
    endTimeCode = 1.5
    framesPerSecond = 30
    metersPerUnit = 0.01
    startTimeCode = 1
    timeCodesPerSecond = 30
    upAxis = "Z"
)

def Xform "walk" (
    kind = "component"
)
{
    def Mesh "walk"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (0.5, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:st:indices = [0, 1, 2]
        uniform token subdivisionScheme = "none"
        point3f[] points.timeSamples = {
            1: [(-0, 1e-45, 3.4028235e+38), (0.1, 0.33333334, -2.5), (1.1754944e-38, -123456.79, 7)],
            1.5: [(1, 2, 3), (4, 5, 6), (7, 8, 9.5)],
        }
        float3[] extent.timeSamples = {
            1: [(-0, -123456.79, -2.5), (0.1, 0.33333334, 3.4028235e+38)],
            1.5: [(1, 2, 3), (7, 8, 9.5)],
        }
    }
}
)");
}

TEST(UsdWriter, EveryEncodingReadsBackBitForBit) {
  const MeshTopology withUv = Triangle(true);
  const MeshTopology withoutUv = Triangle(false);
  // The null entry makes a layer of bare points, so the two encodings and three meshes give six
  // layers, all held to the same facts.
  const MeshTopology* meshes[] = {&withUv, &withoutUv, nullptr};
  for (const Encoding encoding : {Encoding::kText, Encoding::kCrate}) {
    for (const MeshTopology* mesh : meshes) {
      const auto layer = ReadBack(Written(encoding, Plan(mesh)));
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->GetEncoding(), encoding);
      const LayerFacts& facts = layer->Facts();
      EXPECT_EQ(facts.startTimeCode, 1);
      EXPECT_EQ(facts.endTimeCode, 1.5);
      EXPECT_EQ(facts.timeCodesPerSecond, 30);
      EXPECT_EQ(facts.framesPerSecond, 30);
      EXPECT_EQ(facts.metersPerUnit, 0.01);
      EXPECT_EQ(facts.upAxis, "Z");
      EXPECT_TRUE(facts.composition.empty());
      ASSERT_EQ(layer->Prims().size(), 1u);
      const PointPrim& prim = layer->Prims()[0];
      // The root Xform and the prim inside it both take the plan's name, hence the doubled path.
      EXPECT_EQ(prim.path, "/walk/walk");
      EXPECT_EQ(prim.typeName, mesh ? "Mesh" : "Points");
      EXPECT_EQ(prim.valueType, "point3f[]");
      EXPECT_EQ(prim.times, (std::vector<double>{1, 1.5}));
      EXPECT_TRUE(prim.Readable()) << prim.unreadable;
      PrimFaces faces;
      std::string facesError;
      ASSERT_TRUE(layer->ReadFaces(0, faces, facesError)) << facesError;
      // For a Points prim ReadFaces succeeds and leaves both lists empty; having no faces is not
      // an error.
      EXPECT_EQ(faces.counts, mesh ? mesh->faceVertexCounts : std::vector<std::int32_t>{});
      EXPECT_EQ(faces.indices, mesh ? mesh->faceVertexIndices : std::vector<std::int32_t>{});
      for (std::size_t s = 0; s < kSamples.size(); ++s) {
        std::vector<float> xyz(9);
        std::string error;
        ASSERT_TRUE(layer->ReadSample(0, s, xyz.data(), error)) << error;
        // Compares the 36 bytes of nine floats, since == would take -0 for 0 and miss a lost sign.
        EXPECT_EQ(std::memcmp(xyz.data(), kSamples[s].data(), 36), 0) << s;
      }
    }
  }
}

TEST(UsdWriter, TimeCodesAreTheFramesAsCachesKeepThem) {
  LayerPlan plan = Plan(nullptr);
  plan.start = 0.1f;  // as a PC2 header holds it
  plan.step = 0.1f;
  plan.samples = 3;
  // Three samples, to match the plan.samples set above; the default kSamples holds only two.
  const std::vector<std::vector<float>> samples(3, kSamples[1]);
  const auto text = Written(Encoding::kText, plan, samples);
  // Sample 2 lies at 0.1f + 2 * 0.1f, about 0.3000000045 in double. The nearest float is 0.3f,
  // whose shortest digits are 0.3, so the text shows that time codes are rounded to float32.
  EXPECT_NE(std::string(text.begin(), text.end()).find("0.3: [(1, 2, 3)"), std::string::npos);
  const auto crate = ReadBack(Written(Encoding::kCrate, plan, samples));
  ASSERT_NE(crate, nullptr);
  // The floats widen to double here, so the crate must hold the double value of 0.3f, about
  // 0.300000012, and not 0.3.
  EXPECT_EQ(crate->Prims()[0].times, (std::vector<double>{0.1f, 0.2f, 0.3f}));
}

TEST(UsdWriter, RefusesValuesAndPlansALayerCannotHold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MemorySink sink;
  std::string error;
  auto writer = StartLayer(Encoding::kCrate, Plan(nullptr), sink, error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->WriteSample(kSamples[0].data()));
  // The nan sits at index 4: 4 / 3 is point 1 and 4 % 3 is 1, the y axis. With one good sample
  // written before it, the message has to say sample 1.
  const std::vector<float> broken = {0, 0, 0, 0, nan, 0, 0, 0, 0};
  EXPECT_FALSE(writer->WriteSample(broken.data()));
  EXPECT_EQ(writer->Error(),
            "point 1 of sample 1 has y = nan, and a USD layer's points and extents are written as "
            "finite numbers only");
  // The plan promises two samples and one was refused, so Finish must not report a whole layer.
  EXPECT_FALSE(writer->Finish());

  struct Case {
    const char* name;
    void (*change)(LayerPlan&, MeshTopology&);
    const char* error;
  };
  const Case cases[] = {
      {"corner", [](LayerPlan&, MeshTopology& m) { m.faceVertexIndices[2] = 3; },
       "a face corner that names no point"},
      {"corners", [](LayerPlan&, MeshTopology& m) { m.faceVertexCounts = {4}; },
       "faces whose corners do not add up"},
      {"uv", [](LayerPlan&, MeshTopology& m) { m.stIndices[0] = 3; },
       "a face corner that names no texture coordinate"},
      {"axis", [](LayerPlan& p, MeshTopology&) { p.upAxis = 'X'; },
       "an up axis other than Y and Z"},
      {"rate", [](LayerPlan& p, MeshTopology&) { p.timeCodesPerSecond = 0; },
       "a rate of time codes that is no number above 0"},
      {"frame", [](LayerPlan& p, MeshTopology&) { p.step = 1e39; },
       "sample 1 lies on no frame that a float holds"},
      {"same_frame",
       [](LayerPlan& p, MeshTopology&) {
         // Near 1e6 neighbouring floats lie 0.0625 apart, so 1000000.01 rounds back to 1e6 and
         // both samples would fall on one time code.
         p.start = 1e6;
         p.step = 0.01;
       },
       "sample 1 on the frame of sample 0 (as a float32 frame, 1e+06)"},
  };
  for (const Case& c : cases) {
    // Mesh and plan are made anew for each case, so no change carries over to the next. The change
    // may come after Plan, as the plan only points at the mesh.
    MeshTopology mesh = Triangle(true);
    LayerPlan plan = Plan(&mesh);
    c.change(plan, mesh);
    MemorySink nothing;
    EXPECT_EQ(StartLayer(Encoding::kText, plan, nothing, error), nullptr) << c.name;
    EXPECT_EQ(error, std::string("a layer of ") + c.error + " cannot be written") << c.name;
    // The refusal has to come from StartLayer before a single byte reaches the sink.
    EXPECT_TRUE(nothing.Bytes().empty()) << c.name;
  }
}

TEST(UsdWriter, MakesPrimNamesIdentifiers) {
  // Replacement goes byte by byte, so a letter of two UTF-8 bytes becomes two underscores. A
  // leading digit is kept and gets an underscore in front, and an empty name becomes a lone
  // underscore.
  const std::pair<const char*, const char*> cases[] = {
      {"walk", "walk"},   {"walk-01", "walk_01"},         {"01walk", "_01walk"}, {"", "_"},
      {"a b.c", "a_b_c"}, {"\xc3\xa9t\xc3\xa9", "__t__"}, {"_keep", "_keep"},
  };
  for (const auto& [name, identifier] : cases) EXPECT_EQ(MakeIdentifier(name), identifier) << name;
}

// A crate file that names composition the way applications write it: the
// writer's own file, with the prim's "properties" field renamed in place
// (its tokens are stored as literals).
TEST(CrateReader, NamesWhatTheLayerTakesFromOtherFiles) {
  auto bytes = Written(Encoding::kCrate, Plan(nullptr));
  const std::string from = "properties";
  const auto found = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(found, bytes.end());
  // Both words have ten letters, so nothing after them moves and the offsets in the file still
  // hold.
  std::memcpy(&*found, "references", from.size());
  const auto layer = ReadBack(bytes);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Facts().composition, std::vector<std::string>{"references on /walk/walk"});
}

// Faces whose count promises more than the file holds are refused, and the
// points still read.
TEST(CrateReader, RefusesFacesBeyondTheFile) {
  // No texture coordinates here: Triangle gives them the indices 0, 1, 2 as well, and the search
  // below could land on those instead of on the faces.
  const MeshTopology mesh = Triangle(false);
  auto bytes = Written(Encoding::kCrate, Plan(&mesh));
  const unsigned char indices[] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  const auto found =
      std::search(bytes.begin(), bytes.end(), std::begin(indices), std::end(indices));
  ASSERT_NE(found, bytes.end());
  // The count is a little-endian 64-bit number, so byte 5 weighs 2^(8 * 5); the count of 3 becomes
  // 2^40 + 3.
  found[5] = 1;  // 2^40 values
  const auto layer = ReadBack(bytes);
  ASSERT_NE(layer, nullptr);
  PrimFaces faces;
  std::string error;
  EXPECT_FALSE(layer->ReadFaces(0, faces, error));
  EXPECT_EQ(error,
            "the faces of /walk/walk are malformed: faceVertexIndices lies beyond the end of the "
            "file");
  std::vector<float> xyz(9);
  EXPECT_TRUE(layer->ReadSample(0, 1, xyz.data(), error)) << error;
}

TEST(CrateReader, RefusesACrateFileCutShortAnywhere) {
  const auto whole = Written(Encoding::kCrate, Plan(nullptr));
  // The cuts start with an empty file and grow by 7 bytes, always leaving off at least two. Adding
  // 1 to size, rather than taking 1 from whole.size(), keeps the unsigned bound from wrapping if
  // whole is empty.
  for (std::size_t size = 0; size + 1 < whole.size(); size += 7) {
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
    std::string error;
    EXPECT_EQ(OpenLayer(std::make_unique<MemoryBytes>(cut), error), nullptr) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

}  // namespace
