#pragma once

#include <string>
#include <vector>

namespace pcache {

// One interpolation curve of one point: its values along the frames of the
// chart, for each coordinate.
struct ChartCurve {
  std::string mode;   // "linear", ...
  std::string color;  // CSS colour
  std::vector<double> values[3];
};

// What plot draws: three panels (x, y, z), each with every curve and the
// stored samples as dots.
struct ChartData {
  std::string title;
  std::vector<double> curveFrames;  // shared by every curve
  std::vector<ChartCurve> curves;
  std::vector<double> sampleFrames;
  std::vector<double> sampleValues[3];
};

// A standalone SVG document. Each coordinate panel is one <g class="panel">
// that holds exactly one <path> per curve (data-mode names the mode); axes,
// grid and legend use <line>, <rect>, <circle> and <text> only, so counting
// paths counts curves.
std::string RenderSvg(const ChartData& chart);

}  // namespace pcache
