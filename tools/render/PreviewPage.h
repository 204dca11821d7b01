#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcache {

// What the page's script plays: a window of whole samples of the cache, in
// the axes the page shows, and the faces to draw them with.
struct PreviewScene {
  // False when the cache places no frame on its samples (no samples, or a
  // step or start frame the operator cannot use); the page then shows its
  // first sample, if it has one, and does not play.
  bool playable = false;
  double startFrame = 0;
  double step = 1;      // frames from one sample to the next; the page reads it as "sampleRate"
  int sampleCount = 0;  // samples of the whole cache that playback uses
  int firstSample = 0;  // index of the first sample in `positions`
  // The samples that the frames the page plays lie on or between: the box
  // is theirs. The page holds the one before and the one after them too,
  // which the curves read.
  int shownFirstSample = 0;
  int shownLastSample = 0;
  int embeddedSamples = 0;
  int points = 0;  // per sample in `positions`
  // The frames the slider runs over.
  double firstFrame = 0;
  double lastFrame = 0;
  // The frames the page plays in a second.
  double framesPerSecond = 25;
  int mode = 0;
  double tension = 0;
  double bias = 0;
  // Box of the points of every sample in the page whose coordinates are
  // all finite; none when there is no such point.
  bool hasBox = false;
  double boxMin[3] = {};
  double boxMax[3] = {};
  // embeddedSamples x points x (x, y, z).
  std::vector<float> positions;
  // Face f runs over corners faceStarts[f] to faceStarts[f + 1] - 1; empty
  // when the page draws points.
  std::vector<std::int32_t> faceStarts;
  std::vector<std::int32_t> corners;
};

struct PreviewFact {
  std::string label;
  std::string value;
  // The id of the value's element, for a fact the script changes ("" for none).
  std::string id;
};

// The words around the drawing.
struct PreviewText {
  std::string title;
  // Each curve in the order of the modes: its name in the page's list, and
  // the panel's words for it when it is shown (the hermite curve's with its
  // tension and bias).
  struct Curve {
    std::string name;
    std::string described;
  };
  std::vector<Curve> curves;
  std::vector<PreviewFact> facts;
  // Shown over the canvas: why the page draws nothing, or not everything.
  std::vector<std::string> problems;
  // Shown beside the facts: what the page leaves out, and why.
  std::vector<std::string> warnings;
};

// One self-contained HTML document: style, script and data inline, and a
// content security policy that lets the page load nothing at all.
std::string RenderPreviewPage(const PreviewText& text, const PreviewScene& scene);

}  // namespace pcache
