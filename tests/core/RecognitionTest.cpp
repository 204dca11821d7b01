// What a file is, from its bytes and name alone: each layout whole, cut
// short and cut inside its header, and the files that are none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "FileRecognition.h"
#include "PointCacheFormat.h"

namespace {

using pcformat::FileKind;
using zrtest::Bytes;
using zrtest::Sample;

const std::vector<Sample> kThreeOfTwo(3, Sample(6, 1.5));

Bytes Pc2() {
  return zrtest::Pc2File(2, 1, 1, kThreeOfTwo);
}
Bytes Pts(std::int32_t version = -100) {
  return zrtest::PtsHeader(1, 3, version) + zrtest::Body(kThreeOfTwo) + zrtest::PtsTrailer(2, 3);
}
Bytes Mdd() {
  return zrtest::MddFile(2, {0, 0.04f, 0.08f}, kThreeOfTwo);
}

TEST(FileRecognition, TellsEachFileWhatItIs) {
  Bytes noise;
  for (int i = 0; i < 300; ++i) noise.Int(static_cast<std::int32_t>(i * 2654435761u));
  const struct {
    const char* name;
    Bytes bytes;
    FileKind kind;
    bool headerCut;
    std::int64_t wholeSamples;
    const char* text;
  } cases[] = {
      {"a.pc2", Pc2(), FileKind::kPc2, false, 3, "is a PC2 file of 3 samples of 2 points"},
      {"a.pc2", Pc2().CutBy(30), FileKind::kPc2, false, 1,
       "is a PC2 file cut short at sample 1 of 3"},
      {"a.pc2", Pc2().CutTo(31), FileKind::kPc2, true, 0, "is a PC2 file cut short in its header"},
      {"a", Bytes("POINTCA"), FileKind::kPc2, true, 0, "is a PC2 file cut short in its header"},
      {"a", Pts(), FileKind::kPts, false, 3, "is a PTS file of 3 samples of 2 points"},
      // Another writer's version: told by counts that describe the size.
      {"a", Pts(7), FileKind::kPts, false, 3, "is a PTS file of 3 samples of 2 points"},
      {"a", Bytes().Int(-100).Int(1), FileKind::kPts, true, 0,
       "is a PTS file cut short in its header"},
      // Its trailer alone keeps the point count.
      {"a", Pts().CutBy(4), FileKind::kPts, false, 3,
       "is a PTS file of 3 samples of 2 points cut short after its samples"},
      {"a", Pts().CutBy(12), FileKind::kPts, false, 0,
       "is a PTS file of 3 samples without its trailer: its point count, kept only there, is "
       "lost (2 if its writer stopped after the last sample)"},
      {"a", Pts().CutBy(30), FileKind::kPts, false, 0,
       "is a PTS file of 3 samples cut short: its point count, kept only in its trailer, is "
       "lost"},
      {"a", Mdd(), FileKind::kMdd, false, 3, "is an MDD file of 3 samples of 2 points"},
      {"a", Bytes().BigInt(0).BigInt(5), FileKind::kMdd, false, 0,
       "is an MDD file of 0 samples of 5 points"},
      {"a.MDD", Mdd().CutBy(30), FileKind::kMdd, false, 1,
       "is an MDD file cut short at sample 1 of 3"},
      {"a.mdd", Mdd().CutTo(15), FileKind::kMdd, true, 0, "is an MDD file cut short in its header"},
      {"a.mdd", Bytes().BigInt(3), FileKind::kMdd, true, 0,
       "is an MDD file cut short in its header"},
      // Cut short, an MDD file has no mark but its name.
      {"a.cache", Mdd().CutBy(30), FileKind::kUnknown, false, 0,
       "is no point cache: it does not begin with the PC2 magic, and its counts describe no PTS "
       "or MDD file of 62 bytes"},
      {"empty.pts", Bytes(), FileKind::kPts, true, 0, "is empty"},
      {"empty.mdd", Bytes(), FileKind::kMdd, true, 0, "is empty"},
      {"empty", Bytes(), FileKind::kPc2, true, 0, "is empty"},
      {"mesh.txt", Bytes("# a mesh\nv 0 0 0\nv 1 0 0\nf 1 2 3\n"), FileKind::kObj, false, 0,
       "is an OBJ file"},
      {"mesh.obj", Bytes("# nothing yet\r\n"), FileKind::kObj, false, 0, "is an OBJ file"},
      {"notes.mdd", Bytes("some words, and more words\n"), FileKind::kText, false, 0, "is text"},
      {"hi", Bytes("hi"), FileKind::kText, false, 0, "is text"},
      {"shot.blend", Bytes("BLENDER-v304REND").Zeros(40), FileKind::kUnknown, false, 0,
       "is no point cache: it is a Blender scene (.blend)"},
      {"a.pc2", Bytes(Pc2().str().substr(0, 11) + "X" + Pc2().str().substr(12)), FileKind::kUnknown,
       false, 0,
       "is no point cache: it begins with \"POINTCACHE2\", but its twelfth byte is not the zero "
       "of the PC2 magic"},
      {"noise.bin", noise, FileKind::kUnknown, false, 0,
       "is no point cache: it does not begin with the PC2 magic, and its counts describe no PTS "
       "or MDD file of 1200 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const pcformat::Recognition r = pcformat::RecogniseBuffer(data, c.bytes.size(), c.name);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_STREQ(r.text, c.text);
    EXPECT_EQ(r.IsCache(),
              c.kind == FileKind::kPc2 || c.kind == FileKind::kPts || c.kind == FileKind::kMdd);
    if (!r.IsCache()) continue;
    EXPECT_EQ(r.headerCut, c.headerCut);
    EXPECT_EQ(r.wholeSamples, c.wholeSamples);
    // Cut short: in its header, in its samples, or (a PTS file) after them.
    EXPECT_EQ(r.CutShort(static_cast<std::int64_t>(c.bytes.size())),
              c.headerCut || c.wholeSamples < r.numSamples ||
                  (c.kind == FileKind::kPts && c.bytes.size() < Pts().size()));
  }
}

// Only the head, the size and the last value are looked at: a file of any
// length is told by a few hundred bytes, and a PC2 file needs no last value.
TEST(FileRecognition, LooksAtTheHeadTheSizeAndTheLastValue) {
  const Bytes pts = Pts();
  pcformat::FileBytes file;
  file.first = reinterpret_cast<const unsigned char*>(pts.data());
  file.firstSize = 20;
  file.size = static_cast<std::int64_t>(pts.size());
  const unsigned char* end = file.first + pts.size() - 4;
  file.last = end;
  const pcformat::Recognition told = pcformat::Recognise(file);
  EXPECT_EQ(told.kind, FileKind::kPts);
  EXPECT_EQ(told.numPoints, 2);
  EXPECT_EQ(told.expectedSize, file.size);

  const Bytes pc2 = Pc2();
  const auto* head = reinterpret_cast<const unsigned char*>(pc2.data());
  EXPECT_FALSE(pcformat::NeedsLastBytes(head, 32));
  EXPECT_TRUE(pcformat::NeedsLastBytes(file.first, 20));
  EXPECT_TRUE(pcformat::NeedsLastBytes(head, 11));  // the start of the magic is no magic
}

}  // namespace
