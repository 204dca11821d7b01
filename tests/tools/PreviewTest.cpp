// pcache preview: the page a browser renders from it plays the cache as the
// operator does, draws it where its box says, tells what it cannot draw and
// asks the network for nothing.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "BrowserRun.h"
#include "CacheSampling.h"
#include "PcacheRun.h"
#include "PointCacheCore.h"

namespace pcache_test {
namespace {

// What the page exposes when its address asks for "probe": the canvas and
// the drawn extent in page pixels, and positions at frames under each curve.
struct Probe {
  std::vector<double> canvas;  // left, top, width, height
  std::vector<double> extent;  // left, top, right, bottom; empty if nothing was drawn
  std::map<std::pair<int, double>, std::vector<double>> positions;  // (mode, frame)
  double rate = 0;                                                  // frames per second
  std::vector<double> advance;  // milliseconds, the frame they lead to from the first
  std::vector<double> grid;     // y, spacing, first and last cell in x, in z
  std::vector<double> gizmo;    // origin, then the ends of X, Y and Z, in page pixels
};

std::vector<double> Numbers(std::istringstream& words) {
  std::vector<double> values;
  std::string word;
  while (words >> word) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

Probe ReadProbe(const Rendered& rendered) {
  Probe probe;
  std::istringstream lines(ElementContent(rendered.dom, "probe"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "canvas") probe.canvas = Numbers(words);
    if (kind == "extent") probe.extent = Numbers(words);
    if (kind == "rate") words >> probe.rate;
    if (kind == "advance") probe.advance = Numbers(words);
    if (kind == "grid") probe.grid = Numbers(words);
    if (kind == "gizmo") probe.gizmo = Numbers(words);
    if (kind == "at") {
      int mode;
      std::string frame;
      words >> mode >> frame;
      probe.positions[{mode, std::strtod(frame.c_str(), nullptr)}] = Numbers(words);
    }
  }
  return probe;
}

// What the operator plays at `frame` from a cache of `points` points, with
// incoming positions at the origin and full influence: its sampling kernel,
// called as CalculatePosArray calls it.
std::vector<double> OperatorPositions(PointCacheCore& core, double frame, int points, bool useYUp,
                                      int mode, double tension, double bias) {
  const std::vector<double> incoming(3 * std::size_t(points), 0.0);
  std::vector<double> out = incoming;
  SamplePlace place;
  if (!LocateSample(core, frame, 1.0, 0.0, points, place)) return out;
  if (place.fraction == 0.0) {
    ReadSample(core, place.i0, useYUp, 1.0, points, incoming.data(), out.data());
  } else {
    SampleBetween(core, place, points, incoming.data(), out.data(), useYUp, 1.0, mode, tension,
                  bias);
  }
  return out;
}

// The page's canvas is cleared to this colour, and nothing else in the page
// has it.
constexpr std::uint8_t kCanvasBackground[3] = {0x20, 0x24, 0x2a};

// A pixel the canvas's background does not explain.
bool Drawn(const std::uint8_t* pixel) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(pixel[c] - kCanvasBackground[c]) > 8) return true;
  }
  return false;
}

// Left, top, right and bottom (past the last pixel) of the canvas in a
// screenshot: the box of its background. The page lays itself out again once
// the browser's window takes its size, so the screenshot, not the document
// as its script first saw it, tells where the canvas is.
struct Rect {
  int left, top, right, bottom;
};
Rect CanvasIn(const Image& shot) {
  Rect rect{shot.width, shot.height, 0, 0};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!std::equal(kCanvasBackground, kCanvasBackground + 3, shot.At(x, y))) continue;
      rect = {std::min(rect.left, x), std::min(rect.top, y), std::max(rect.right, x + 1),
              std::max(rect.bottom, y + 1)};
    }
  }
  return rect;
}

class PreviewTest : public Pcache {
 protected:
  void SetUp() override {
    if (!HaveChromium()) {
      FAIL() << kChromium << " is missing: apt-get install -y --no-install-recommends chromium";
    }
  }

  // Writes the preview of `cache` with `options`, failing the test unless
  // pcache succeeds.
  std::string Preview(const std::string& cache, const std::vector<std::string>& options = {}) {
    const std::string page = Path("preview.html");
    std::vector<std::string> args = {"preview", cache, "-o", page};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return page;
  }

  Rendered Open(const std::string& page, const std::string& fragment, BrowserOptions options = {}) {
    Rendered rendered = OpenInChromium(Path("browser"), page, fragment, options);
    EXPECT_TRUE(rendered.ran) << rendered.log;
    return rendered;
  }
};

// Three points over six samples that move unevenly, 0.9 frames apart from
// frame 1: a step no float holds exactly, so the frame-to-sample arithmetic
// must match to the bit.
std::string UnevenCache() {
  Bytes bytes = Pc2Header(3, 1, 0.9f, 6);
  for (int s = 0; s < 6; ++s) {
    for (int p = 0; p < 3; ++p) {
      bytes.Floats({0.25f * s * s + p, -1.5f * s + p * p, float((3 * s) % 4) - 0.5f * p});
    }
  }
  return bytes.str();
}

TEST_F(PreviewTest, PlaysThePositionsOfTheOperator) {
  const std::string cache = Make("uneven.pc2", UnevenCache());
  // Before the first sample, on it, between samples, after the last; and the
  // frame of sample 1 (1 + 0.9f), where the operator's p, formed with the
  // step's reciprocal, falls just short of 1: bezier there shows nearly
  // sample 2.
  const std::vector<std::string> frames = {"0",   "1", "1.899999976158142", "2.25", "3", "4.6",
                                           "5.5", "9"};
  std::string frameList;
  for (const std::string& frame : frames) frameList += (frameList.empty() ? "" : ",") + frame;
  struct Case {
    std::vector<std::string> options;
    bool useYUp;  // the operator's "Use cached Y as scene up"
  };
  // The page turns a Z-up cache as the operator does, by default or asked;
  // --axes keep shows it as "Use cached Y as scene up" plays it.
  for (const Case& c :
       {Case{{"--axes", "keep"}, true}, Case{{}, false}, Case{{"--scene-axes"}, false}}) {
    std::vector<std::string> options = {"--tension", "0.3", "--bias", "-0.2"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const Probe probe =
        ReadProbe(Open(Preview(cache, options), "probe=0:3&probeFrames=" + frameList));

    PointCacheCore core;
    ASSERT_EQ(core.OpenCache(cache.c_str(), pcformat::kLoadMemory), 1);
    for (int mode = 0; mode < 5; ++mode) {
      for (const std::string& text : frames) {
        const double frame = std::strtod(text.c_str(), nullptr);
        const std::vector<double> expected =
            OperatorPositions(core, frame, 3, c.useYUp, mode, 0.3, -0.2);
        const auto shown = probe.positions.find({mode, frame});
        ASSERT_NE(shown, probe.positions.end()) << "mode " << mode << " frame " << text;
        ASSERT_EQ(shown->second.size(), 9u);
        for (int i = 0; i < 9; ++i) {
          EXPECT_NEAR(shown->second[i], expected[i], 1e-12 * std::max(1.0, std::abs(expected[i])))
              << "mode " << mode << " frame " << text << " value " << i << " useYUp " << c.useYUp;
        }
      }
    }
  }
}

// A step of 0.1 frames is stored as 0.100000001: the frame of a whole sample
// lands a hair before it (frame 2 at 9.99999985 samples from frame 1). The
// page, like the operator, shows the sample itself there, in every curve,
// bezier too, whose curve would be far off just before it.
TEST_F(PreviewTest, ShowsTheWholeSampleAtFramesOfATenthStep) {
  Bytes bytes = Pc2Header(1, 1, 0.1f, 21);  // frames 1 to 3
  for (int s = 0; s < 21; ++s) bytes.Floats({float(s * s), float(s), -0.5f * s});
  const std::string cache = Make("tenth.pc2", bytes.str());
  const Probe probe =
      ReadProbe(Open(Preview(cache, {"--scene-axes"}), "probe=0:1&probeFrames=1,2,3,1.75,2.05"));

  PointCacheCore core;
  ASSERT_EQ(core.OpenCache(cache.c_str(), pcformat::kLoadMemory), 1);
  struct Case {
    double frame;
    int sample;  // the one shown whole, or -1 between samples
  };
  for (const Case& c : {Case{1, 0}, Case{2, 10}, Case{3, 20}, Case{1.75, -1}, Case{2.05, -1}}) {
    for (int mode = 0; mode < 5; ++mode) {
      const std::vector<double> expected = OperatorPositions(core, c.frame, 1, false, mode, 0, 0);
      const auto shown = probe.positions.find({mode, c.frame});
      ASSERT_NE(shown, probe.positions.end()) << "mode " << mode << " frame " << c.frame;
      if (c.sample >= 0) {
        const double s = c.sample;
        // Stored (s², s, -s/2) in the scene's axes.
        EXPECT_EQ(expected, (std::vector<double>{s * s, -0.5 * s, -s})) << "frame " << c.frame;
        EXPECT_EQ(shown->second, expected) << "mode " << mode << " frame " << c.frame;
      } else {
        ASSERT_EQ(shown->second.size(), 3u);
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(shown->second[i], expected[i], 1e-12 * std::max(1.0, std::abs(expected[i])))
              << "mode " << mode << " frame " << c.frame;
        }
      }
    }
  }
}

// Blender's exporter wrote the cache; Blender itself evaluated the grid at
// the frames of the reference file. The page must show those positions at
// those frames, with the rest mesh's faces. Blender's PC2 lies at Blender's
// frames; its MDD starts at time 0 whatever frame it was exported from, and
// --start 1 puts it back on them.
TEST_F(PreviewTest, ShowsABlenderCacheAtBlendersFrames) {
  const std::string folder = std::string(ZR_FIXTURES_DIR) + "/blender/";
  struct Case {
    std::string cache, frames, reference;
    std::vector<std::string> options;
    bool turned;  // the reference is Z up, and the page turns it as (x, z, -y)
  };
  const std::vector<Case> cases = {
      // Blender's PC2 exporter writes Y up, as the page is: named, nothing turns.
      {"wave_grid.pc2",
       "1,1.5,2.5,4,5",
       "wave_grid_blender_frames.txt",
       {"--axes", "blender-pc2:host"},
       false},
      // Blender writes its OBJ Y-up and its MDD Z-up, the scene's axes as a
      // cache stores them, which fit; the MDD's points are turned up as a
      // Z-up cache's.
      {"wave_grid.mdd", "1,2,3,4,5", "wave_grid_mdd_blender_frames.txt", {"--start", "1"}, true},
  };
  for (const Case& c : cases) {
    std::ifstream reference(folder + c.reference);
    std::map<double, std::vector<double>> blender;
    std::string line;
    while (std::getline(reference, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      double frame;
      int point;
      float xyz[3];
      words >> frame >> point >> xyz[0] >> xyz[1] >> xyz[2];
      ASSERT_EQ(blender[frame].size(), 3u * point);
      if (c.turned) {
        const float z = xyz[2];
        xyz[2] = -xyz[1];
        xyz[1] = z;
      }
      blender[frame].insert(blender[frame].end(), xyz, xyz + 3);
    }
    ASSERT_EQ(blender.size(), 5u) << c.reference;

    std::vector<std::string> options = {"--mesh", folder + "wave_grid_rest.obj"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const std::string page = Preview(folder + c.cache, options);
    const Rendered rendered = Open(page, "probe=0:16&probeFrames=" + c.frames);
    EXPECT_NE(rendered.dom.find("16 points, 9 faces"), std::string::npos);
    const Probe probe = ReadProbe(rendered);
    for (const auto& [frame, positions] : blender) {
      for (int mode = 0; mode < 5; ++mode) {
        const auto shown = probe.positions.find({mode, frame});
        ASSERT_NE(shown, probe.positions.end()) << c.cache << " frame " << frame;
        EXPECT_EQ(shown->second, positions) << c.cache << " frame " << frame << " mode " << mode;
      }
    }
  }
}

// Two squares side by side; between samples 0 and 1 the right one rises and
// the left one stays. Seen from the front, frames 1 and 1.5 differ on the
// right half of the canvas only.
TEST_F(PreviewTest, ScreenshotsDifferWhereTheCacheMoves) {
  Bytes bytes = Pc2Header(8, 1, 1, 2);
  for (const float rise : {0.0f, 1.0f}) {
    bytes.Floats({-3, -1, 0, -1, -1, 0, -1, 1, 0, -3, 1, 0});
    bytes.Floats({1, -1 + rise, 0, 3, -1 + rise, 0, 3, 1 + rise, 0, 1, 1 + rise, 0});
  }
  const std::string cache = Make("squares.pc2", bytes.str());
  const std::string mesh = Make("squares.obj",
                                "v -3 -1 0\nv -1 -1 0\nv -1 1 0\nv -3 1 0\n"
                                "v 1 -1 0\nv 3 -1 0\nv 3 1 0\nv 1 1 0\n"
                                "f 1 2 3 4\nf 5/1 6/2 7/3 8/4\n");
  // The squares stand in the stored X-Y plane, seen from the front as stored.
  const std::string page = Preview(cache, {"--mesh", mesh, "--axes", "keep"});
  BrowserOptions options;
  options.screenshot = true;
  const Rendered first = Open(page, "yaw=0&pitch=0&guides=0&frame=1", options);
  const Rendered later = Open(page, "yaw=0&pitch=0&guides=0&frame=1.5", options);
  ASSERT_GT(first.screenshot.width, 0);
  ASSERT_EQ(first.screenshot.rgba.size(), later.screenshot.rgba.size());
  const Rect canvas = CanvasIn(first.screenshot);
  ASSERT_GT(canvas.right - canvas.left, 200);

  const int middle = (canvas.left + canvas.right) / 2;
  long long leftDrawn = 0, leftChanged = 0, rightChanged = 0;
  for (int y = canvas.top; y < canvas.bottom; ++y) {
    for (int x = canvas.left; x < canvas.right; ++x) {
      const bool changed = !std::equal(first.screenshot.At(x, y), first.screenshot.At(x, y) + 3,
                                       later.screenshot.At(x, y));
      if (x < middle) {
        leftDrawn += Drawn(first.screenshot.At(x, y));
        leftChanged += changed;
      } else {
        rightChanged += changed;
      }
    }
  }
  EXPECT_GT(leftDrawn, 1000) << "the still square is drawn";
  EXPECT_EQ(leftChanged, 0);
  EXPECT_GT(rightChanged, 1000);
}

// Seen from the front, the points at the corners of the cache's box are
// drawn where fitting that box into the canvas puts them: the box fills the
// canvas but for a margin of 8 % on each side, in its own proportions.
TEST_F(PreviewTest, DrawsTheCachesBox) {
  // Sample 0 holds two opposite corners of the box; sample 1 lies inside.
  const std::string cache = Make("box.pc2", Pc2Header(2, 1, 1, 2)
                                                .Floats({-2, -1, 0, 2, 1, 0.5f})
                                                .Floats({-1, 0, 0, 1, 0.5f, 0.25f})
                                                .str());
  struct Case {
    std::vector<std::string> options;
    double width, height;  // of the box as the front view shows it
  };
  // In the scene's axes the stored z is up: (x, y, z) shows as (x, z, -y).
  for (const Case& c :
       {Case{{"--axes", "keep"}, 4, 2}, Case{{}, 4, 0.5}, Case{{"--scene-axes"}, 4, 0.5}}) {
    BrowserOptions options;
    options.screenshot = true;
    const Rendered rendered =
        Open(Preview(cache, c.options), "yaw=0&pitch=0&guides=0&frame=1", options);
    const Image& shot = rendered.screenshot;
    const Rect canvas = CanvasIn(shot);
    ASSERT_GT(canvas.right - canvas.left, 200);
    int box[4] = {shot.width, shot.height, -1, -1};
    for (int y = canvas.top; y < canvas.bottom; ++y) {
      for (int x = canvas.left; x < canvas.right; ++x) {
        if (!Drawn(shot.At(x, y))) continue;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x + 1);
        box[3] = std::max(box[3], y + 1);
      }
    }
    const double width = canvas.right - canvas.left, height = canvas.bottom - canvas.top;
    const double scale = std::min(width * 0.84 / c.width, height * 0.84 / c.height);
    const double centerX = canvas.left + width / 2, centerY = canvas.top + height / 2;
    const double half = 2;  // a point is a square of 4 pixels
    EXPECT_NEAR(box[0], centerX - c.width / 2 * scale - half, 1.5) << c.options.size();
    EXPECT_NEAR(box[2], centerX + c.width / 2 * scale + half, 1.5) << c.options.size();
    EXPECT_NEAR(box[1], centerY - c.height / 2 * scale - half, 1.5) << c.options.size();
    EXPECT_NEAR(box[3], centerY + c.height / 2 * scale + half, 1.5) << c.options.size();
  }
}

// The panel names the curve the page shows as its list does, the hermite
// curve with its tension and bias, whichever the page starts with.
TEST_F(PreviewTest, NamesTheCurveItShows) {
  const std::string page = Preview(Make("a.pc2", SmallPc2()),
                                   {"--mode", "cubic", "--tension", "0.5", "--bias", "-0.25"});
  struct Case {
    std::string fragment;
    std::string named;
  };
  for (const Case& c : {Case{"probe=0:1", "cubic"}, Case{"probe=0:1&mode=0", "linear"},
                        Case{"probe=0:1&mode=3", "hermite, tension 0.5, bias -0.25"},
                        Case{"probe=0:1&mode=4", "bezier"}}) {
    const Rendered rendered = Open(page, c.fragment);
    EXPECT_EQ(ElementContent(rendered.dom, "fact-curve"), c.named) << c.fragment;
  }
}

// Playing, the page moves through the cache's frames at its rate (--fps, or
// 25), from the last frame round to the first.
TEST_F(PreviewTest, PlaysAtItsFrameRate) {
  Bytes bytes = Pc2Header(1, 1, 1, 11);  // frames 1 to 11
  for (int s = 0; s < 11; ++s) bytes.Floats({float(s), 0, 0});
  const std::string cache = Make("eleven.pc2", bytes.str());
  struct Case {
    std::vector<std::string> options;
    double rate;
    int milliseconds;
    double frame;  // where playing that long from frame 1 leads
  };
  const std::vector<Case> cases = {
      {{}, 25, 200, 6},
      {{}, 25, 400, 11},
      {{"--fps", "30"}, 30, 200, 7},
      {{"--fps", "30"}, 30, 500, 6},  // 16 is 5 past 11
      {{"--fps", "12.5"}, 12.5, 80, 2},
  };
  for (const Case& c : cases) {
    const Probe probe = ReadProbe(Open(Preview(cache, c.options),
                                       "probe=0:1&probeAdvance=" + std::to_string(c.milliseconds)));
    EXPECT_EQ(probe.rate, c.rate);
    ASSERT_EQ(probe.advance.size(), 2u);
    EXPECT_EQ(probe.advance[0], c.milliseconds);
    EXPECT_NEAR(probe.advance[1], c.frame, 1e-9) << c.rate << " " << c.milliseconds;
  }
}

// The grid lies on the ground under the cache's box (Y up, at its lowest y),
// in round cells that cover its footprint; the gizmo's X, Y and Z point the
// way the view turns them, 30 pixels long, from near the canvas's bottom
// left corner. A Z-up cache shown as stored lies on the grid; in the scene's
// axes it stands on it.
TEST_F(PreviewTest, DrawsAGroundGridAndTheAxes) {
  // Its box: x -2 to 2, y -1 to 1, z 0 to 0.5.
  const std::string cache =
      Make("box.pc2", Pc2Header(2, 1, 1, 1).Floats({-2, -1, 0, 2, 1, 0.5f}).str());
  // Spacing: the larger side of the footprint (4) in about eight, rounded
  // up to 1, 2 or 5 times a power of ten: 0.5. Shown as (x, z, -y), the box
  // is y 0 to 0.5, z -1 to 1.
  const Probe turned = ReadProbe(Open(Preview(cache, {"--scene-axes"}), "probe=0:1"));
  EXPECT_EQ(turned.grid, (std::vector<double>{0, 0.5, -4, 4, -2, 2}));

  const std::string page = Preview(cache, {"--axes", "keep"});
  struct View {
    std::string angles;
    double ends[3][2];  // X, Y and Z from the origin, in pixels, down the page positive
  };
  const std::vector<View> views = {
      {"yaw=0&pitch=0", {{30, 0}, {0, -30}, {0, 0}}},   // from the front: Z towards the viewer
      {"yaw=90&pitch=0", {{0, 0}, {0, -30}, {30, 0}}},  // from the side: X away
      {"yaw=0&pitch=90", {{30, 0}, {0, 0}, {0, 30}}},   // from above: Y towards the viewer
  };
  for (const View& v : views) {
    const Probe probe = ReadProbe(Open(page, v.angles + "&probe=0:1"));
    ASSERT_EQ(probe.canvas.size(), 4u);
    EXPECT_EQ(probe.grid, (std::vector<double>{-1, 0.5, -4, 4, 0, 1})) << v.angles;
    ASSERT_EQ(probe.gizmo.size(), 8u) << v.angles;
    // The canvas's height in CSS pixels may hold a fraction, which its
    // drawing buffer does not.
    EXPECT_NEAR(probe.gizmo[0], probe.canvas[0] + 44, 1);
    EXPECT_NEAR(probe.gizmo[1], probe.canvas[1] + probe.canvas[3] - 44, 1);
    for (int axis = 0; axis < 3; ++axis) {
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(probe.gizmo[2 + 2 * axis + c] - probe.gizmo[c], v.ends[axis][c], 1e-9)
            << v.angles << " axis " << axis;
      }
    }
  }

  // On the canvas: the grid's colour and the axes' where the guides are
  // shown, none of them where they are not (within what smoothing the lines'
  // edges leaves of them).
  const auto pixelsOf = [](const Image& shot, std::uint32_t rgb) {
    long long count = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const std::uint8_t* p = shot.At(x, y);
        bool near = true;
        for (int c = 0; c < 3; ++c)
          near = near && std::abs(p[c] - int(rgb >> (16 - 8 * c) & 0xff)) <= 6;
        count += near;
      }
    }
    return count;
  };
  BrowserOptions options;
  options.screenshot = true;
  const Image shown = Open(page, "frame=1", options).screenshot;
  const Image hidden = Open(page, "frame=1&guides=0", options).screenshot;
  for (const std::uint32_t colour : {0x465060u, 0xf0605au, 0x6fcf5fu, 0x5aa0ffu}) {
    EXPECT_GT(pixelsOf(shown, colour), 20) << std::hex << colour;
    EXPECT_EQ(pixelsOf(hidden, colour), 0) << std::hex << colour;
  }
}

// A page that shows nothing must say why over the canvas, and its script
// must still run (the probe answers).
TEST_F(PreviewTest, ExplainsWhatItCannotDraw) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string name;
    std::string bytes;
    std::string words;
    bool drawsSome;
  };
  const std::vector<Case> cases = {
      {"nan.pc2", Pc2Header(2, 1, 1, 2).Floats({0, 0, 0, 1, nan, 1, 0, 1, 0, 1, 1, 1}).str(),
       "holds positions that are not finite numbers, the first met at point 1 of sample 0 (frame "
       "1): such points keep their incoming positions. The page leaves the points that hold them "
       "out of the drawing (1 stored value).",
       true},
      {"empty.pc2", Pc2Header(4, 1, 1, 0).str(), "cannot be played: it holds no samples", false},
      {"rate0.pc2", SmallPc2(1, 0),
       "cannot be played: its step, 0 frames, is not a positive finite number of frames", true},
  };
  for (const Case& c : cases) {
    const Rendered rendered = Open(Preview(Make(c.name, c.bytes)), "probe=0:1");
    EXPECT_EQ(StartTag(rendered.dom, "message").find("hidden"), std::string::npos) << c.name;
    EXPECT_NE(ElementContent(rendered.dom, "message").find(c.words), std::string::npos)
        << c.name << ": " << ElementContent(rendered.dom, "message");
    const Probe probe = ReadProbe(rendered);
    EXPECT_EQ(probe.canvas.size(), 4u) << c.name << ": the script stopped";
    EXPECT_EQ(probe.extent.size(), c.drawsSome ? 4u : 0u) << c.name;
  }
}

// The page references nothing outside itself, and a browser playing it
// requests nothing: the only requests in its log are the browser's own,
// which no page started.
TEST_F(PreviewTest, AsksTheNetworkForNothing) {
  const std::string folder = std::string(ZR_FIXTURES_DIR) + "/blender/";
  const std::string page =
      Preview(folder + "wave_grid.pc2", {"--mesh", folder + "wave_grid_rest.obj"});
  const std::string html = ReadFile(page);
  EXPECT_NE(html.find("content=\"default-src 'none'; "), std::string::npos);
  for (const char* reference : {"src=", "href=", "url(", "http:", "https:", "@import"}) {
    EXPECT_EQ(html.find(reference), std::string::npos) << reference;
  }

  BrowserOptions options;
  options.netLog = true;
  const Rendered rendered = Open(page, "", options);  // playing, as a user opens it
  ASSERT_NE(rendered.netLog.find("\"constants\""), std::string::npos) << "no network log";
  EXPECT_EQ(rendered.netLog.find("\"initiator\":\"null\""), std::string::npos);
  EXPECT_EQ(rendered.netLog.find("\"network_isolation_key\":\"file://"), std::string::npos);
}

}  // namespace
}  // namespace pcache_test
