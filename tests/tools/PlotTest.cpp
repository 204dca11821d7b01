// pcache plot: a well-formed SVG with one path per mode in each coordinate
// panel (PlotBrowserTest renders it in a browser).

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

#include "MiniParsers.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

// The modes of every curve in each panel, in order; fails on a malformed file.
std::vector<std::vector<std::string>> ModesPerPanel(const std::string& svgPath) {
  std::string error;
  const auto root = ParseXml(ReadFile(svgPath), error);
  EXPECT_TRUE(root) << error;
  if (!root) return {};
  EXPECT_EQ(root->name, "svg");
  EXPECT_EQ(root->attributes.at("xmlns"), "http://www.w3.org/2000/svg");
  std::vector<std::vector<std::string>> panels;
  for (const XmlElement* g : root->FindAll("g")) {
    const auto cls = g->attributes.find("class");
    if (cls == g->attributes.end() || cls->second != "panel") continue;
    std::vector<std::string> modes;
    for (const XmlElement* path : g->FindAll("path"))
      modes.push_back(path->attributes.at("data-mode"));
    panels.push_back(modes);
  }
  EXPECT_EQ(panels.size() * panels.front().size(), root->FindAll("path").size())
      << "every path belongs to a panel";
  return panels;
}

TEST_F(Pcache, PlotDrawsOnePathPerModeInEachPanel) {
  const std::vector<std::string> all = {"linear", "cosine", "cubic", "hermite", "bezier"};
  struct Case {
    std::string file;
    std::vector<std::string> options;
    std::vector<std::string> modes;
  };
  const std::vector<Case> cases = {
    {Make("a.pc2", SmallPc2(1, 0.5f)), {"--modes", "all"}, all},
    {Make("a.pts", SmallPts()), {}, all},
    {Make("a.pc2", SmallPc2()), {"--modes", "bezier,linear", "--point", "0"}, {"bezier", "linear"}},
    {Make("one.pc2", Pc2Header(1, 4, 1, 1).Floats({1, 2, 3}).str()), {"--point", "0"}, all},
  // A file name that XML must escape, with a byte that is not UTF-8, and
  // NaN among the samples.
#ifdef _WIN32
    {Make("a&b'c\xC3\xBF.pc2",  // Windows names hold no < or >, and are all Unicode
#else
    {Make("a&b<c>\xff.pc2",
#endif
          Pc2Header(1, 0, 1, 3)
              .Floats({0, 0, 0, 1, std::numeric_limits<float>::quiet_NaN(), 1, 2, 2, 2})
              .str()),
     {"--point", "0", "--modes", "3,4", "--tension", "0.5", "--bias", "-0.5"},
     {"hermite", "bezier"}},
  };
  for (const Case& c : cases) {
    const std::string svg = Path("chart.svg");
    std::vector<std::string> args = {"plot", c.file, "--point", "1", "-o", svg};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto panels = ModesPerPanel(svg);
    ASSERT_EQ(panels.size(), 3u) << c.file;
    for (const auto& modes : panels) EXPECT_EQ(modes, c.modes) << c.file;
  }
}

// One line on stdout names what was written: the point, the frames shown
// and the curves drawn.
TEST_F(Pcache, PlotSaysWhatItWrote) {
  const std::string cache = Make("a.pc2", SmallPc2());  // frames 1 to 3
  struct Case {
    std::vector<std::string> options;
    std::string says;  // after "pcache: wrote OUT "
  };
  const Case cases[] = {
      {{"--point", "1"}, "(point 1, frames 1 to 3, 5 curves)"},
      {{"--point", "0", "--modes", "cubic", "--frames", "2:2.5"},
       "(point 0, frames 2 to 2.5, 1 curve)"},
      {{"--point", "0", "--modes", "linear,bezier", "--frames", "2:2"},
       "(point 0, frame 2, 2 curves)"},
  };
  for (const Case& c : cases) {
    const std::string svg = Path("said.svg");
    std::vector<std::string> args = {"plot", cache, "-o", svg};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunPcache(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "pcache: wrote " + svg + " " + c.says + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(Pcache, PlotRefusesWhatItCannotChart) {
  const std::string good = Make("a.pc2", SmallPc2());
  const std::vector<std::vector<std::string>> refused = {
      {"plot", good, "--point", "2", "-o", Path("x.svg")},
      {"plot", good, "--point", "0", "--modes", "spline", "-o", Path("x.svg")},
      {"plot", Make("rate0.pc2", SmallPc2(1, 0)), "--point", "0", "-o", Path("x.svg")},
      // Cut short before its first whole sample: the operator plays nothing.
      {"plot", Make("cut.pc2", SmallPc2().substr(0, 32 + 20)), "--point", "1", "-o", Path("x.svg")},
      {"plot", Make("empty.pc2", Pc2Header(2, 0, 1, 0).str()), "--point", "0", "-o", Path("x.svg")},
  };
  for (const auto& args : refused) {
    const RunResult run = RunPcache(args);
    EXPECT_EQ(run.exitCode, 2) << args[1];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("x.svg")));
}

// The texts of one class in each panel, in order.
std::vector<std::vector<std::string>> PanelTexts(const XmlElement& root, const std::string& cls) {
  std::vector<std::vector<std::string>> panels;
  for (const XmlElement* g : root.FindAll("g")) {
    const auto kind = g->attributes.find("class");
    if (kind == g->attributes.end() || kind->second != "panel") continue;
    panels.emplace_back();
    for (const XmlElement* text : g->FindAll("text")) {
      const auto textClass = text->attributes.find("class");
      if (textClass != text->attributes.end() && textClass->second == cls) {
        panels.back().push_back(text->text);
      }
    }
  }
  return panels;
}

// A coordinate that stays put, or moves by float rounding only, is one value
// with one label; one that moves gets distinct labels. Every panel says its
// axis is frames, the title names what the curves are, and --frames keeps the
// chart to the frames asked for.
TEST_F(Pcache, PlotLabelsItsAxesAndTheChosenFrames) {
  // x stays 5; y wanders by float rounding around 1000; z moves by 0.001.
  zrtest::Bytes bytes = Pc2Header(1, 1, 1, 10);
  for (int s = 0; s < 10; ++s) {
    bytes.Floats({5, 1000 + (s % 3) * 6.103515625e-05f, 0.25f + 0.001f * s});
  }
  const std::string cache = Make("still.pc2", bytes.str());
  const std::string svg = Path("chart.svg");
  // --start 11 plays sample 0 at frame 11: frames 12 to 14.5 are 2 to 4.5.
  struct Case {
    std::vector<std::string> frames;
    double first, last;
  };
  for (const Case& c : std::vector<Case>{{{"--frames", "2:4.5"}, 2, 4.5},
                                         {{"--frames", "12:14.5", "--start", "11"}, 12, 14.5}}) {
    std::vector<std::string> args = {"plot", cache,    "--point", "0",  "--tension",
                                     "0.5",  "--bias", "-0.25",   "-o", svg};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    ASSERT_EQ(RunPcache(args).exitCode, 0);
    std::string error;
    const auto root = ParseXml(ReadFile(svg), error);
    ASSERT_TRUE(root) << error;
    const auto values = PanelTexts(*root, "value-tick");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], std::vector<std::string>{"5"});
    EXPECT_EQ(values[1], std::vector<std::string>{"1000"});
    EXPECT_GE(values[2].size(), 3u);
    EXPECT_EQ(std::set<std::string>(values[2].begin(), values[2].end()).size(), values[2].size());
    for (const auto& labels : PanelTexts(*root, "axis-label")) {
      EXPECT_EQ(labels, std::vector<std::string>{"frame"});
    }
    for (const auto& frames : PanelTexts(*root, "frame-tick")) {
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(std::stod(frames.front()), c.first);
      for (const std::string& frame : frames) EXPECT_LE(std::stod(frame), c.last) << frame;
    }
    const std::string title = root->FindAll("title").front()->text;
    EXPECT_EQ(title, cache + ": point 0, stored x, y, z (hermite tension 0.5, bias -0.25)");
    // Samples 1 to 3 (frames 2 to 4, or 12 to 14) are the dots of each panel.
    EXPECT_EQ(root->FindAll("circle").size(), 3u * 3 + 1) << "3 dots a panel and the legend's";
  }
}

}  // namespace
}  // namespace pcache_test
