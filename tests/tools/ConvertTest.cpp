// pcache convert: round trips through every layout, bit for bit where no
// sample is resampled; trims, resampling and shifts; layouts from the names;
// refusals that leave the target alone.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "PcacheRun.h"
#include "PlaybackModel.h"

namespace pcache_test {
namespace {

using zrtest::Sample;

// Drives the pcache program's convert command on small caches written to a scratch folder, and
// holds its exit status, its messages on stderr and the bytes it writes against expected ones. The
// parameterised test feeds each conversion's output to the next and checks the final PC2 file
// against samples picked from the base cache or computed by the playback model. The other tests
// walk tables of cases that pair options with an output, a note or a refusal. BaseSamples, Played
// and the round trip share this point count, so the table, the model and the file header change
// together with it.
constexpr int kPoints = 3;

// Three points over five samples (frames 1 to 5); no two values alike, and
// most of them floats that a decimal writes only with all nine digits.
std::vector<Sample> BaseSamples() {
  // Elements of a Sample are doubles, yet each value is rounded to float32 before it is stored, so
  // the expected samples hold just what a cache file can hold. Sample 2, point 1 is near (-0.43,
  // -2.27, -6.46).
  std::vector<Sample> samples;
  for (int s = 0; s < 5; ++s) {
    Sample sample;
    for (int p = 0; p < kPoints; ++p) {
      sample.push_back(static_cast<float>(0.1 * s + 1.37 * p - 2));
      sample.push_back(static_cast<float>(std::sin(s + 2.0 * p) * 3));
      // The squared term bends the motion, so a straight line between samples differs from the
      // curve: half way from sample 1 to sample 2 the line gives 0.025 for this term, the curve
      // 0.0225.
      sample.push_back(static_cast<float>(-7.5 + s * s * 0.01 + p));
    }
    samples.push_back(sample);
  }
  return samples;
}

// Indices count samples from 0 while the base cache's frames count from 1, so Pick({1, 3}) is what
// frames 2 and 4 hold. They are not checked and must lie from 0 to 4.
std::vector<Sample> Pick(const std::vector<int>& indices) {
  const std::vector<Sample> base = BaseSamples();
  std::vector<Sample> picked;
  for (const int i : indices) picked.push_back(base[i]);
  return picked;
}

// What the operator shows of the base cache (from frame 1, a step of 1) at
// each frame, in the cache's own axes, as float32.
std::vector<Sample> Played(const std::vector<double>& frames, int mode, double tension = 0,
                           double bias = 0) {
  // The start frame and step here must stay those that GivesTheSamplesBack writes into base.pc2;
  // otherwise the model would play other times than the program resamples.
  zrtest::ModelCache cache{1.0, 1.0, BaseSamples()};
  std::vector<Sample> played;
  for (const double frame : frames) {
    zrtest::PlaySettings settings;
    settings.time = frame;
    settings.mode = mode;
    settings.tension = tension;
    settings.bias = bias;
    // Keeps the model from turning the points, since the PC2 files these samples are compared with
    // keep the source's axes.
    settings.useYUp = true;
    Sample sample = zrtest::ModelPlay(cache, settings, Sample(3 * kPoints, 0.0));
    // The model works in doubles; rounding its result to float32 brings it to the precision of the
    // 4-byte values in the file it is compared with.
    for (double& value : sample) value = static_cast<float>(value);
    played.push_back(sample);
  }
  return played;
}

// One run of pcache convert within a chain. Its output file or pattern is the input of the leg
// after it.
struct Leg {
  std::string out;  // in the test's folder
  // Passed after the input and output names. Often they restore what the layout in between could
  // not keep, such as the start frame after a PTS file.
  std::vector<std::string> options;
};

// A row of the round-trip table: the chain of conversions to run from the base cache, and the PC2
// file that must come out at its end.
struct RoundTrip {
  std::string name;
  std::vector<Leg> legs;  // the last one writes final.pc2
  // What the header of final.pc2 must state, in frames. These are the result's own frames, so
  // after --start or a retime they can differ from the source frames the samples were taken from.
  float start, step;
  std::vector<Sample> expected;
  // True where samples are only copied, so the whole file must match. False where some are
  // interpolated, which allows a small rounding difference in the values but none in the header.
  bool bitForBit;
};

// GoogleTest calls this while it registers the tests, before any fixture exists, so a row holds
// only names relative to the test's folder and samples computed in memory. The test itself turns
// the names into paths.
std::vector<RoundTrip> RoundTrips() {
  const std::vector<Sample> base = BaseSamples();
  const std::vector<std::string> noOptions;
  // Options on a last leg are there for a reason. PTS keeps no start frame, so --start 1 gives it
  // back. Half frames at 25 fps lie 0.02 s apart in an MDD file, which would read as whole frames
  // at 50 fps, so --fps 25 restores the step of 0.5. In retime_24_25_step_2 one step of the result
  // covers 2 * 24 / 25 = 1.92 source frames; frames 2 to 5 hold one such step, hence samples at 2
  // and 3.92. In retime_24_48_step_2_copies a step covers exactly one source frame, so nothing is
  // interpolated.
  return {
      {"pts", {{"a.pts", {}}, {"final.pc2", {"--start", "1"}}}, 1, 1, base, true},
      {"mdd", {{"a.mdd", {}}, {"final.pc2", {}}}, 1, 1, base, true},
      {"obj", {{"seq/f.%04d.obj", {}}, {"final.pc2", {}}}, 1, 1, base, true},
      {"usda", {{"a.usda", {}}, {"final.pc2", {}}}, 1, 1, base, true},
      {"usdc_usd", {{"a.usdc", {}}, {"b.usd", {}}, {"final.pc2", {}}}, 1, 1, base, true},
      {"frames_and_step_into_usda",
       {{"a.usda", {"--frames", "2:5", "--step", "2"}}, {"final.pc2", {}}},
       2,
       2,
       Pick({1, 3}),
       true},
      {"mdd_obj_pts",
       {{"a.mdd", {}}, {"obj/x%03d.obj", {}}, {"a.pts", {}}, {"final.pc2", {"--start", "1"}}},
       1,
       1,
       base,
       true},
      {"frames_into_mdd",
       {{"a.mdd", {"--frames", "2:4"}}, {"final.pc2", {}}},
       2,
       1,
       Pick({1, 2, 3}),
       true},
      {"start_through_obj",
       {{"seq/f.%04d.obj", {"--start", "10"}}, {"final.pc2", {}}},
       10,
       1,
       base,
       true},
      {"frames_of_obj",
       {{"seq/f.%d.obj", {}}, {"final.pc2", {"--frames", "3:4"}}},
       3,
       1,
       Pick({2, 3}),
       true},
      {"step_2_into_pts",
       {{"a.pts", {"--step", "2"}}, {"final.pc2", {"--start", "1"}}},
       1,
       2,
       Pick({0, 2, 4}),
       true},
      {"step_half_linear",
       {{"final.pc2", {"--step", "0.5"}}},
       1,
       0.5f,
       Played({1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5}, kInterpolateLinear),
       false},
      {"step_half_cubic_mdd",
       {{"a.mdd", {"--step", "0.5", "--mode", "cubic"}}, {"final.pc2", {"--fps", "25"}}},
       1,
       0.5f,
       Played({1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5}, kInterpolateCubic),
       false},
      {"step_half_cubic_usdc",
       {{"a.usdc", {"--step", "0.5", "--mode", "cubic"}}, {"final.pc2", {}}},
       1,
       0.5f,
       Played({1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5}, kInterpolateCubic),
       false},
      {"hermite_between_frames_obj",
       {{"seq/f.%04d.obj",
         {"--frames", "1.5:3.5", "--step", "1", "--mode", "hermite", "--tension", "0.5", "--bias",
          "0.25", "--start", "2"}},
        {"final.pc2", {}}},
       2,
       1,
       Played({1.5, 2.5, 3.5}, kInterpolateHermite, 0.5, 0.25),
       false},
      // A retime keeps each sample's time from the first: 4 frames at 24 fps
      // are 5 at 30, each step 0.8 of the source's; 4 at 30 are 3.2 at 24,
      // so 3 steps of 1.25 with 0.2 of a step left over. Stretched, the last
      // pose keeps its time too: 3.2 takes the nearest 3 steps, of 4/3.
      {"retime_24_30",
       {{"final.pc2", {"--retime", "24:30"}}},
       1,
       1,
       Played({1, 1.8, 2.6, 3.4, 4.2, 5}, kInterpolateLinear),
       false},
      {"retime_30_24_cubic_through_mdd",
       {{"a.mdd", {"--retime", "30:24", "--mode", "cubic"}}, {"final.pc2", {"--fps", "24"}}},
       1,
       1,
       Played({1, 2.25, 3.5, 4.75}, kInterpolateCubic),
       false},
      {"retime_30_24_stretched",
       {{"final.pc2", {"--retime", "30:24:stretch", "--mode", "cubic"}}},
       1,
       1,
       Played({1, 1 + 4 / 3.0, 1 + 8 / 3.0, 5}, kInterpolateCubic),
       false},
      {"retime_24_25_step_2",
       {{"final.pc2", {"--retime", "24:25", "--step", "2", "--frames", "2:"}}},
       2,
       2,
       Played({2, 2 + 48 / 25.0}, kInterpolateLinear),
       false},
      {"retime_24_48_step_2_copies",
       {{"final.pc2", {"--retime", "24:48", "--step", "2", "--frames", "2:4", "--start", "4"}}},
       4,
       2,
       Pick({1, 2, 3}),
       true},
  };
}

// Joins the scratch folder and helpers of Pcache with one row of the table. GoogleTest constructs
// a new fixture for each row.
class PcacheRoundTrip : public Pcache, public ::testing::WithParamInterface<RoundTrip> {};

// Runs the legs in order, each reading what the one before it wrote, then compares final.pc2 with
// a PC2 file built from the row. A row whose last leg writes under another name would have nothing
// to compare.
TEST_P(PcacheRoundTrip, GivesTheSamplesBack) {
  const RoundTrip& trip = GetParam();
  std::filesystem::create_directories(Path("seq"));
  std::filesystem::create_directories(Path("obj"));
  std::string in = Make("base.pc2", zrtest::Pc2File(kPoints, 1, 1, BaseSamples()).str());
  for (const Leg& leg : trip.legs) {
    std::vector<std::string> args = {"convert", in, Path(leg.out)};
    args.insert(args.end(), leg.options.begin(), leg.options.end());
    const RunResult run = RunPcache(args);
    // Stops the row at the first leg that fails, since the next one would read a file that was not
    // written and hide the real cause behind its own error.
    ASSERT_EQ(run.exitCode, 0) << leg.out << ": " << run.err;
    in = Path(leg.out);
  }
  // Built from the row's own start and step, so the comparison covers the header as well as the
  // positions.
  const zrtest::Bytes expected = zrtest::Pc2File(kPoints, trip.start, trip.step, trip.expected);
  const zrtest::Bytes got = zrtest::ReadFile(Path("final.pc2"));
  if (trip.bitForBit) {
    EXPECT_EQ(got, expected);
    return;
  }
  // Sizes are settled first because the loop below reads both files at the same offsets, and a
  // shorter one would be read past its end.
  ASSERT_EQ(got.size(), expected.size());
  // Resampling may round positions but not the header: the counts, the start frame and the step in
  // the first 32 bytes must still match exactly.
  EXPECT_EQ(got.str().substr(0, 32), expected.str().substr(0, 32));
  for (std::size_t at = 32; at < got.size(); at += 4) {
    const float value = got.FloatAt(at), model = expected.FloatAt(at);
    // The allowance is 4e-7 up to a magnitude of 1 and grows with the value beyond it, as the
    // spacing of float32 does: near 7.5 it is 3e-6, about six steps between neighbouring floats.
    EXPECT_NEAR(value, model, 4e-7 * std::max(1.0f, std::fabs(model))) << "byte " << at;
  }
}

// Test names come from the rows, and GoogleTest requires them to be unique and made of letters,
// digits and underscores; a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Layouts, PcacheRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& row) { return row.param.name; });

// NaN payloads, infinities and negative zeros pass every binary layout bit
// for bit: values travel as their bits, never through a float register.
TEST_F(Pcache, ConvertCarriesEveryBitPattern) {
  // Two points from frame 5, two frames apart. In the MDD file the samples lie at 0.2 and 0.28 s,
  // and the final comparison passes only if that gap of 0.08 s is read back as two frames at 25
  // fps.
  zrtest::Bytes original = zrtest::Pc2File(2, 5, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  // Offsets count from the start of the file, whose positions begin at byte 32. The first three
  // patterns replace x, y and z of point 0: a signalling NaN with a payload, a negative quiet NaN
  // and negative zero. Byte 48 is y of point 1, which becomes negative infinity.
  for (const auto& [offset, bits] : std::vector<std::pair<int, std::uint32_t>>{
           {32, 0x7f800123}, {36, 0xffc00001}, {40, 0x80000000}, {48, 0xff800000}}) {
    float value;
    // Copies the bits as they are; an assignment would convert the integer to the nearest float
    // value instead.
    std::memcpy(&value, &bits, 4);
    original.PutFloat(offset, value);
  }
  const std::string pc2 = Make("a.pc2", original.str());
  for (const std::string middle : {"a.pts", "a.mdd"}) {
    ASSERT_EQ(RunPcache({"convert", pc2, Path(middle)}).exitCode, 0) << middle;
    // A PTS file keeps no start frame, so without --start 5 the header that comes back could not
    // equal the original's.
    const RunResult back = RunPcache({"convert", Path(middle), Path("b.pc2"), "--start", "5"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(zrtest::ReadFile(Path("b.pc2")), original) << middle;
  }
}

TEST_F(Pcache, ConvertWritesTheLayoutTheNameGives) {
  const std::string source = Make("a.pc2", SmallPc2(1, 1));
  std::filesystem::create_directories(Path("seq"));
  struct Case {
    std::string out;
    std::vector<std::string> options;
    // Only as many bytes as this string holds are compared, so it can be a signature, a whole
    // header or the opening of a text line.
    std::string begins;  // the output's first bytes
  };
  const std::string pts = zrtest::PtsHeader(1, 3).str();
  // An MDD file opens with two big-endian integers, the sample count and then the point count: 3
  // and 2 for this source.
  const std::string mdd = zrtest::Bytes().BigInt(3).BigInt(2).str();
  // The rows cover an extension in capitals, a --layout that overrides what the extension says,
  // and an extension that names no layout and so depends on --layout.
  const std::vector<Case> cases = {
      {"copy.pc2", {}, kMagic},
      {"shifted.pc2", {"--start", "5"}, kMagic},
      {"upper.PTS", {}, pts},
      {"scene.mdd", {}, mdd},
      {"overridden.pc2", {"--layout", "mdd"}, mdd},
      {"named.cache", {"--layout", "pts"}, pts},
      {"seq/f.%04d.obj", {}, "# frame 1 of "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", source, Path(c.out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << c.out << ": " << run.err;
    // The pattern itself is no file on disk. The source starts at frame 1, so %04d makes
    // f.0001.obj the first file written.
    const std::string file = c.out == "seq/f.%04d.obj" ? Path("seq/f.0001.obj") : Path(c.out);
    EXPECT_EQ(ReadFile(file).substr(0, c.begins.size()), c.begins) << c.out;
  }
  // With no option that changes it, a PC2 file converted to PC2 is the same file byte for byte.
  EXPECT_EQ(ReadFile(Path("copy.pc2")), SmallPc2(1, 1));
  // Byte 20 of a PC2 header is where the start frame lies, as a float32.
  EXPECT_EQ(zrtest::ReadFile(Path("shifted.pc2")).FloatAt(20), 5.0f);
  // Three samples from frame 1 give files 1 to 3; a fourth would mean that the end of the range
  // was counted once too often.
  EXPECT_TRUE(std::filesystem::exists(Path("seq/f.0003.obj")));
  EXPECT_FALSE(std::filesystem::exists(Path("seq/f.0004.obj")));
}

// A cache cut short in its body is saved: its whole samples are written,
// bit for bit, and the note says how many of its header's count they are.
TEST_F(Pcache, ConvertKeepsTheWholeSamplesOfACacheCutShort) {
  // Samples here are 24 bytes: two points of three 4-byte floats. The cuts fall inside a sample,
  // so the program has to drop a partial one as well as notice the missing ones.
  struct Case {
    std::string name;
    std::string bytes;
    std::string says;
  };
  const std::string pc2 = SmallPc2();
  const std::vector<Case> cases = {
      // The header, two samples of 24 bytes and 10 bytes of the third.
      {"cut.pc2", pc2.substr(0, 32 + 48 + 10), "is a PC2 file cut short at sample 2 of 3"},
      {"cut1.pc2", pc2.substr(0, 32 + 24 + 23), "is a PC2 file cut short at sample 1 of 3"},
  };
  for (const Case& c : cases) {
    const std::string in = Make(c.name, c.bytes);
    const RunResult run = RunPcache({"convert", in, Path("out.pc2")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Whole-number division drops the partial sample: (90 - 32) / 24 is 2 for the first file, and
    // (79 - 32) / 24 is 1 for the second, although only one byte of its next sample is missing.
    const std::size_t whole = (c.bytes.size() - 32) / 24;
    // The complete text is compared, so the order counts too: the note about the input comes
    // before the one about the axes of the output.
    EXPECT_EQ(run.err, "pcache: " + in + ": note: " + c.says + ": its first " +
                           std::to_string(whole) + " sample(s), the whole ones, are read\n" +
                           KeptAxes(Path("out.pc2")));
    std::string expected = pc2.substr(0, 32 + whole * 24);
    // The count is a little-endian integer at byte 28. Setting its low byte is enough, because the
    // other three are already 0 for a count as small as 3.
    expected[28] = static_cast<char>(whole);  // the header's sample count
    EXPECT_EQ(ReadFile(Path("out.pc2")), expected) << c.name;
  }
  // Cut short inside its first sample, it holds nothing to save.
  const RunResult run = RunPcache({"convert", Make("none.pc2", pc2.substr(0, 40)), Path("n.pc2")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
}

// A PTS file keeps its point count only in its trailer: one cut inside its
// trailer is saved whole, and one cut before it by the count --pts-points
// gives.
TEST_F(Pcache, ConvertSavesAPtsFileCutShortByTheCountGiven) {
  // The whole file takes 96 bytes: a header of 12, three samples of 24, and a trailer with one
  // 4-byte point count for each sample. A size of 70 ends inside the third sample, 84 exactly
  // where the trailer would begin, and 92 after two of its three counts. The last still tells the
  // point count, so that row needs no option.
  const struct {
    const char* name;
    std::size_t size;
    std::vector<std::string> options;
    // How many samples must survive. It sets the count in the expected header, the number of bytes
    // taken from the source and the length of the expected trailer.
    int whole;
    std::string says;
  } cases[] = {
      {"cut.pts",
       12 + 48 + 10,
       {"--pts-points", "2"},
       2,
       "is a PTS file cut short at sample 2 of 3: its first 2 sample(s), the whole ones, are "
       "read"},
      {"untrailed.pts",
       84,
       {"--pts-points", "2"},
       3,
       "is a PTS file of 3 samples of 2 points cut short after its samples: all 3 of its samples "
       "are whole, and are read"},
      {"trailer_cut.pts",
       92,
       {},
       3,
       "is a PTS file of 3 samples of 2 points cut short after its samples: all 3 of its samples "
       "are whole, and are read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Make(c.name, SmallPts().substr(0, c.size));
    std::vector<std::string> args = {"convert", in, Path("out.pts")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pcache: " + in + ": note: " + c.says + "\n" + KeptAxes(Path("out.pts")));
    // Built as a complete PTS file: a header with the reduced count, the untouched sample bytes
    // that follow the 12 bytes of the source's header, and then a new trailer. The program must
    // write that trailer even where the source had none.
    std::string expected = PtsHeader(1, c.whole).str() + SmallPts().substr(12, 24 * c.whole);
    for (int k = 0; k < c.whole; ++k) expected += Bytes().Int(2).str();
    EXPECT_EQ(ReadFile(Path("out.pts")), expected);
  }
}

// An option that changes nothing in a conversion is refused with the
// reason, and so are retimes that cannot be read.
// Each frame of an OBJ sequence keeps the rest mesh's texture coordinates,
// materials and groups, and has normals made of its own positions.
TEST_F(Pcache, ConvertObjSequencesKeepTheRestMesh) {
  // The rest mesh has a single normal that all its corners share. Written frames have one normal
  // for each point instead, so the third index of a corner has to become its point's: 2/2/1 turns
  // into 2/2/2, while the texture index stays.
  const std::string rest = Make("rest.obj",
                                "# rest\nmtllib walk.mtl\no Walker\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                "v 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0.1 1\nvn 0 0 1\ng top\n"
                                "usemtl Skin\ns 1\nf 1/1/1 2/2/1 3/3/1\nusemtl Cloth\ns off\n"
                                "f 1/1/1 3/3/1 4/4/1\n");
  // Frame 2 stands the quad up in the xz plane, facing -y.
  const std::string cache = Make("quad.pc2", zrtest::Pc2File(4, 1, 1,
                                                             {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                                              {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}})
                                                 .str());
  // Without --axes keep the Z-up cache would be turned to the Y up of an OBJ sequence, and neither
  // the vertex lines nor the normals expected below would match.
  const RunResult run =
      RunPcache({"convert", cache, Path("q/f.%d.obj"), "--mesh", rest, "--axes", "keep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("note: normals made from each frame's positions, one per point"),
            std::string::npos)
      << run.err;
  // The normal of frame 2 follows from its first triangle: the edges (1, 0, 0) and (1, 0, 1) have
  // the cross product (0, -1, 0). Both faces lie in one plane, so all four points get it.
  // Comparing the whole file also fixes the order of lines, with the mesh's object, group,
  // material and smoothing lines kept next to the faces they apply to.
  EXPECT_EQ(ReadFile(Path("q/f.2.obj")),
            "# frame 2 of " + cache +
                "\nmtllib walk.mtl\nv 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
                "vt 0.1 1\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\no Walker\ng top\n"
                "usemtl Skin\ns 1\nf 1/1/1 2/2/2 3/3/3\nusemtl Cloth\ns off\nf 1/1/1 3/3/3 "
                "4/4/4\n");
  // In frame 1 the quad lies flat in the xy plane, so its normals face +z. Differing from frame 2,
  // they show that each file has normals of its own frame.
  EXPECT_NE(ReadFile(Path("q/f.1.obj")).find("vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"),
            std::string::npos);
}

TEST_F(Pcache, ConvertRefusesOptionsWithoutEffect) {
  const std::string pc2 = Make("a.pc2", SmallPc2());
  const std::string mdd = Path("a.mdd");
  // Makes the MDD input that later rows read. It has to exist first, or those rows would fail over
  // a missing file and say nothing about --fps.
  ASSERT_EQ(RunPcache({"convert", pc2, mdd}).exitCode, 0);
  struct Case {
    std::string in, out;
    std::vector<std::string> options;
    int exitCode;
    std::string says;
  };
  // A frame rate matters only where times in seconds are read or written, so --fps 30 is refused
  // between PC2 and PTS but taken when either side is MDD. The last two rows differ in a similar
  // way: neither moves a point, but scene:scene is accepted for a USD layer, which states its up
  // axis, while keep leaves everything as it was.
  const std::vector<Case> cases = {
      {pc2, "b.pc2", {"--fps", "30"}, 2, "--fps has no effect here"},
      {pc2, "b.pts", {"--fps", "30"}, 2, "nor does OUT keep a rate (MDD, glTF and USD do)"},
      {pc2, "b.mdd", {"--fps", "30"}, 0, ""},
      {mdd, "b.pc2", {"--fps", "30"}, 0, ""},
      {pc2, "b.pc2", {"--step", "1", "--tension", "0.5"}, 2, "shape the hermite curve alone"},
      {pc2, "b.pc2", {"--mode", "cubic"}, 2, "it needs --step or --retime"},
      {pc2, "b.mdd", {"--retime", "24:30", "--fps", "24"}, 2, "leave out --fps"},
      {pc2, "b.pc2", {"--retime", "24"}, 2, "--retime takes FROM:TO"},
      {pc2, "b.pc2", {"--retime", "0:30"}, 2, "--retime's FROM must be above 0"},
      {pc2, "b.glb", {"--axes", "cache:gltf"}, 2, "it turns them so already"},
      {pc2, "b.usda", {"--axes", "keep", "--fps", "24"}, 2, "change nothing in this conversion"},
      {pc2, "b.usda", {"--axes", "scene:scene", "--fps", "24"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", c.in, Path(c.out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.says << ": " << run.err;
    // An empty string is found in any text, so for the rows that succeed only the exit status is
    // really tested.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // So in the commands that play.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dump", pc2, "--frame", "1.5", "--tension", "0.5"},
           {"plot", pc2, "--point", "0", "--modes", "cubic", "--bias", "1", "-o", Path("p.svg")},
           {"dump", pc2, "--frame", "1.5", "--fps", "30"},
           {"check", pc2, "--fps", "30"},
       }) {
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    // Two wordings are accepted because the options fail for different reasons: the curve's shape
    // belongs to one mode alone, while a rate has no effect on a file without times in seconds.
    EXPECT_TRUE(run.err.find("alone") != std::string::npos ||
                run.err.find("no effect") != std::string::npos)
        << run.err;
  }
  // Commands of many files refuse what none of them reads, and take what
  // one of them does.
  const std::string cut = Make("cut.pts", SmallPts().substr(0, 60));
  // Status 2 means that the option was refused. The 1 in the last row shows that check took
  // --pts-points for the PTS file and then found fault with a file, which is a different outcome.
  for (const auto& [args, exitCode] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"check", pc2, mdd, "--fps", "30"}, 0},
           {{"info", pc2, "--fps", "30"}, 0},
           {{"info", pc2, "--pts-points", "2"}, 2},
           {{"check", pc2, cut, "--pts-points", "2"}, 1},
       }) {
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, exitCode) << args[0] << ": " << run.out << run.err;
  }
}

// Writing a rate that neither --fps nor the input gave names it; a retime
// writes its own, and says what it made of the span.
TEST_F(Pcache, ConvertNamesTheRateItTook) {
  const std::string pc2 = Make("a.pc2", SmallPc2());
  RunResult run = RunPcache({"convert", pc2, Path("a.mdd")});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "pcache: " + Path("a.mdd") +
                         ": note: 25 frames per second, pcache's default rate, as " + pc2 +
                         " states none (--fps gives the rate)\n" + KeptAxes(Path("a.mdd")));
  // Frames 1 to 3 span 2 frames at 24 fps, or 2.5 at 30. Two whole steps fit, so the result has
  // three samples, taken at source frames 1, 1.8 and 2.6. The half step left over is 0.5 / 30 =
  // 0.0167 s, the time that the note reports.
  run = RunPcache({"convert", pc2, Path("r.mdd"), "--retime", "24:30"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "pcache: " + Path("r.mdd") +
                         ": note: retimed from 24 to 30 fps: frames 1 to 3 of " + pc2 +
                         " become 3 sample(s) from frame 1 to 3, each at its time from the "
                         "first; the source's last 0.0166666667 s (after frame 2.6), less than "
                         "one step, lie past the last sample (:stretch keeps the last pose)\n" +
                         KeptAxes(Path("r.mdd")));
  // Sample j of the result at frame 1 + j, in seconds at 30 fps.
  const zrtest::Bytes mdd = zrtest::ReadFile(Path("r.mdd"));
  for (int j = 0; j < 3; ++j) {
    std::uint32_t bits = 0;
    // MDD numbers are big-endian, so the first byte read ends up highest. The times start at byte
    // 8, after the two counts. The cast to an unsigned byte keeps a char of 0x80 or more from
    // spreading its sign over the higher bits.
    for (int k = 0; k < 4; ++k) bits = bits << 8 | std::uint8_t(mdd.str()[8 + 4 * j + k]);
    float time;
    std::memcpy(&time, &bits, 4);
    // Time counts from frame 0, so the first sample, at frame 1, lies at 1/30 s and not at 0. The
    // rate in the file is the retime's target, without any --fps.
    EXPECT_EQ(time, static_cast<float>((1 + j) / 30.0)) << j;
  }
  // Stretching rounds the 2.5 steps to 3, which gives four samples with both end poses kept. Three
  // steps in place of 2.5 make the motion 3 / 2.5 = 1.2 times as long.
  run = RunPcache({"convert", pc2, Path("s.pc2"), "--retime", "24:30:stretch"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "pcache: " + Path("s.pc2") +
                         ": note: retimed from 24 to 30 fps: frames 1 to 3 of " + pc2 +
                         " become 4 sample(s) from frame 1 to 4, the first and the last pose "
                         "kept; their 2.5 frames at 30 fps take the nearest whole number of "
                         "steps, so the motion runs 1.2 times as long\n" +
                         KeptAxes(Path("s.pc2")));
}

TEST_F(Pcache, ConvertRefusesAndKeepsTheTarget) {
  // Each target holds this text before the run, so a program that opened or emptied the file
  // before finding the problem would be caught.
  const std::string previous = "previous contents";
  // At 25 fps these times are frames 0, 1 and 3, so no single step describes them.
  const std::string uneven =
      zrtest::MddFile(1, {0, 0.04f, 0.12f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str();
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    // In this table 1 marks a result that the chosen layout cannot hold or that could not be
    // played, and 2 an input or an option that is refused.
    int exitCode;
    const char* message;
  };
  // Several rows rest on the limits of float32. In times_overflow_frames, 1e38 s at 25 fps is a
  // step of 2.5e39 frames, above the largest float of about 3.4e38. In step_below_float, 1e-50 is
  // smaller than the smallest float and becomes 0. In mdd_times_collapse, frames 10000000 and
  // 10000000.25 lie 0.01 s apart near 400000 s, where floats are 0.03125 apart, so both get the
  // same time. The PTS rows count bytes: with one point, 12 + 3 * 12 + 12 = 60.
  const std::vector<Case> cases = {
      {"step_1_5", SmallPc2(1, 1.5f), {"--layout", "pts"}, 1, "whole number of frames"},
      {"step_0_5", SmallPc2(1, 0.5f), {"--layout", "pts"}, 1, "whole number of frames"},
      {"step_nan",
       SmallPc2(1, std::numeric_limits<float>::quiet_NaN()),
       {"--layout", "pts"},
       1,
       "the result cannot be played: its step, nan frames, is not a positive finite number"},
      {"resampled_to_tenths",
       SmallPc2(),
       {"--layout", "pts", "--step", "0.1"},
       1,
       "whole number of frames"},
      {"no_trailer",
       SmallPts().substr(0, 84),
       {"--layout", "pc2"},
       2,
       "is a PTS file of 3 samples without its trailer: its point count, kept only there, is "
       "lost (2 if its writer stopped after the last sample) (--pts-points N reads its whole "
       "samples)"},
      {"no_trailer_fewer_points",
       SmallPts().substr(0, 84),
       {"--layout", "pc2", "--pts-points", "1"},
       2,
       "holds 84 bytes, more than 3 samples of 1 points and their trailer take (60): --pts-points "
       "1 is not its count"},
      {"whole_pts_given_a_count",
       SmallPts(),
       {"--layout", "pc2", "--pts-points", "2"},
       2,
       "--pts-points gives the point count of a PTS file that lost it with its trailer: IN is "
       "none"},
      {"start_into_pts",
       SmallPc2(),
       {"--layout", "pts", "--start", "3"},
       2,
       "a PTS file stores no start frame"},
      {"bad_layout",
       SmallPc2(),
       {"--layout", "xyz"},
       2,
       "--layout must be pc2, pts, mdd, obj, glb, gltf, usda or usdc"},
      {"no_layout", SmallPc2(), {}, 2, "the name's extension names no layout"},
      {"uneven_mdd",
       uneven,
       {"--layout", "pc2"},
       2,
       "not evenly spaced: sample 2 lies at 0.12 s (frame 3 at 25 fps), where the step of "
       "the samples before it puts it at frame 2"},
      {"times_repeat",
       zrtest::MddFile(1, {0, 0.04f, 0.04f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str(),
       {"--layout", "pc2", "--step", "1"},
       2,
       "its times do not rise: sample 2 lies at 0.04 s, not after sample 1 at 0.04 s: a cache's "
       "samples follow one another in time, and --step cannot resample times that do not"},
      {"times_repeat_first",
       zrtest::MddFile(1, {1, 1, 2}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str(),
       {"--layout", "pc2"},
       2,
       "its times do not rise: sample 1 lies at 1 s, not after sample 0 at 1 s"},
      {"times_fall",
       zrtest::MddFile(1, {0, 0.08f, 0.04f, 0.12f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}})
           .str(),
       {"--layout", "pc2"},
       2,
       "its times do not rise: sample 2 lies at 0.04 s, not after sample 1 at 0.08 s"},
      {"times_overflow_frames",
       zrtest::MddFile(1, {0, 1e38f, 2e38f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).str(),
       {"--layout", "pc2"},
       1,
       "the step 2.49999992e+39 lies beyond the 32-bit floats that a PC2 file keeps it in"},
      {"start_beyond_float",
       SmallPc2(),
       {"--layout", "pc2", "--start", "1e39"},
       1,
       "the start frame 1e+39 lies beyond the 32-bit floats that a PC2 file keeps it in"},
      {"step_beyond_float",
       SmallPc2(),
       {"--layout", "pc2", "--step", "1e308"},
       1,
       "the step 1e+308 lies beyond the 32-bit floats that a PC2 file keeps it in"},
      {"step_below_float",
       SmallPc2(),
       {"--layout", "pc2", "--step", "1e-50", "--frames", "2:2"},
       1,
       "the step 1e-50, as a 32-bit float, is 0 (--step gives another)"},
      {"source_step_zero",
       SmallPc2(1, 0),
       {"--layout", "pc2"},
       1,
       "the result cannot be played: its step, 0 frames, is not a positive finite number of "
       "frames"},
      {"source_start_nan",
       SmallPc2(std::numeric_limits<float>::quiet_NaN(), 1),
       {"--layout", "pc2"},
       1,
       "the result cannot be played: its start frame, nan, is not a finite number"},
      {"no_points",
       Pc2Header(0, 1, 1, 3).str(),
       {"--layout", "pc2", "--step", "0.5"},
       1,
       "the result cannot be played: it holds no points"},
      {"no_samples",
       Pc2Header(2, 1, 1, 0).str(),
       {"--layout", "mdd"},
       1,
       "the result cannot be played: it holds no samples"},
      {"mdd_times_collapse",
       SmallPc2(),
       {"--layout", "mdd", "--start", "1e7", "--step", "0.25"},
       1,
       "an MDD file holds each frame's time in 32-bit float seconds, and samples 0 and 1 (frames "
       "10000000 and 10000000.2 at 25 fps) get the times 400000 and 400000 s, which do not rise"},
      {"mdd_time_overflow",
       SmallPc2(),
       {"--layout", "mdd", "--start", "1e300", "--fps", "1e-300"},
       1,
       "an MDD file holds each frame's time: the start frame 1e+300 and the step 1 give "
       "sample 0 none"},
      {"time_nan",
       zrtest::MddFile(1, {0, std::nanf("")}, {{0, 0, 0}, {1, 1, 1}}).str(),
       {"--layout", "pc2"},
       2,
       "sample 1 has the time nan s, which places it on no frame"},
      {"frames_outside",
       SmallPc2(),
       {"--layout", "pc2", "--frames", "7:9"},
       2,
       "no sample lies in frames 7:9: its samples lie at frames 1 to 3"},
      {"mode_without_step",
       SmallPc2(),
       {"--layout", "pc2", "--mode", "cubic"},
       2,
       "--mode shapes the curve of a resampling: it needs --step"},
      {"text",
       "v 0 0 0\n",
       {"--layout", "pc2"},
       2,
       "is an OBJ file, no point cache (pcache reads a sequence of OBJ files"},
  };
  for (const Case& c : cases) {
    // The extension .out names no layout, so rows depend on --layout, and the row without it tests
    // that very refusal. Source and target are named after the row, which keeps the rows' files
    // apart for the count at the end.
    const std::string target = Make(std::string(c.name) + ".out", previous);
    std::vector<std::string> args = {"convert", Make(c.name, c.source), target};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // A refusal is one line: no notes about a rate or axes may come before an error that makes
    // them meaningless.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadFile(target), previous) << c.name;
  }
  // Nothing but the target was left behind.
  EXPECT_EQ(scratch_.Entries(), 2 * std::size(cases));
}

// The rate read from an MDD file's times is said in a note; where they give
// none, the note names pcache's default and why, and points to --fps. As
// Blender writes one at 24 fps (48 frames from time 0), frame 10 is sample 10.
TEST_F(Pcache, AnMddIsReadAtTheRateOfItsTimes) {
  struct Case {
    std::vector<float> times;
    std::string note;
  };
  const std::string fromTimes = "(--fps gives another)";
  const std::string byDefault =
      "its times in seconds lie on frames at 25 frames per second, "
      "pcache's default rate, as ";
  // The rate comes from the gap between times: 1001/30000 s gives 30000/1001, shown as 29.97. A
  // gap of 0.03 s would be 33.33 frames per second, which is not taken for a rate, and a single
  // sample has no gap at all; both fall back to 25, with different reasons in the note.
  const std::vector<Case> cases = {
      {{0, 1 / 24.0f, 2 / 24.0f},
       "its times in seconds lie 1/24 s apart: read at 24 frames per "
       "second " +
           fromTimes},
      {{0, 1001 / 30000.0f, 2002 / 30000.0f},
       "its times in seconds lie 1/29.97 (30000/1001) s apart: read at 29.97 (30000/1001) frames "
       "per second " +
           fromTimes},
      {{0.5f}, byDefault + "it holds one sample (--fps N gives the rate)"},
      {{0, 0.03f, 0.06f},
       byDefault + "its times lie 0.03 s apart, no rate that files are made at (--fps N gives "
                   "the rate)"},
  };
  for (const Case& c : cases) {
    std::vector<Sample> samples;
    // x holds the sample's own index, so a position in the output tells which sample it came from.
    for (std::size_t k = 0; k < c.times.size(); ++k) samples.push_back({float(k), 0, 0});
    const std::string mdd = Make("in.mdd", zrtest::MddFile(1, c.times, samples).str());
    const RunResult run = RunPcache({"convert", mdd, Path("out.pc2")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pcache: " + mdd + ": note: " + c.note + "\n" + KeptAxes(Path("out.pc2")));
  }
  std::vector<float> times;
  std::vector<Sample> samples;
  for (int k = 0; k < 48; ++k) {
    times.push_back(static_cast<float>(k / 24.0));
    samples.push_back({float(k), 0, 0});
  }
  const std::string blender = Make("blender.mdd", zrtest::MddFile(1, times, samples).str());
  // Tells the two rates apart: read at 25 fps, sample k would lie at frame k * 25 / 24, and frame
  // 10 would fall between samples 9 and 10 instead of on sample 10.
  const RunResult run = RunPcache({"dump", blender, "--frame", "10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("at frame 10, on sample 10,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n0 10 0 0\n"), std::string::npos) << run.out;
  ASSERT_EQ(RunPcache({"convert", blender, Path("blender.pc2")}).exitCode, 0);
  // The first time is 0 s, so the cache starts at frame 0, with a step of exactly one frame.
  EXPECT_EQ(zrtest::ReadFile(Path("blender.pc2")), zrtest::Pc2File(1, 0, 1, samples));
  EXPECT_NE(RunPcache({"info", blender})
                .out.find("\nframe rate    24 frames per second (the spacing of its times in "
                          "seconds gives it; --fps gives another)\n"),
            std::string::npos);
  // info must give the default and its reason for a single sample, just as the note of a
  // conversion does.
  EXPECT_NE(RunPcache({"info", Make("one.mdd", zrtest::MddFile(1, {0.5f}, {{0, 0, 0}}).str())})
                .out.find("\nframe rate    25 frames per second (pcache's default, as it holds "
                          "one sample; --fps gives another)\n"),
            std::string::npos);
}

TEST_F(Pcache, ConvertReportsATargetItCannotWrite) {
  // The source is good, so each failure comes from the target: a folder that does not exist, a
  // name already taken by a folder, and a path that would need a folder inside a regular file.
  const std::string source = Make("a.pc2", SmallPc2());
  std::filesystem::create_directories(Path("folder.pts"));
  // A sequence's missing folder is made, but not inside a file.
  for (const std::string& target :
       {Path("missing/a.pts"), Path("folder.pts"), source + "/f.%04d.obj"}) {
    const RunResult run = RunPcache({"convert", source, target});
    // Status 1, as for other results that cannot be stored, since neither the input nor the
    // options are at fault.
    EXPECT_EQ(run.exitCode, 1) << target;
    EXPECT_NE(run.err.find(": not written: "), std::string::npos) << run.err;
  }
}

// MDD times are seconds: evenly spaced at a rate files are made at, they are
// read at that rate, one frame apart; else at 25 frames per second. --fps maps
// them to frames at its rate instead, the first time gives the start frame, and
// times that are not evenly spaced are resampled by --step in proportion to
// their times. Writing, sample s gets (start + s step) / fps.
TEST_F(Pcache, ConvertMapsMddTimesToFrames) {
  // The three coordinates grow by 1, 10 and 100 a sample, so a blend shows its position in each of
  // them: half way between samples 1 and 2 is (1.5, 15, 150).
  const std::vector<Sample> three = {{0, 0, 0}, {1, 10, 100}, {2, 20, 200}};
  struct Case {
    std::vector<float> times;
    std::vector<std::string> options;
    float start, step;
    std::vector<Sample> samples;
  };
  // Frames are times multiplied by the rate. Times from 0.4 s, 0.02 s apart, read as 50 fps: start
  // 20, step 1. With --fps 25 the same times give start 10 and step 0.5. The gap of 0.03 s read at
  // 25 gives a step of 0.75. --start moves the first frame and leaves the step alone.
  const std::vector<Case> cases = {
      // As Blender's exporter writes them: frame / fps from 0.
      {{0, 0.04f, 0.08f}, {}, 0, 1, three},
      {{0, 0.04f, 0.08f}, {"--fps", "50"}, 0, 2, three},
      {{0, 0.04f, 0.08f}, {"--start", "1"}, 1, 1, three},
      {{0.4f, 0.42f, 0.44f}, {}, 20, 1, three},
      {{0.4f, 0.42f, 0.44f}, {"--fps", "25"}, 10, 0.5f, three},
      // Blender's MDD at 24 fps, NTSC's 23.976 and a whole rate of no name;
      // 0.03 s apart is no rate files are made at, read at 25.
      {{0, 1 / 24.0f, 2 / 24.0f}, {}, 0, 1, three},
      {{10 * 1001 / 24000.0f, 11 * 1001 / 24000.0f, 12 * 1001 / 24000.0f}, {}, 10, 1, three},
      {{1 / 7.0f, 2 / 7.0f, 3 / 7.0f}, {}, 1, 1, three},
      {{0, 0.03f, 0.06f}, {}, 0, 0.75f, three},
      // Uneven: frames 0, 1 and 3; at frame 2 half way from sample 1 to 2.
      {{0, 0.04f, 0.12f}, {"--step", "1"}, 0, 1, {three[0], three[1], {1.5, 15, 150}, three[2]}},
  };
  for (const Case& c : cases) {
    const std::string mdd = Make("in.mdd", zrtest::MddFile(1, c.times, three).str());
    std::vector<std::string> args = {"convert", mdd, Path("out.pc2")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const zrtest::Bytes got = zrtest::ReadFile(Path("out.pc2"));
    // The comparison is exact, header included. Times such as 0.42 have no exact float32 form, so
    // the program has to arrive at a start of exactly 20 and a step of exactly 1 in spite of their
    // rounding.
    EXPECT_EQ(got, zrtest::Pc2File(1, c.start, c.step, c.samples)) << c.options.size();
  }

  // Writing goes the other way: frames 2, 2.5 and 3 divided by 25 are 0.08, 0.1 and 0.12 s. The
  // rate changes the stored times and not the samples.
  const std::string pc2 = Make("half.pc2", zrtest::Pc2File(1, 2, 0.5f, three).str());
  for (const auto& [fps, times] : std::vector<std::pair<std::string, std::vector<float>>>{
           {"25", {0.08f, 0.1f, 0.12f}}, {"24", {2 / 24.0f, 2.5f / 24, 3 / 24.0f}}}) {
    ASSERT_EQ(RunPcache({"convert", pc2, Path("out.mdd"), "--fps", fps}).exitCode, 0);
    EXPECT_EQ(zrtest::ReadFile(Path("out.mdd")), zrtest::MddFile(1, times, three)) << fps;
  }
}

// An OBJ sequence holds the same points in every file, takes its faces from
// --mesh and finite numbers only; a conversion into a pattern whose earlier
// files it does not replace says so, and one that would overwrite the files
// it reads is refused.
TEST_F(Pcache, ConvertWritesAndReadsObjSequences) {
  const std::string cache = Make("quad.pc2", zrtest::Pc2File(4, 1, 1,
                                                             {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                                              {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
                                                              {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2}})
                                                 .str());
  const std::string mesh = Make("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  const std::string pattern = Path("seq/q.%02d.obj");
  // As stored, so that the files read as the samples were written.
  RunResult run = RunPcache({"convert", cache, pattern, "--mesh", mesh, "--axes", "keep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("seq/q.02.obj")),
            "# frame 2 of " + cache + "\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 2 3 4\n");

  // Only frame 3 is written again. Files 1 and 2 of the first run stay, and a reader of the
  // pattern would take them in, which is why the note names them.
  run = RunPcache({"convert", cache, pattern, "--frames", "3:", "--axes", "keep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "pcache: " + pattern +
                         ": note: 2 other file(s) of the sequence remain, from " +
                         Path("seq/q.01.obj") + " to " + Path("seq/q.02.obj") +
                         "; they join it when it is read\n" + KeptAxes(pattern));

  // Added only after the note above was checked, as it would count as another remaining file. Its
  // three points against the others' four make the whole sequence unreadable for the first refusal
  // below.
  Make("seq/q.04.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\n");
  std::filesystem::create_directories(Path("empty"));
  std::filesystem::create_directories(Path("binary"));
  std::filesystem::create_directories(Path("far"));
  Make("empty/e.1.obj", "");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
  // the E would become part of it. The length is given because the text holds zero bytes, where a
  // plain C string would end.
  Make("binary/b.1.obj", std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                     12));
  // 16777217 is 2^24 + 1, the first whole number that a float32 cannot hold.
  Make("far/f.16777217.obj", "v 0 0 0\n");
  struct Refusal {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  };
  const std::string nan = Make("nan.pc2", zrtest::Pc2File(1, 1, 1, {{0, std::nan(""), 0}}).str());
  // The two rows with --start approach the frame limits from the writing side. Three samples from
  // 16777215 end at 16777217, one beyond the limit, although the first two would fit. Samples from
  // 600000.5 fall between whole frames, and a file name can state only whole ones.
  const std::vector<Refusal> refusals = {
      {{"convert", pattern, Path("out.pc2")},
       2,
       Path("seq/q.04.obj") + ": has 3 points where " + Path("seq/q.01.obj") + " has 4"},
      {{"convert", cache, Path("bad/b.%d.obj"), "--mesh", Make("tri.obj", "v 0 0 0\nv 1 0 0\n")},
       2,
       "tri.obj: the mesh has 2 points and the cache 4"},
      {{"convert", nan, Path("bad/n.%d.obj")},
       1,
       "point 0 of sample 0 has y = nan, and an OBJ file holds finite numbers only"},
      {{"convert", pattern, pattern, "--frames", "1:2"},
       2,
       Path("seq/q.01.obj") + ": would replace the input " + Path("seq/q.01.obj")},
      {{"convert", Path("empty/e.%d.obj"), Path("out.pc2")},
       2,
       Path("empty/e.1.obj") + ": holds no vertex (no \"v x y z\" line)"},
      {{"convert", Path("binary/b.%d.obj"), Path("out.pc2")},
       2,
       Path("binary/b.1.obj") + ": holds no vertex"},
      {{"convert", Path("far/f.%d.obj"), Path("out.pc2")},
       2,
       Path("far/f.16777217.obj") +
           ": frame 16777217 lies beyond the whole frames that a cache's 32-bit frame numbers "
           "hold exactly (-16777216 to 16777216)"},
      {{"convert", cache, Path("bad/far.%d.obj"), "--start", "16777215"},
       1,
       "an OBJ sequence names frames from -16777216 to 16777216, the whole frames that a "
       "cache's 32-bit frame numbers hold exactly, and its samples lie at frames 16777215 to "
       "16777217"},
      {{"convert", cache, Path("bad/half.%d.obj"), "--start", "600000.5"},
       1,
       "samples from frame 600000.5, 1 frame(s) apart, do not all lie on one"},
      {{"convert", cache, Path("x.obj")}, 2, "give its name with the frame number"},
      {{"convert", cache, Path("f.%s.obj")}, 2, "takes the frame number as %d or %0Nd"},
      {{"convert", cache, Path("f%d/%d.obj")}, 2, "must be in the file's name, not in its folder"},
      {{"convert", Path("none/f.%04d.obj"), Path("out.pc2")}, 2, "cannot list the folder"},
      {{"convert", Path("seq/z.%04d.obj"), Path("out.pc2")}, 2, "no file of the sequence exists"},
  };
  for (const Refusal& r : refusals) {
    run = RunPcache(r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << r.says << "\n" << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  // A refused conversion must leave no output, not even the files of those frames that could have
  // been written: far.16777215 is a valid frame, yet it must not appear.
  EXPECT_FALSE(std::filesystem::exists(Path("out.pc2")));
  EXPECT_FALSE(std::filesystem::exists(Path("bad/n.1.obj")));
  EXPECT_FALSE(std::filesystem::exists(Path("bad/far.16777215.obj")));
  EXPECT_FALSE(std::filesystem::exists(Path("bad/half.600000.obj")));

  // Frames 1, 2 and 4: refused as they are, resampled with --step.
  std::filesystem::create_directories(Path("gap"));
  // x repeats the frame number, so the resampled positions can be read as times.
  for (const int frame : {1, 2, 4}) {
    Make("gap/g." + std::to_string(frame) + ".obj", "v " + std::to_string(frame) + " 0 0\n");
  }
  run = RunPcache({"convert", Path("gap/g.%d.obj"), Path("gap.pc2")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(
      run.err.find("its frames are not evenly spaced: " + Path("gap/g.4.obj") + " follows " +
                   Path("gap/g.2.obj") + ", where the step of the files before it puts frame 3"),
      std::string::npos)
      << run.err;
  // With a step given, uneven frames are no obstacle: frame 3 is interpolated half way between the
  // files of frames 2 and 4, which gives x = 3.
  run = RunPcache(
      {"convert", Path("gap/g.%d.obj"), Path("gap.pc2"), "--step", "1", "--axes", "keep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(zrtest::ReadFile(Path("gap.pc2")),
            zrtest::Pc2File(1, 1, 1, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
}

// A line of an OBJ file ends at "\n", "\r\n" or a "\r" alone: each gives a
// sequence the same points.
TEST_F(Pcache, ConvertReadsObjFilesOfEveryLineEnd) {
  // The two samples differ only in z, 0 and then 1, matching the frame number less one that is
  // written into the files below.
  const zrtest::Bytes expected =
      zrtest::Pc2File(3, 1, 1, {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 0, 1, 1}});
  for (const auto& [name, end] : std::vector<std::pair<std::string, std::string>>{
           {"lf", "\n"}, {"crlf", "\r\n"}, {"cr", "\r"}}) {
    std::filesystem::create_directories(Path(name));
    for (const int frame : {1, 2}) {
      const std::string z = std::to_string(frame - 1);
      // The comment line at the top matters for the lone "\r": a reader that did not end the line
      // there would take the rest of the file as part of the comment and find no vertex.
      Make(name + "/f." + std::to_string(frame) + ".obj", "# frame" + end + "v 0 0 " + z + end +
                                                              "v 1 0 " + z + end + "v 0 1 " + z +
                                                              end + "f 1 2 3" + end);
    }
    const RunResult run =
        RunPcache({"convert", Path(name + "/f.%d.obj"), Path(name + ".pc2"), "--axes", "keep"});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_EQ(zrtest::ReadFile(Path(name + ".pc2")), expected) << name;
  }
}

}  // namespace
}  // namespace pcache_test
