// pcache preview without a browser: what it refuses, and what it leaves out
// of a page that would be too heavy, saying so.

#include <algorithm>
#include <filesystem>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

// The value of a number field of the page's scene data.
double SceneNumber(const std::string& page, const std::string& field) {
  const std::string key = "\"" + field + "\":";
  const std::size_t at = page.find(key);
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + key.size()));
}

// The value the page's panel gives beside `label`, as the page holds it
// (markup escaped).
std::string Fact(const std::string& page, const std::string& label) {
  const std::string key = "<dt>" + label + "</dt><dd";
  const std::size_t at = page.find(key);
  if (at == std::string::npos) return "(no fact " + label + ")";
  const std::size_t begin = page.find('>', at + key.size()) + 1;
  return page.substr(begin, page.find("</dd>", begin) - begin);
}

TEST_F(Pcache, PreviewRefusesWhatItCannotShow) {
  const std::string cache = Make("a.pc2", SmallPc2());  // two points
  const std::string out = Path("out.html");
  const std::string folder = Path("folder");
  std::filesystem::create_directories(folder);
  struct Case {
    std::vector<std::string> args;
    std::string words;  // in the one line of error
  };
  const auto mesh = [&](const std::string& name, const std::string& text) {
    return std::vector<std::string>{"preview", cache, "--mesh", Make(name, text), "-o", out};
  };
  const std::vector<Case> cases = {
      {mesh("three.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
       "three.obj: the mesh has 3 points and the cache 2"},
      {mesh("word.obj", "v 0 0 0\nv 1 zero 0\n"),
       "word.obj: line 2: vertex coordinate \"zero\" is not a finite number"},
      {mesh("short.obj", "# two\nv 0 0 0\nv 1 0\n"), "short.obj: line 3: a vertex needs three"},
      {mesh("nan.obj", "v 0 0 nan\nv 1 0 0\n"), "line 1: vertex coordinate \"nan\""},
      {mesh("zero.obj", "v 0 0 0\nv 1 0 0\nf 0 1 2\n"), "line 3: bad face corner \"0\""},
      {mesh("ahead.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n"),
       "line 3: face corner 3 names a vertex not yet defined (2 so far)"},
      {mesh("behind.obj", "v 0 0 0\nv 1 0 0\nf 1 -2 -3\n"), "line 3: face corner -3 names"},
      {mesh("edge.obj", "v 0 0 0\nv 1 0 0\nf 1//1 2//1\n"), "line 3: a face needs at least three"},
      {{"preview", cache, "--mesh", Path("missing.obj"), "-o", out}, "missing.obj: no such file"},
      {{"preview", cache, "--mesh", folder, "-o", out}, "folder: is a directory"},
      {{"preview", cache, "--frames", "3:1", "-o", out}, "ends before it begins"},
      {{"preview", cache, "--frames", "2", "-o", out}, "--frames takes A:B"},
      {{"preview", cache, "--frames", "a:3", "-o", out}, "must be a finite number"},
      {{"preview", cache, "--mode", "spline", "-o", out}, "unknown mode \"spline\""},
      {{"preview", cache, "--budget", "0", "-o", out}, "--budget must be"},
      {{"preview", cache, "-o", cache}, "would replace the input"},
      {{"preview", Path("none.pc2"), "-o", out}, "none.pc2: cannot open"},
  };
  const std::string before = ReadFile(cache);
  for (const Case& c : cases) {
    const RunResult run = RunPcache(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.words;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadFile(cache), before);
}

// A mesh whose OBJ carries what the reader skips (normals, texture
// coordinates, groups, CR LF line ends, negative indices) still gives its
// faces.
TEST_F(Pcache, PreviewTakesTheFacesOfACommonObj) {
  const std::string mesh =
      Make("rest.obj",
           "# exported\r\nmtllib rest.mtl\r\no grid\r\nv 0 0.5 0\r\nv 1 1.5 -1 1\r\n"
           "vt 0 0\r\nvn 0 0 1\r\ng side\r\nusemtl red\r\ns off\r\n"
           "f -2/1/1 -1/1/1 1/1/1\r\nl 1 2\r\n");
  const std::string page = Path("out.html");
  const RunResult run =
      RunPcache({"preview", Make("a.pc2", SmallPc2()), "--mesh", mesh, "-o", page});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SceneNumber(ReadFile(page), "faces"), 1);
}

// One line on stdout names the page written, with the frames, samples and
// points (and faces) it holds.
TEST_F(Pcache, PreviewSaysWhatItWrote) {
  const std::string mesh = Make("tri.obj", "v 0 0.5 0\nv 1 1.5 -1\nf 1 2 1\n");
  struct Case {
    std::string cache;
    std::vector<std::string> options;
    std::string says;  // after "pcache: wrote OUT "
  };
  const Case cases[] = {
      {Make("a.pc2", SmallPc2()), {}, "(frames 1 to 3: samples 0 to 2, 2 points)"},
      // Step 0.5: frame 1.5 is sample 1.
      {Make("half.pc2", SmallPc2(1, 0.5f)),
       {"--frames", "1.5:1.5"},
       "(frame 1.5: sample 1, 2 points)"},
      {Make("a.pc2", SmallPc2()),
       {"--mesh", mesh},
       "(frames 1 to 3: samples 0 to 2, 2 points, 1 faces)"},
  };
  for (const Case& c : cases) {
    const std::string page = Path("said.html");
    std::vector<std::string> args = {"preview", c.cache, "-o", page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "pcache: wrote " + page + " " + c.says + "\n");
  }
}

// The frames chosen, each end defaulting to the cache's, and the samples
// every curve reads over them: from the one before the first frame's to the
// one after the last frame's.
// The page holds the samples its frames read (the one before and after them
// too, which the curves read), and its panel names the samples the frames
// lie on or between and the box of those alone.
TEST_F(Pcache, PreviewPlaysTheChosenFrames) {
  Bytes bytes = Pc2Header(1, 1, 1, 10);  // frames 1 to 10; sample s at frame s + 1
  for (int s = 0; s < 10; ++s) bytes.Floats({float(s), float(2 * s), float(10 - s)});
  const std::string cache = Make("ten.pc2", bytes.str());
  struct Case {
    std::string frames;
    double first, last;
    int firstSample, samples;
    std::string inThePage, box;  // the panel's words
  };
  const std::vector<Case> cases = {
      {"", 1, 10, 0, 10, "frames 1 to 10: samples 0 to 9", "min (0, 0, 1)  max (9, 18, 10)"},
      {"3:", 3, 10, 1, 9, "frames 3 to 10: samples 2 to 9", "min (2, 4, 1)  max (9, 18, 8)"},
      {":4", 1, 4, 0, 5, "frames 1 to 4: samples 0 to 3", "min (0, 0, 7)  max (3, 6, 10)"},
      {"2:5", 2, 5, 0, 6, "frames 2 to 5: samples 1 to 4", "min (1, 2, 6)  max (4, 8, 9)"},
      {"2.5:3.5", 2.5, 3.5, 0, 5, "frames 2.5 to 3.5: samples 1 to 3",
       "min (1, 2, 7)  max (3, 6, 9)"},
      {"3:3", 3, 3, 1, 3, "frame 3: sample 2", "min (2, 4, 8)  max (2, 4, 8)"},
      {"20:", 20, 20, 8, 2, "frame 20: sample 9", "min (9, 18, 1)  max (9, 18, 1)"},
      {":-3", -3, -3, 0, 2, "frame -3: sample 0", "min (0, 0, 10)  max (0, 0, 10)"},
  };
  for (const Case& c : cases) {
    const std::string page = Path("out.html");
    // As stored, so that the boxes read as the samples were written.
    std::vector<std::string> args = {"preview", cache, "-o", page, "--axes", "keep"};
    if (!c.frames.empty()) args.insert(args.end(), {"--frames", c.frames});
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = ReadFile(page);
    EXPECT_EQ(SceneNumber(html, "firstFrame"), c.first) << c.frames;
    EXPECT_EQ(SceneNumber(html, "lastFrame"), c.last) << c.frames;
    EXPECT_EQ(SceneNumber(html, "firstSample"), c.firstSample) << c.frames;
    EXPECT_EQ(SceneNumber(html, "embeddedSamples"), c.samples) << c.frames;
    EXPECT_EQ(Fact(html, "in the page"), c.inThePage + ", 1 points") << c.frames;
    EXPECT_EQ(Fact(html, "box"),
              c.box + " (of " + (c.first == c.last ? "that sample" : "those samples") + ")")
        << c.frames;
  }
}

// The page's box and panel follow the axes and scale asked for: the box of
// the ten samples above, turned and scaled by hand.
TEST_F(Pcache, PreviewTurnsAndScalesAsAsked) {
  Bytes bytes = Pc2Header(1, 1, 1, 10);
  for (int s = 0; s < 10; ++s) bytes.Floats({float(s), float(2 * s), float(10 - s)});
  const std::string cache = Make("ten.pc2", bytes.str());
  struct Case {
    std::vector<std::string> options;
    std::string axes, box;
  };
  const std::string scene =
      "the scene's: stored (x, y, z) shown as (x, z, -y), Y up, as the operator plays a Z-up "
      "cache";
  const std::vector<Case> cases = {
      // The page is Y up: a Z-up cache is turned as the operator turns it,
      // asked for or not.
      {{}, scene, "min (0, 1, -18)  max (9, 10, -0)"},
      {{"--axes", "keep"},
       "as stored, Y up (as the operator plays a cache with &quot;Use cached Y as scene up&quot;)",
       "min (0, 0, 1)  max (9, 18, 10)"},
      {{"--axes", "blender:maya"},
       "turned: stored (x, y, z) as (x, z, -y), Y up",
       "min (0, 1, -18)  max (9, 10, -0)"},
      {{"--scene-axes"},
       "the scene's: stored (x, y, z) shown as (x, z, -y), Y up, as the operator plays a Z-up "
       "cache",
       "min (0, 1, -18)  max (9, 10, -0)"},
      {{"--axes", "cache:scene"},
       "turned: stored (x, y, z) as (x, z, -y), Y up",
       "min (0, 1, -18)  max (9, 10, -0)"},
      {{"--axes", "keep", "--flip", "z", "--scale", "m:cm"},
       "turned: stored (x, y, z) as (x, y, -z), scale 100, Y up",
       "min (0, 0, -1000)  max (900, 1800, -100)"},
      // A flip and a scale alone apply after the default turn.
      {{"--flip", "z", "--scale", "m:cm"},
       "turned: stored (x, y, z) as (x, z, y), scale 100, Y up",
       "min (0, 100, 0)  max (900, 1000, 1800)"},
  };
  for (const Case& c : cases) {
    const std::string page = Path("out.html");
    std::vector<std::string> args = {"preview", cache, "-o", page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = ReadFile(page);
    EXPECT_EQ(Fact(html, "axes"), c.axes);
    EXPECT_EQ(Fact(html, "box"), c.box + " (of those samples)");
  }
  const RunResult both =
      RunPcache({"preview", cache, "-o", Path("b.html"), "--scene-axes", "--axes", "cache:scene"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.err.find("--scene-axes is --axes cache:scene"), std::string::npos) << both.err;
}

// The rate the page plays at, and the panel's words for where it came from:
// --fps, else the rate the file states (a USD layer's), else 25.
TEST_F(Pcache, PreviewPlaysAtTheRateItNames) {
  const std::string pc2 = Make("a.pc2", SmallPc2());
  const std::string usd = Path("a.usda");
  const RunResult made = RunPcache({"convert", pc2, usd, "--fps", "48"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct Case {
    std::vector<std::string> args;
    double rate;
    std::string playsAt;
  };
  const std::vector<Case> cases = {
      {{pc2}, 25, "25 frames per second, pcache's default (--fps sets another)"},
      {{pc2, "--fps", "30"}, 30, "30 frames per second, as --fps asks"},
      {{usd}, 48, "48 frames per second, as the file states (--fps sets another)"},
      {{usd, "--fps", "12.5"}, 12.5, "12.5 frames per second, as --fps asks"},
  };
  for (const Case& c : cases) {
    const std::string page = Path("out.html");
    std::vector<std::string> args = {"preview", "-o", page};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = ReadFile(page);
    EXPECT_EQ(SceneNumber(html, "framesPerSecond"), c.rate) << c.playsAt;
    EXPECT_EQ(Fact(html, "plays at"), c.playsAt);
  }
}

// Nothing in a file name reaches the page as markup or script, and the page
// stays valid UTF-8.
TEST_F(Pcache, PreviewEscapesTheFileName) {
  const std::string page = Path("out.html");
#ifdef _WIN32
  // Windows names hold no < or >, but an entity they may; and every name is
  // Unicode there, so a character outside ASCII comes through whole.
  const std::string cache = Make("x&lt;img&\xC3\xBF.pc2", SmallPc2());
  const std::string markup = "x&lt;img";
  const std::string escaped = "x&amp;lt;img&amp;\xC3\xBF.pc2";
#else
  const std::string cache = Make("<img src=x onerror=alert(1)>&\xff.pc2", SmallPc2());
  const std::string markup = "<img";
  const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;&amp;\xEF\xBF\xBD.pc2";
#endif
  const RunResult run = RunPcache({"preview", cache, "-o", page});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string html = ReadFile(page);
  EXPECT_EQ(html.find(markup), std::string::npos);
  EXPECT_NE(html.find(escaped), std::string::npos);
  EXPECT_EQ(html.find('\xff'), std::string::npos);
}

// Beyond its budget a page keeps the first frames of the span and names the
// budget; beyond the points a canvas draws smoothly, it thins them.
TEST_F(Pcache, PreviewNamesTheLimitsItKeepsTo) {
  Bytes long_ = Pc2Header(10, 1, 1, 100);  // 120 bytes a sample
  for (int s = 0; s < 100; ++s) {
    for (int p = 0; p < 10; ++p) long_.Floats({float(s), float(p), 0});
  }
  const std::string page = Path("out.html");
  RunResult run = RunPcache({"preview", Make("long.pc2", long_.str()), "--budget", "0.001",
                             "--frames", "11:", "-o", page});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string html = ReadFile(page);
  // 0.001 MiB holds 8 samples of 120 bytes: frames 11 to 16 read samples 9 to 16.
  EXPECT_EQ(SceneNumber(html, "embeddedSamples"), 8);
  EXPECT_EQ(SceneNumber(html, "firstSample"), 9);
  EXPECT_EQ(SceneNumber(html, "lastFrame"), 16);
  EXPECT_NE(html.find("budget of 0.001 MiB: it plays frames 11 to 16"), std::string::npos);
  EXPECT_NE(run.err.find("note: The samples of frames 11 to 100"), std::string::npos) << run.err;

  const int points = 100000;
  Bytes many = Pc2Header(points, 0, 1, 1);
  many.Zeros(std::size_t(points) * 12);
  run = RunPcache({"preview", Make("many.pc2", many.str()), "-o", page});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  html = ReadFile(page);
  EXPECT_EQ(SceneNumber(html, "points"), 50000);
  EXPECT_NE(html.find("draws one point in 2: 50000 of 100000"), std::string::npos);
}

// The page is written as every file of the project: through a link to the
// file it names, the link kept; a device that refuses the write (a full
// disk) is an error, never a success.
TEST_F(Pcache, PreviewReplacesItsPageSafely) {
#ifdef _WIN32
  GTEST_SKIP() << "a symbolic link needs a privilege on Windows, and no device can be made";
#endif
  const std::string cache = Make("a.pc2", SmallPc2());
  const std::string real = Make("real.html", "earlier page");
  const std::string link = Path("link.html");
  std::filesystem::create_symlink(real, link);
  RunResult run = RunPcache({"preview", cache, "-o", link});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(ReadFile(real).find("<!DOCTYPE html>"), std::string::npos);

  const std::string full = scratch_.MakeFullDevice("full");
  if (full.empty()) GTEST_SKIP() << "no device can be made here (not root)";
  run = RunPcache({"preview", cache, "-o", full});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write the preview"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pcache_test
