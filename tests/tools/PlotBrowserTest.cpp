// pcache plot's chart opened in headless Chromium as a browser would: it must
// parse as SVG (a malformed file gives an error page) and render.

#include <set>

#include "BrowserRun.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

TEST_F(Pcache, PlotRendersInChromium) {
  if (!HaveChromium()) {
    FAIL() << kChromium << " is missing: apt-get install -y --no-install-recommends chromium";
  }
  const std::string svg = Path("chart.svg");
  const RunResult plot = RunPcache({"plot", Make("a.pc2", SmallPc2()), "--point", "1", "-o", svg});
  ASSERT_EQ(plot.exitCode, 0) << plot.err;

  BrowserOptions options;
  options.width = 960;
  options.height = 900;
  options.screenshot = true;
  const Rendered rendered = OpenInChromium(Path("browser"), svg, "", options);
  ASSERT_TRUE(rendered.ran) << rendered.log;
  EXPECT_NE(rendered.dom.find("<svg"), std::string::npos) << rendered.dom.substr(0, 400);
  EXPECT_EQ(rendered.dom.find("parsererror"), std::string::npos) << rendered.dom.substr(0, 400);
  // Drawn: the chart's lines and dots in more than a few colours.
  const Image& shot = rendered.screenshot;
  ASSERT_EQ(shot.width, 960);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < shot.height; y += 3) {
    for (int x = 0; x < shot.width; x += 3) {
      const std::uint8_t* p = shot.At(x, y);
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  }
  EXPECT_GT(colours.size(), 5u);
}

}  // namespace
}  // namespace pcache_test
