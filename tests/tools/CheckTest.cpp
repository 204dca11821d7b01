// pcache check on a table of hostile files: each fault is named, one line per
// problem, exit 1; sound files pass with exit 0.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "MiniParsers.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The largest int32. Used for both counts, at 12 bytes a point, it implies about 5.5e19 bytes,
// more than 64 bits can count; used for one of them, the size still fits.
constexpr std::int32_t kHuge = 2147483647;

// The body stays at 72 bytes, 3 samples of 2 points, whatever the header claims, so the counts can
// contradict it.
std::string Pc2WithBody(std::int32_t points, float start, float rate, std::int32_t samples) {
  return Pc2Header(points, start, rate, samples).str() + TwoPointBody().str();
}

// One row of the table. The name serves as the file's name and as the test's, so it must be unique
// and hold only letters, digits and underscores.
struct HostileFile {
  const char* name;
  std::string bytes;
  const char* expected;  // a phrase the report must contain; null for a sound file
};

// The rows are sound files with one thing changed. A sound PC2 file here is 32 + 72 = 104 bytes,
// and a sound PTS file is 12 + 72 + 12 = 96, its trailer holding one 4-byte entry per sample. The
// cuts follow from that: 86 bytes of PC2 leave 54 of body, two samples of 24 and 6 bytes over; 84
// bytes of PTS end just before the trailer, and 92 keep two of its three entries.
std::vector<HostileFile> HostileFiles() {
  std::string nanBody = SmallPc2();
  // Sample 1, point 1, y: byte 32 + (1 * 2 + 1) * 12 + 4.
  const float nan = kNaN;
  // That is byte 72. The float is copied in as bytes because a string's storage is chars, and the
  // file's length does not change.
  std::memcpy(&nanBody[32 + 3 * 12 + 4], &nan, 4);
  std::string infBody = SmallPts();
  // Negative, so that the report has to show the sign as well.
  const float inf = -kInf;
  // Point 2 * 2 + 1 = 5 of the body, so bytes 80 to 83, the last value before the trailer at 84.
  std::memcpy(&infBody[12 + 5 * 12 + 8], &inf, 4);  // sample 2, point 1, z
  std::string badTrailer = SmallPts();
  // Byte 88. The length stays right, so the trailer's content alone gives this file away.
  badTrailer[12 + 72 + 4] = 7;  // entry 1 of the trailer
  return {
      {"empty", "", "too short for a header: 0 bytes"},
      {"one_byte", "P", "too short for a header: 1 bytes"},
      {"eleven_bytes", kMagic.substr(0, 11), "too short for a header: 11 bytes"},
      {"magic_only", kMagic, "12 bytes, a PC2 header takes 32"},
      {"pc2_31_bytes", Pc2Header(2, 1, 1, 3).CutTo(31).str(), "31 bytes, a PC2 header takes 32"},
      {"pts_header_only", PtsHeader(1, 3).str(),
       "is a PTS file of 3 samples cut short: its point count, kept only in its trailer, is lost "
       "(--pts-points N reads its whole samples)"},
      {"negative_points", Pc2WithBody(-2, 1, 1, 3),
       "cannot be played: its header counts 3 samples of -2 points, which no file holds"},
      {"zero_points", Pc2Header(0, 1, 1, 3).str(), "cannot be played: it holds no points"},
      {"negative_samples", Pc2WithBody(2, 1, 1, -3), "its header counts -3 samples of 2 points"},
      {"zero_samples", Pc2Header(2, 1, 1, 0).str(), "cannot be played: it holds no samples"},
      {"pts_zero_samples", PtsHeader(1, 0).str(), "cannot be played: it holds no samples"},
      {"huge_points", Pc2WithBody(kHuge, 1, 1, 3), "cut short before the end of its first sample"},
      {"huge_samples", Pc2WithBody(2, 1, 1, kHuge),
       "plays only the first 3 of its 2147483647 samples"},
      {"huge_both", Pc2WithBody(kHuge, 1, 1, kHuge), "which no file holds"},
      {"pc2_truncated", SmallPc2().substr(0, 32 + 24 + 30),
       "plays only the first 2 of its 3 samples: the file is cut short, and later frames hold the "
       "last of them"},
      {"pc2_too_long", SmallPc2() + "xyz", "wrong size: 107 bytes where the header implies 104"},
      {"pts_without_trailer", SmallPts().substr(0, 84),
       "is a PTS file of 3 samples without its trailer: its point count, kept only there, is lost "
       "(2 if its writer stopped after the last sample)"},
      {"pts_trailer_cut", SmallPts().substr(0, 92), "PTS trailer cut short: it holds 2 of its 3"},
      {"pts_trailer_mismatch", badTrailer, "PTS trailer does not match"},
      {"pts_truncated", SmallPts().substr(0, 50),
       "is a PTS file of 3 samples cut short: its point count, kept only in its trailer, is lost"},
      {"nan_value", nanBody, "the first (nan) at sample 1, point 1, y"},
      {"infinite_value", infBody, "the first (-inf) at sample 2, point 1, z"},
      {"rate_zero", SmallPc2(1, 0),
       "cannot be played: its step, 0 frames, is not a positive finite number of frames"},
      {"rate_negative", SmallPc2(1, -1), "its step, -1 frames, is not a positive finite number"},
      {"rate_nan", SmallPc2(1, kNaN), "its step, nan frames, is not a positive finite number"},
      {"rate_infinite", SmallPc2(1, kInf), "its step, inf frames, is not a positive finite number"},
      {"pts_rate_zero", SmallPts(0),
       "cannot be played: its step (the PTS rate field, 0) is not a positive number of frames"},
      {"pts_rate_negative", SmallPts(-2), "its step (the PTS rate field, -2) is not a positive"},
      {"start_nan", SmallPc2(kNaN),
       "cannot be played: its start frame, nan, is not a finite number"},
      {"start_infinite", SmallPc2(-kInf), "its start frame, -inf, is not a finite number"},
      {"start_zero", SmallPc2(0), nullptr},
      {"start_negative", SmallPc2(-25), nullptr},
      {"sound_pc2", SmallPc2(), nullptr},
      {"sound_pts", SmallPts(), nullptr},
      {"pts_step_two", SmallPts(2), nullptr},
  };
}

// Joins the fixture of the other tests here with a table row, so that each row runs and is
// reported as a test of its own.
class PcacheCheck : public Pcache, public ::testing::WithParamInterface<HostileFile> {};

// Writes the row's bytes to a file, checks it, and tests the shape of the report before its
// verdict, so that a stray or unnamed line fails for sound files too.
TEST_P(PcacheCheck, NamesTheFault) {
  const HostileFile& file = GetParam();
  const std::string path = Make(file.name, file.bytes);
  const RunResult run = RunPcache({"check", path});
  // Faults in a cache are the command's result and go to stdout; stderr is for input that could
  // not be checked at all.
  EXPECT_EQ(run.err, "");
  // An empty report would pass the loop below without a single line being looked at.
  ASSERT_FALSE(run.out.empty());
  // One line per problem, each naming the file.
  std::size_t begin = 0;
  while (begin < run.out.size()) {
    const std::size_t end = run.out.find('\n', begin);
    // Has to stop the test: npos + 1 wraps to 0, and the loop would start over without end.
    ASSERT_NE(end, std::string::npos) << run.out;
    // The two characters beyond the path are the colon and space after it.
    EXPECT_EQ(run.out.compare(begin, path.size() + 2, path + ": "), 0) << run.out;
    begin = end + 1;
  }
  if (file.expected) {
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // The expected text is a fragment, so it may stand anywhere in the report and other problems
    // may be listed beside it.
    EXPECT_NE(run.out.find(file.expected), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(": ok ("), std::string::npos) << run.out;
  }
}

// The last argument names each test after its row instead of its index, as in
// Files/PcacheCheck.NamesTheFault/nan_value.
INSTANTIATE_TEST_SUITE_P(Files, PcacheCheck, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& row) { return std::string(row.param.name); });

// The same sound file passes with 2 and fails with 3, so the failure can come only from the
// comparison with the object's count.
TEST_F(Pcache, CheckComparesThePointCountWithTheObject) {
  const std::string path = Make("a.pc2", SmallPc2());
  EXPECT_EQ(RunPcache({"check", path, "--points", "2"}).exitCode, 0);
  const RunResult run = RunPcache({"check", path, "--points", "3"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find(path + ": holds 2 points and the object 3\n"), std::string::npos)
      << run.out;
}

TEST_F(Pcache, CheckReportsEveryProblemOfOneFile) {
  // Unplayable step, non-finite start and a short body, all at once: each
  // in the words of the operator's verdict.
  const std::string path =
      Make("many.pc2", Pc2Header(2, kNaN, 0, 3).str() + TwoPointBody().str().substr(0, 40));
  // The body's 40 bytes are one whole sample of 24 and 16 bytes of the next, hence "the first 1 of
  // its 3 samples" below.
  const RunResult run = RunPcache({"check", path});
  EXPECT_EQ(run.exitCode, 1);
  // Each phrase is searched for on its own, so the order of the problems is left open.
  for (const char* phrase : {"cannot be played: its step, 0 frames, is not a positive finite",
                             "cannot be played: its start frame, nan, is not a finite number",
                             "plays only the first 1 of its 3 samples"}) {
    EXPECT_NE(run.out.find(phrase), std::string::npos) << phrase << "\n" << run.out;
  }
}

// Several files: one result per file, in order, and the worst exit status;
// with --json one object per file and line, the problems as data.
TEST_F(Pcache, CheckTakesSeveralFiles) {
  const std::string good = Make("good.pc2", SmallPc2());
  std::string nanBody = SmallPc2();
  const float nan = kNaN;
  std::memcpy(&nanBody[32 + 3 * 12 + 4], &nan, 4);  // sample 1, point 1, y
  const std::string bad = Make("bad.pc2", nanBody);
  const std::string text = Make("notes.txt", "not a cache\n");

  RunResult run = RunPcache({"check", good, bad});
  EXPECT_EQ(run.exitCode, 1);
  // Position 0 and, below, the newline before the second path together pin the order: the sound
  // file's result opens the output and the bad one's begins a later line.
  EXPECT_EQ(run.out.find(good + ": ok"), 0u) << run.out;
  EXPECT_NE(run.out.find("\n" + bad + ": non-finite values"), std::string::npos) << run.out;

  // The unreadable inputs stand first and last, which shows that the command carries on past an
  // error and that 2 outranks the 1 of a faulty cache.
  run = RunPcache({"check", text, good, bad, Path("missing.pc2")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find(good + ": ok"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(bad + ": non-finite"), std::string::npos) << run.out;
  // One line each for the text file and the missing one.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  EXPECT_NE(run.err.find(text + ": is text, no point cache"), std::string::npos) << run.err;

  // With --json an input that cannot be checked gets an object on stdout like the others, so
  // stderr stays empty while the exit status is still 2.
  run = RunPcache({"check", "--json", good, bad, text});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  // Stops the test here if the count is off, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<std::string> cacheKeys = {"file",      "status",     "layout",
                                              "numPoints", "numSamples", "problems"};
  // Comparing whole vectors fixes the keys and their order, and lets neither a missing nor an
  // added key pass.
  EXPECT_EQ(JsonObjectKeys(lines[0]), cacheKeys) << lines[0];
  EXPECT_EQ(JsonObjectKeys(lines[1]), cacheKeys) << lines[1];
  // A file that is no cache has no layout or counts to give, so its object carries the error
  // instead.
  EXPECT_EQ(JsonObjectKeys(lines[2]), (std::vector<std::string>{"file", "status", "error"}));
  // A sound file keeps the problems key with an empty array, so a reader of the output need not
  // test for it.
  EXPECT_NE(lines[0].find(R"("status":"ok","layout":"PC2","numPoints":2,"numSamples":3,)"
                          R"("problems":[])"),
            std::string::npos)
      << lines[0];
  // The match ends at the message's opening quote and leaves its wording free; the fields after it
  // are checked separately.
  EXPECT_NE(lines[1].find(R"("problems":[{"kind":"non-finite-values","message":")"),
            std::string::npos)
      << lines[1];
  // The position is the one overwritten above: byte 72 is sample 1, point 1, y, and it is the
  // single bad value.
  EXPECT_NE(lines[1].find(R"("count":1,"sample":1,"point":1,"coordinate":"y"})"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(R"("status":"error","error":"is text, no point cache")"),
            std::string::npos)
      << lines[2];
}

TEST_F(Pcache, CheckOfSomethingThatIsNoFileIsAnInputError) {
  // A path where nothing exists and the scratch folder itself, which exists but is no regular
  // file.
  for (const std::string& path : {Path("missing.pc2"), Dir()}) {
    const RunResult run = RunPcache({"check", path});
    // Status 2 tells an input that could not be read from a cache found faulty, which gives 1.
    EXPECT_EQ(run.exitCode, 2) << path;
    // rfind with position 0 can match only at the start, so the message must begin with the
    // program's name and the path.
    EXPECT_EQ(run.err.rfind("pcache: " + path + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
}  // namespace pcache_test
