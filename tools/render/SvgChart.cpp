/*
 * Draws a chart of one point as an SVG document, built by appending to a single string. RenderSvg
 * finds the range of frames that all three panels share and the point's largest coordinate, then
 * lets Legend and three calls of Panel add their elements. Each Panel chooses its own value range
 * and ticks, and uses a Mapping to turn frames and values into page positions. SVG paints in
 * document order, so the order of the appends decides what lies on top.
 */
#include "SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Utf8.h"

namespace pcache {

namespace {

constexpr double kWidth = 960;
constexpr double kLegendHeight = 64;
// Must exceed kPlotHeight by the room for the labels: 240 - 196 leaves 44 units, with the tick
// labels' baseline at 16 and the word "frame" at 34.
constexpr double kPanelHeight = 240;
constexpr double kPanelGap = 24;
constexpr double kLeft = 84;
constexpr double kRight = 24;
constexpr double kPlotHeight = 196;  // of each panel; the rest holds the frame labels
constexpr const char* kCoordinateNames[3] = {"x", "y", "z"};

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A tick's value with the digits that tell it from the next one, `step` away.
std::string Label(double value, double step) {
  // Ticks come from repeated addition, which can leave something like 5.6e-17 where 0 is meant;
  // anything this small beside the step is printed as 0.
  if (std::fabs(value) < step * 1e-6) value = 0;
  int digits = 6;
  if (step > 0 && std::isfinite(step)) {
    // Taking at least the step keeps log10 away from 0 when the value is 0.
    const double magnitude = std::max(std::fabs(value), step);
    // Counts the digits from the value's leading one down to the step's. For 1234567 with step 1
    // that is 6 - 0 + 1 = 7, which prints 1234567; six digits would give 1.23457e+06, the same
    // label as its neighbours.
    digits = static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(step))) + 1;
    digits = std::clamp(digits, 6, 15);
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Text for the document: markup characters escaped, and what XML cannot hold
// (control characters, bytes of a path that are not UTF-8) shown as '?'.
std::string Escape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = utf8::SequenceLength(text, i);
    // Tabs and line breaks count as control characters here, so a tab in a title is shown as '?'.
    if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20)) {
      out += '?';
      i += length == 0 ? 1 : length;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

// Starts with low above high, which stands for "no values yet": the first finite value then sets
// both ends. NaN and infinity are passed over, since one of them would spoil the whole scale.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Include(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // A range with room around the data, never empty.
  Range Padded() const {
    Range r = *this;
    if (!(r.low <= r.high)) return {-1.0, 1.0};
    const double span = r.high - r.low;
    // Values from 0 to 10 get 0.6 on each side. A single value of 50 gets 5, and a single 0 gets
    // 1, so the width that Mapping divides by is not zero.
    const double pad = span > 0 ? span * 0.06 : std::max(std::fabs(r.low) * 0.1, 1.0);
    r.low -= pad;
    r.high += pad;
    return r;
  }
};

// What a panel shows of its values: a range and its ticks. Values that differ
// by no more than float32 rounding of the point's coordinates (`scale`, their
// largest magnitude) are one constant value: the panel centres it with room
// around it and labels it once, so rounding never shows as a swing.
struct ValueAxis {
  Range range;
  std::vector<double> ticks;
  double tickStep = 0;
};

std::vector<double> Ticks(const Range& range, int wanted, double& step);

ValueAxis ChooseValueAxis(const Range& values, double scale) {
  ValueAxis axis;
  // A float32 has 24 significant bits, and 1048576 is 2 to the power 20. For coordinates up to
  // 1000 the tolerance is about 0.00095.
  const double rounding = std::max(scale, 0.0) / 1048576.0;  // 8 float32 steps of the largest
  // The first test keeps an empty range out of this branch; Padded below turns it into -1 to 1.
  if (values.low <= values.high && values.high - values.low <= rounding) {
    double centre = (values.low + values.high) / 2;
    // A centre this close to zero is rounding as well, so the label reads 0 and not a tiny number.
    if (std::fabs(centre) <= rounding) centre = 0;
    // Uses the point's size, not only this coordinate's: a z that stays 0 while x reaches 1000 is
    // shown on a range from -100 to 100. If everything is 0, the next line gives 1.
    double pad = 0.1 * std::max(std::fabs(centre), scale);
    if (!(pad > 0)) pad = 1;
    axis.range = {centre - pad, centre + pad};
    axis.ticks = {centre};
    // There is no second tick to measure a step to. The pad serves Label instead, which then drops
    // the noise: 1000.0001 is printed as 1000.
    axis.tickStep = pad;
    return axis;
  }
  axis.range = values.Padded();
  axis.ticks = Ticks(axis.range, 5, axis.tickStep);
  return axis;
}

// Round tick values (1, 2 or 5 times a power of ten) across a range.
std::vector<double> Ticks(const Range& range, int wanted, double& step) {
  // For -0.6 to 10.6 and 5 wanted ticks this is 2.24; the power is 1, the fraction 2.24 picks 2,
  // and the ticks are 0, 2, 4, 6, 8 and 10. The number wanted is a guide, not a limit.
  const double rough = (range.high - range.low) / wanted;
  step = 0;
  if (!(rough > 0) || !std::isfinite(rough)) return {};
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  step = (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * power;
  std::vector<double> ticks;
  // The small allowance keeps a last tick that repeated addition has carried just past the end of
  // the range.
  for (double t = std::ceil(range.low / step) * step; t <= range.high + step * 1e-9; t += step) {
    ticks.push_back(t);
    // Ends the loop even where the step is too small beside t to change it, which would otherwise
    // run forever.
    if (ticks.size() > 50) break;
  }
  return ticks;
}

// Linear map from a panel's data to page units. Both ranges need a width above zero, which
// RenderSvg and ChooseValueAxis see to before one is made.
class Mapping {
 public:
  Mapping(Range frames, Range values, double top) : frames_(frames), values_(values), top_(top) {}
  // The lowest frame lands on 84, the left edge of the plot, and the highest on 960 - 24 = 936.
  double X(double frame) const {
    return kLeft + (frame - frames_.low) / (frames_.high - frames_.low) * (kWidth - kLeft - kRight);
  }
  // SVG counts y downwards, so the highest value goes to top and the lowest to top + 196.
  double Y(double value) const {
    return top_ + (values_.high - value) / (values_.high - values_.low) * kPlotHeight;
  }

 private:
  Range frames_, values_;
  double top_;
};

// A curve as one path; a non-finite value breaks it into subpaths.
std::string PathData(const Mapping& map, const std::vector<double>& frames,
                     const std::vector<double>& values) {
  std::string d;
  bool drawing = false;
  for (std::size_t i = 0; i < frames.size() && i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      drawing = false;
      continue;
    }
    // Values 1, NaN, 2, 3 give a move, then a second move and a line. A finite value between two
    // breaks is a move alone and draws no line.
    d += drawing ? " L" : (d.empty() ? "M" : " M");
    d += Fixed(map.X(frames[i])) + " " + Fixed(map.Y(values[i]));
    drawing = true;
  }
  // An empty d is not valid path data; a move to the corner draws nothing.
  return d.empty() ? "M0 0" : d;
}

void Panel(std::string& svg, const ChartData& chart, int coordinate, const Range& frames,
           double scale, double top) {
  Range values;
  // Curves are included along with the samples, because a curve can swing beyond the samples it
  // passes through.
  for (const double v : chart.sampleValues[coordinate]) values.Include(v);
  for (const ChartCurve& curve : chart.curves) {
    for (const double v : curve.values[coordinate]) values.Include(v);
  }
  const ValueAxis axis = ChooseValueAxis(values, scale);
  const Mapping map(frames, axis.range, top);
  const std::string right = Fixed(kWidth - kRight);
  const std::string bottom = Fixed(top + kPlotHeight);

  svg +=
      "<g class=\"panel\" data-coordinate=\"" + std::string(kCoordinateNames[coordinate]) + "\">\n";
  svg += "<rect x=\"" + Fixed(kLeft) + "\" y=\"" + Fixed(top) + "\" width=\"" +
         Fixed(kWidth - kLeft - kRight) + "\" height=\"" + Fixed(kPlotHeight) +
         "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
  for (const double t : axis.ticks) {
    const std::string y = Fixed(map.Y(t));
    svg += "<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + y + "\" x2=\"" + right + "\" y2=\"" + y +
           "\" stroke=\"#e4e4e4\"/>\n";
    svg += "<text class=\"value-tick\" x=\"" + Fixed(kLeft - 6) + "\" y=\"" + y +
           "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + Label(t, axis.tickStep) +
           "</text>\n";
  }
  double frameStep = 0;
  // Ticks sets frameStep before the loop's body runs, so Label can use it there.
  for (const double t : Ticks(frames, 10, frameStep)) {
    const std::string x = Fixed(map.X(t));
    svg += "<line x1=\"" + x + "\" y1=\"" + Fixed(top) + "\" x2=\"" + x + "\" y2=\"" + bottom +
           "\" stroke=\"#e4e4e4\"/>\n";
    svg += "<text class=\"frame-tick\" x=\"" + x + "\" y=\"" + Fixed(top + kPlotHeight + 16) +
           "\" text-anchor=\"middle\">" + Label(t, frameStep) + "</text>\n";
  }
  svg += "<text class=\"axis-label\" x=\"" + Fixed((kLeft + kWidth - kRight) / 2) + "\" y=\"" +
         Fixed(top + kPlotHeight + 34) + "\" text-anchor=\"middle\">frame</text>\n";
  svg += "<text x=\"18\" y=\"" + Fixed(top + kPlotHeight / 2) +
         "\" font-size=\"16\" font-weight=\"bold\">" + kCoordinateNames[coordinate] + "</text>\n";
  for (const ChartCurve& curve : chart.curves) {
    // Each curve gets its path even when it has no finite value, which keeps the number of paths
    // equal to the number of curves.
    svg += "<path class=\"curve\" data-mode=\"" + curve.mode + "\" fill=\"none\" stroke=\"" +
           curve.color + "\" stroke-width=\"1.5\" d=\"" +
           PathData(map, chart.curveFrames, curve.values[coordinate]) + "\"/>\n";
  }
  svg += "<g class=\"samples\">\n";
  // Follows the curves so that the dots lie over them. sampleValues needs an entry for each sample
  // frame, as only the frames are counted here.
  for (std::size_t i = 0; i < chart.sampleFrames.size(); ++i) {
    const double v = chart.sampleValues[coordinate][i];
    if (!std::isfinite(v)) continue;
    svg += "<circle cx=\"" + Fixed(map.X(chart.sampleFrames[i])) + "\" cy=\"" + Fixed(map.Y(v)) +
           "\" r=\"2.5\" fill=\"#000\"/>\n";
  }
  svg += "</g>\n</g>\n";
}

void Legend(std::string& svg, const ChartData& chart) {
  svg += "<g class=\"legend\">\n";
  svg += "<text x=\"" + Fixed(kLeft) + "\" y=\"22\" font-size=\"15\">" + Escape(chart.title) +
         "</text>\n";
  double x = kLeft;
  const std::string y = "46";
  svg += "<circle cx=\"" + Fixed(x + 6) + "\" cy=\"" + y + "\" r=\"3\" fill=\"#000\"/>\n";
  svg += "<text x=\"" + Fixed(x + 16) + "\" y=\"" + y +
         "\" dominant-baseline=\"middle\">samples</text>\n";
  x += 90;
  // Entries have a fixed pitch of 100 units and do not wrap: the first curve starts at 84 + 90 =
  // 174, the next at 274.
  for (const ChartCurve& curve : chart.curves) {
    svg += "<line x1=\"" + Fixed(x) + "\" y1=\"" + y + "\" x2=\"" + Fixed(x + 24) + "\" y2=\"" + y +
           "\" stroke=\"" + curve.color + "\" stroke-width=\"3\"/>\n";
    svg += "<text x=\"" + Fixed(x + 30) + "\" y=\"" + y + "\" dominant-baseline=\"middle\">" +
           curve.mode + "</text>\n";
    x += 100;
  }
  svg += "</g>\n";
}

}  // namespace

std::string RenderSvg(const ChartData& chart) {
  Range frames;
  for (const double f : chart.curveFrames) frames.Include(f);
  for (const double f : chart.sampleFrames) frames.Include(f);
  // A range with some width is used as it is, so curves may reach both edges. A single frame 10
  // becomes 9 to 11, and no frames at all give -1 to 1.
  if (!(frames.low < frames.high)) frames = frames.Padded();

  const double height = kLegendHeight + 3 * kPanelHeight + 2 * kPanelGap;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Fixed(kWidth) + "\" height=\"" + Fixed(height) + "\" viewBox=\"0 0 " + Fixed(kWidth) + " " +
      Fixed(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + Escape(chart.title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  Legend(svg, chart);
  // Float32 rounding is relative to the point's largest coordinate, in any axis.
  double scale = 0;
  // Takes the largest magnitude over x, y and z together, so a panel of small values gets the
  // tolerance its large neighbour calls for.
  for (const auto& values : chart.sampleValues) {
    for (const double v : values) {
      if (std::isfinite(v)) scale = std::max(scale, std::fabs(v));
    }
  }
  for (int c = 0; c < 3; ++c) {
    // The panels start at 64, 328 and 592; the last ends at 832, the height of the document.
    Panel(svg, chart, c, frames, scale, kLegendHeight + c * (kPanelHeight + kPanelGap));
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace pcache
