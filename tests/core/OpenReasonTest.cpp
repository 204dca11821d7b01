// Why OpenCache refuses a file, or what an opened file lacks, as the core
// tells its callers; and the trailer of a PTS file as the core reads it.
#include "CacheTestSupport.h"
#include "FileRecognition.h"

namespace {

using PointCacheCoreOpenReason = CacheTest;

// A reason must not depend on how the samples will be read later, so the tests run the same file
// under each of these options.
constexpr int kLoadOptions[] = {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory};

// Two samples of two points.
Bytes Body() {
  // Comes to 2 samples * 2 points * 3 floats * 4 bytes = 48 bytes, the figure behind the sizes
  // expected in the tests below.
  Bytes body;
  for (int s = 0; s < 2; ++s) {
    for (int p = 0; p < 2; ++p) {
      for (int c = 0; c < 3; ++c) body.Float(Coordinate(s, p, c));
    }
  }
  return body;
}

// Builds PTS headers and trailers, four bytes a value: three values make the 12-byte header, and a
// trailer takes one value per sample.
Bytes Ints(std::initializer_list<std::int32_t> values) {
  Bytes bytes;
  for (std::int32_t v : values) bytes.Int(v);
  return bytes;
}

TEST_F(PointCacheCoreOpenReason, EachFileGetsItsReasonUnderEveryLoadOption) {
  const Bytes pc2 = Pc2Header(2, 1.0f, 1.0f, 2);
  // The version, a one, then the sample count. The header has no point count; that stands in the
  // trailer, once per sample.
  const Bytes pts = Ints({-100, 1, 2});
  // A result of 1 does not mean a sound file: a cut body or impossible counts still open, with the
  // reason telling what is lacking. The sizes follow from the parts: a whole PC2 file is 32 + 48 =
  // 80 bytes, and 75 of them end inside sample 1, which runs from 56 to 80. A whole PTS file is 12
  // + 48 + 8 = 68 bytes. Without its trailer, 48 bytes over 2 samples of 12 bytes a point suggest
  // 2 points, hence the guess in that text.
  const struct {
    const char* name;
    Bytes bytes;
    int result;
    OpenReason reason;
    const char* text;  // how the text begins
  } cases[] = {
      {"whole pc2", pc2 + Body(), 1, OpenReason::kNone, ""},
      {"whole pts", pts + Body() + Ints({2, 2}), 1, OpenReason::kNone, ""},
      {"empty",
       {},
       -1,
       OpenReason::kShorterThanHeader,
       "too short for a header: 0 bytes, a PC2 header takes 32"},
      {"the start of the magic", Bytes("POINTCA"), -1, OpenReason::kShorterThanHeader,
       "too short for a header: 7 bytes, a PC2 header takes 32"},
      {"the start of a PTS version", Ints({-100}), -1, OpenReason::kShorterThanHeader,
       "too short for a header: 4 bytes, a PTS header takes 12"},
      {"text", Bytes(std::string(11, 'P')), -1, OpenReason::kNotACache, "is text"},
      {"an OBJ mesh", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), -1, OpenReason::kNotACache,
       "is an OBJ file"},
      {"bytes of no layout", Ints({7, 8, 9, 10, 11}), -1, OpenReason::kNotACache,
       "is no point cache: it does not begin with the PC2 magic, and its counts describe no PTS "
       "or MDD file of 20 bytes"},
      {"magic and part of a header", Bytes(pc2).CutBy(1), -1, OpenReason::kShorterThanHeader,
       "too short for a header: 31 bytes, a PC2 header takes 32"},
      {"pc2 cut inside sample 1", (pc2 + Body()).CutBy(5), 1, OpenReason::kBodyCutShort,
       "cut short: 75 bytes where the header implies 80, 1 of 2 samples whole"},
      // The trailer alone keeps a PTS file's point count.
      {"pts cut inside its trailer", pts + Body() + Ints({2}), 1, OpenReason::kBodyCutShort,
       "cut short: 64 bytes where the header implies 68, 2 of 2 samples whole"},
      {"pts without its trailer", pts + Body(), -1, OpenReason::kPointCountLost,
       "is a PTS file of 2 samples without its trailer: its point count, kept only there, is "
       "lost (2 if its writer stopped after the last sample)"},
      {"pts cut inside a sample", (pts + Body()).CutBy(5), -1, OpenReason::kPointCountLost,
       "is a PTS file of 2 samples cut short: its point count, kept only in its trailer, is "
       "lost"},
      {"negative point count", Pc2Header(-2, 1.0f, 1.0f, 2) + Body(), 1,
       OpenReason::kImpossibleCounts, "counts that no file holds: 2 samples of -2 points"},
      {"counts beyond any file", Pc2Header(0x7FFFFFFF, 1.0f, 1.0f, 0x7FFFFFFF) + Body(), 1,
       OpenReason::kImpossibleCounts, "counts that no file holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has no extension, so it gives recognition no hint and the bytes have to decide.
    const std::string path = PathOf("file");
    WriteFile(path, c.bytes);
    for (int option : kLoadOptions) {
      // A new core for each option, so that the first open finds nothing held from the option
      // before.
      PointCacheCore core;
      EXPECT_EQ(core.OpenCache(path.c_str(), option), c.result) << option;
      EXPECT_EQ(core.GetOpenReason(), c.reason) << option;
      // rfind from position 0 matches at the start only, so this is a prefix test. An empty text
      // matches anything; for the whole files the check of the reason above is what counts.
      EXPECT_EQ(std::string(core.GetOpenReasonText()).rfind(c.text, 0), 0u)
          << core.GetOpenReasonText();
      // The reason alone: the tool or host that shows it adds its own advice.
      EXPECT_EQ(std::string(core.GetOpenReasonText()).find("pcache"), std::string::npos)
          << core.GetOpenReasonText();
      // Served again from what is held, the file keeps its reason.
      if (c.result == 1) {
        // The second open of an unchanged file may be answered without reading it again, and must
        // not reset the reason to kNone on that path.
        EXPECT_EQ(core.OpenCache(path.c_str(), option), 1);
        EXPECT_EQ(core.GetOpenReason(), c.reason) << option;
      }
    }
  }
}

TEST_F(PointCacheCoreOpenReason, NamesThatOpenNoFileSayWhy) {
  const std::string good = PathOf("good.pc2");
  WriteCacheFile(good, pcformat::kPc2, 2, 3);
  const std::string missing = PathOf("missing.pc2");
  // One byte more than fits: the name may take kFileNameSize - 1 bytes, the last one being kept
  // for the terminator.
  const std::string tooLong(PointCacheCore::kFileNameSize, 'a');
  struct Case {
    const char* name;
    std::string path;
    OpenReason reason;
    const char* text;
  };
  // A vector and not an array, because the fifo case is added later, once the pipe exists.
  std::vector<Case> cases = {
      {"no name", "", OpenReason::kNoFileName, "no file name"},
      {"too long", tooLong, OpenReason::kFileNameTooLong,
       "the file name is 4096 bytes long, longer than the 4095 bytes this system takes"},
      {"missing", missing, OpenReason::kCannotOpen, "cannot open: "},
#ifndef _WIN32
      {"directory", Dir(), OpenReason::kNotRegularFile, "is a directory"},
#endif
  };
#ifndef _WIN32
  // A pipe has no size to measure, and opening one can block until a writer comes, so it has to be
  // refused without waiting.
  const std::string fifo = scratch.MakeFifo("pipe");
  ASSERT_FALSE(fifo.empty());
  cases.push_back({"fifo", fifo, OpenReason::kNotRegularFile, "not a regular file"});
#endif
  for (const Case& c : cases) {
    for (int option : kLoadOptions) {
      SCOPED_TRACE(std::string(c.name) + ", load option " + std::to_string(option));
      PointCacheCore core;
      // Opening a good file first gives the core a cache and a reason of kNone, so the failed open
      // below has to replace both.
      ASSERT_EQ(core.OpenCache(good.c_str(), option), 1);
      EXPECT_EQ(core.OpenCache(c.path.c_str(), option), -1);
      EXPECT_EQ(core.GetOpenReason(), c.reason);
      EXPECT_EQ(std::string(core.GetOpenReasonText()).rfind(c.text, 0), 0u)
          << core.GetOpenReasonText();
      // A file that opens again clears the reason.
      ASSERT_EQ(core.OpenCache(good.c_str(), option), 1);
      EXPECT_EQ(core.GetOpenReason(), OpenReason::kNone);
      EXPECT_STREQ(core.GetOpenReasonText(), "");
    }
  }
}

TEST_F(PointCacheCoreOpenReason, TheTrailerIsTheLastValueOfEachSample) {
  // A last entry that is not the count loses it: given, the entries read as
  // stored.
  const std::string path = PathOf("a.pts");
  // The file is 68 bytes. Its last value, 7, would need 12 + 2 * (7 * 12 + 4) = 188 bytes, so it
  // cannot be the point count; 2 would fit, as 12 + 2 * (2 * 12 + 4) = 68.
  WriteFile(path, Ints({-100, 1, 2}) + Body() + Ints({2, 7}));
  const std::string pc2 = PathOf("a.pc2");
  WriteFile(pc2, Pc2Header(2, 1.0f, 1.0f, 2) + Body());
  for (int option : {pcformat::kLoadStream, pcformat::kLoadMemory}) {
    SCOPED_TRACE(option);
    PointCacheCore core;
    EXPECT_EQ(core.OpenCache(path.c_str(), option), -1);
    EXPECT_EQ(core.GetOpenReason(), OpenReason::kPointCountLost);
    // The given count serves the next OpenCache, so the same file is opened again after it is set.
    core.SetLostPtsPointCount(2);
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    int entries[3] = {-1, -1, -1};
    // Three entries are asked for and two exist: the return value is the number read. The array
    // starts at -1, which no stored entry equals, so an entry left unread would show.
    EXPECT_EQ(core.ReadTrailer(0, entries, 3), 2);
    EXPECT_EQ(entries[0], 2);
    EXPECT_EQ(entries[1], 7);
    EXPECT_EQ(core.ReadTrailer(1, entries, 1), 1);
    EXPECT_EQ(entries[0], 7);
    // Sample 2 is one past the last and -1 is before the first; both read nothing and are no
    // error.
    EXPECT_EQ(core.ReadTrailer(2, entries, 1), 0);
    EXPECT_EQ(core.ReadTrailer(-1, entries, 1), 0);
    // The same core goes on to a PC2 file, which has no trailer; entries of the PTS file before
    // must not show through.
    ASSERT_EQ(core.OpenCache(pc2.c_str(), option), 1);
    EXPECT_EQ(core.ReadTrailer(0, entries, 1), 0);
  }
  // A header and its samples alone hold no trailer; a file cut inside its
  // trailer holds what of it is there.
  for (const Bytes& cut : {Ints({-100, 1, 2}) + Body(), Ints({-100, 1, 2}) + Body() + Ints({2})}) {
    WriteFile(path, cut);
    PointCacheCore core;
    core.SetLostPtsPointCount(2);
    ASSERT_EQ(core.OpenCache(path.c_str(), pcformat::kLoadStream), 1);
    int entries[2] = {-1, -1};
    // Header and samples take 12 + 48 = 60 bytes. The first file ends there and yields no entry;
    // the second has 64 bytes and yields the one entry it holds.
    EXPECT_EQ(core.ReadTrailer(0, entries, 2), cut.size() > 60 ? 1 : 0);
  }
}

// A PTS file that lost its trailer opens only by a point count given for
// it, and then plays the samples it holds whole; files that keep their
// count ignore the given one.
TEST_F(PointCacheCoreOpenReason, APtsFileThatLostItsCountOpensByAGivenOne) {
  Bytes body;
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 2; ++p) {
      for (int c = 0; c < 3; ++c) body.Float(Coordinate(s, p, c));
    }
  }
  const std::string cut = PathOf("cut.pts");
  // Of 12 + 72 = 84 bytes 74 remain. Sample 2 starts at 60, so 14 of its 24 bytes are there, and
  // samples 0 and 1 are whole.
  WriteFile(cut, (Ints({-100, 1, 3}) + body).CutBy(10));  // inside sample 2
  const std::string whole = PathOf("whole.pts");
  WriteFile(whole, Ints({-100, 1, 3}) + body + Ints({2, 2, 2}));
  for (int option : kLoadOptions) {
    SCOPED_TRACE(option);
    PointCacheCore core;
    EXPECT_EQ(core.OpenCache(cut.c_str(), option), -1);
    EXPECT_EQ(core.GetOpenReason(), OpenReason::kPointCountLost);
    core.SetLostPtsPointCount(2);
    ASSERT_EQ(core.OpenCache(cut.c_str(), option), 1);
    // With the count known the reason changes: the points are no longer lost, but the body is
    // still short.
    EXPECT_EQ(core.GetOpenReason(), OpenReason::kBodyCutShort);
    EXPECT_EQ(core.GetHeader()->numPoints, 2);
    EXPECT_EQ(core.GetWholeSamples(), 2);
    EXPECT_STREQ(core.GetRecognition().text, "is a PTS file cut short at sample 2 of 3");
    float values[6];
    // Reads sample 1, the last whole one. Its place depends on the given count, so a wrong stride
    // would bring other values.
    core.AddressData(1, 2);
    core.ReadFloats(values, 6);
    // The six floats run point by point: i = 4 is point 1, coordinate 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], Coordinate(1, i / 3, i % 3)) << i;

    PointCacheCore other;
    // A count that is wrong on purpose. The trailer's 2 explains the size, 12 + 3 * (2 * 12 + 4) =
    // 96 bytes, so the 5 must have no effect.
    other.SetLostPtsPointCount(5);
    ASSERT_EQ(other.OpenCache(whole.c_str(), option), 1);
    EXPECT_EQ(other.GetOpenReason(), OpenReason::kNone);
    EXPECT_EQ(other.GetHeader()->numPoints, 2);
    EXPECT_FALSE(other.GetRecognition().ptsPointsLost);
  }
}

// A file the first read holds whole, but longer than the head recognition
// looks at, is told by its last value too.
TEST_F(PointCacheCoreOpenReason, APtsFileOfAFewHundredBytesIsToldByItsTrailer) {
  const std::string path = PathOf("mid.pts");
  // Sized 12 + 720 + 8 = 740 bytes, which agrees with 30 points: 12 + 2 * (30 * 12 + 4) = 740.
  const Bytes file = Ints({-100, 1, 2}) + Bytes().Zeros(2 * 30 * 12) + Ints({30, 30});
  // Guards the premise: if the head grew to cover the file, the trailer would lie within it and
  // the test would no longer show that the last value is fetched from beyond.
  ASSERT_GT(file.size(), pcformat::kRecognitionHeadSize);
  WriteFile(path, file);
  for (int option : kLoadOptions) {
    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(path.c_str(), option), 1);
    // The 30 stands nowhere but in the trailer, so finding it shows that the file's end was looked
    // at under each option.
    EXPECT_EQ(core.GetRecognition().numPoints, 30) << option;
    EXPECT_EQ(core.GetRecognition().expectedSize, static_cast<std::int64_t>(file.size()));
    EXPECT_STREQ(core.GetRecognition().text, "is a PTS file of 2 samples of 30 points");
  }
}

}  // namespace
