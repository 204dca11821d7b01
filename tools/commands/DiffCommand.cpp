// pcache diff A B: whether two caches play
// the same points at the same frames, for a farm script's exit code: 0 equal
// within the tolerance (0, the default, asks for the same bits), 1 they
// differ, 2 an error. Caches of any layouts compare by their frames and
// positions.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AxisTransform.h"
#include "Cli.h"
#include "Commands.h"
#include "Json.h"
#include "Progress.h"
#include "SampleSource.h"

namespace pcache {

// Opens two caches, compares their headers and then their positions, and reports the result as
// text or JSON and as the exit code. One Comparison carries everything found: CompareHeaders fills
// in its differences and framesDiffer first, and ComparePositions reads framesDiffer to decide
// whether points can be paired at all. A is the reference, so an offset or a turn is applied to B
// alone. Entries in differences, or a point above the tolerance, make the caches unequal; notes
// never do. The printing functions only read the finished Comparison.
extern const Command kDiffCommand = {
    {"diff", "A B", "whether two caches play the same points at the same frames",
     "Exit status 0: they are equal (within --tolerance); 1: they differ.",
     WithSourceOptions({
         {"--tolerance", "", "T",
          "the largest distance between two points that counts as equal (default 0: the same "
          "bits)"},
         {"--json", "", "", "one JSON document instead of text"},
         {"--verbose", "", "", "a line for each sample whose bits differ, not a summary"},
         {"--by-sample", "", "", "compare sample by sample, whatever frames they lie at"},
         {"--offset", "", "N", "B's frames lie N frames after A's: compare them N frames earlier"},
         {"--axes", "", "FROM:TO",
          "turn B's positions from its up,forward pair to A's: scene:cache, y,z:z,-y"},
         {"--flip", "", "x|y|z", "mirror that axis of B's positions"},
         {"--scale", "", "S|FROM:TO", "scale B's positions by S, or between units such as cm:m"},
     })},
    RunDiff};

namespace {

// Whether a point was found is told by the indices, not by the distance: -1 means none, while a
// distance of 0 can belong to a real find, such as 0.0 against -0.0, whose bits differ.
struct PointDistance {
  double distance = 0;
  int sample = -1;
  int point = -1;
};

// A sample can have largest.point set and differs false: its bits differ somewhere, but no point
// lies above the tolerance.
struct SampleResult {
  int sample = 0;
  double frame = 0;
  PointDistance largest;  // point -1 when the sample is the same in both
  bool differs = false;   // above the tolerance, or other bits at tolerance 0
};

// How B's samples meet A's: at the same frames once B's are taken `offset`
// frames earlier, or with `bySample` by index alone.
struct Matching {
  // Subtracted from B's frames: with an offset of 100, B's frame 101 is compared with A's frame 1.
  double offset = 0;
  bool bySample = false;
  ShownAxes axes;  // what B's positions are turned by before they are compared
};

// Skipping the positions cannot pass as equality, since unequal point counts and framesDiffer both
// come with an entry in differences.
struct Comparison {
  std::vector<std::string> differences;  // what makes them differ besides positions
  std::vector<std::string> notes;        // what differs without mattering
  std::vector<SampleResult> samples;
  // The largest distance is tracked whatever the tolerance, so it may be set in caches that count
  // as equal; firstAbove is the earliest point, by sample and then by index, that breaks the
  // tolerance.
  PointDistance largest;
  PointDistance firstAbove;
  // Stays false under --by-sample, where differing frames are only a note, so that positions are
  // still compared.
  bool framesDiffer = false;
  bool positionsCompared = false;

  // Tests firstAbove and not largest, because largest is also set by points whose bits differ
  // within the tolerance.
  bool Equal() const { return differences.empty() && firstAbove.sample < 0; }
};

std::string Timing(const SampleSource& source) {
  if (source.samples == 0) return "no samples";
  std::string text = std::to_string(source.samples) + " samples from frame " +
                     FormatNumber(source.timing.FrameOf(0));
  if (!source.timing.even) return text + ", not evenly spaced";
  return text + ", " + FormatNumber(source.timing.step) + " frame(s) apart";
}

std::string Describe(const SampleSource& source) {
  return std::string(LayoutName(source.layout)) + ", " + std::to_string(source.points) +
         " points, " + Timing(source);
}

// Frames are held as float32 by every layout that stores them.
bool SameFrame(double a, double b) {
  // Compared after rounding to float32, so a frame computed in double matches its stored value;
  // 16777216 and 16777217 also become the same frame. Two NaN frames count as the same, which ==
  // alone would deny.
  return static_cast<float>(a) == static_cast<float>(b) || (std::isnan(a) && std::isnan(b));
}

void CompareHeaders(const SampleSource& a, const SampleSource& b, const Matching& matching,
                    Comparison& result) {
  // Versions are compared only within one layout, and a missing one is shown as 0. Neither finding
  // affects equality.
  if (a.layout != b.layout) {
    result.notes.push_back(std::string("the layouts differ (") + LayoutName(a.layout) + ", " +
                           LayoutName(b.layout) + "): compared by frames and positions");
  } else if (a.version != b.version) {
    result.notes.push_back("the versions differ (" + std::to_string(a.version.value_or(0)) + ", " +
                           std::to_string(b.version.value_or(0)) + "), which no reader looks at");
  }
  if (a.points != b.points) {
    result.differences.push_back("the point counts differ (" + std::to_string(a.points) + ", " +
                                 std::to_string(b.points) + "): positions not compared");
  }
  if (a.samples != b.samples) {
    result.differences.push_back("the sample counts differ (" + std::to_string(a.samples) + ", " +
                                 std::to_string(b.samples) + ")");
  }
  // Frames are checked only over the samples both caches have; the count mismatch is already
  // recorded as a difference.
  const int common = std::min(a.samples, b.samples);
  if (matching.axes.given) {
    result.notes.push_back("B's positions turned, " + matching.axes.Words());
  }
  if (matching.offset != 0) {
    result.notes.push_back("B's frames are taken " + FormatNumber(matching.offset) +
                           " frame(s) earlier (--offset)");
  }
  if (matching.bySample) {
    bool same = true;
    // Stops at the first mismatch, as one is enough for the note.
    for (int s = 0; s < common && same; ++s) {
      same = SameFrame(a.timing.FrameOf(s), b.timing.FrameOf(s) - matching.offset);
    }
    if (!same) {
      result.notes.push_back("compared sample by sample (--by-sample): their frames differ");
    }
    return;
  }
  // B's start as the comparison sees it. Steps need no such shift, since an offset moves all
  // frames alike.
  const double bStart = b.timing.start - matching.offset;
  // Evenly spaced timings are fixed by start and step, so two comparisons stand in for a walk over
  // the samples. With no shared samples the code falls through to the loop below, which then runs
  // zero times and finds no difference.
  if (a.timing.even && b.timing.even && common > 0) {
    if (!SameFrame(a.timing.start, bStart)) {
      result.framesDiffer = true;
      result.differences.push_back(
          "the start frames differ (" + FormatNumber(a.timing.start) + ", " +
          FormatNumber(b.timing.start) +
          (matching.offset != 0 ? ", taken as " + FormatNumber(bStart) : std::string()) + ")");
      // The suggested value is the one that lines up the starts: A starting at 1 and B at 101
      // gives --offset 100. It is left out when an offset was already given.
      if (matching.offset == 0) {
        result.notes.push_back("--offset " + FormatNumber(b.timing.start - a.timing.start) +
                               " compares B that many frames earlier, --by-sample sample by "
                               "sample");
      }
    }
    // With a single shared sample the step places nothing, so differing steps matter only from two
    // samples on.
    if (common > 1 && !SameFrame(a.timing.step, b.timing.step)) {
      result.framesDiffer = true;
      result.differences.push_back("the steps differ (" + FormatNumber(a.timing.step) + ", " +
                                   FormatNumber(b.timing.step) +
                                   " frame(s) from one sample to "
                                   "the next)");
    }
    return;
  }
  for (int s = 0; s < common; ++s) {
    if (!SameFrame(a.timing.FrameOf(s), b.timing.FrameOf(s) - matching.offset)) {
      result.framesDiffer = true;
      result.differences.push_back("sample " + std::to_string(s) + " lies at frame " +
                                   FormatNumber(a.timing.FrameOf(s)) + " and at frame " +
                                   FormatNumber(b.timing.FrameOf(s) - matching.offset));
      // Reports the first mismatch alone; it already rules out comparing positions, and going on
      // could add a line for each sample.
      return;
    }
  }
}

// Distance of two stored points; the same bits are 0 apart, and a value that
// is not a number or infinite, where the other differs, is infinitely far.
double Distance(const float* a, const float* b, bool& sameBits) {
  // The 12 bytes are one point's three floats. Comparing bytes makes identical NaNs equal and
  // tells 0.0 from -0.0, the reverse of what == does.
  sameBits = std::memcmp(a, b, 12) == 0;
  if (sameBits) return 0;
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    // Widened to double before subtracting, so that squaring large float differences does not
    // overflow.
    const double d = double(a[c]) - double(b[c]);
    sum += d * d;
  }
  const double distance = std::sqrt(sum);
  // Infinity minus infinity, or a NaN on either side, gives NaN, and NaN > tolerance is false:
  // left as it is, such a point would pass as within the tolerance.
  return std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}

// Sample by sample where both hold the same points at the same frames; a
// cache with more samples than the other is compared over those they share.
void ComparePositions(SampleSource& a, SampleSource& b, const Matching& matching, double tolerance,
                      Comparison& result) {
  // CompareHeaders has already recorded the unequal counts as a difference, so returning here
  // still ends in "differ".
  if (a.points != b.points) return;
  if (result.framesDiffer) {
    result.notes.push_back("positions not compared: the samples lie at other frames");
    return;
  }
  result.positionsCompared = true;
  const int common = std::min(a.samples, b.samples);
  const std::size_t values = std::size_t(a.points) * 3;
  // Only samples the files hold are read: a header may count points of none.
  std::vector<float> first(common > 0 ? values : 0), second(common > 0 ? values : 0);
  // Eight bytes per value: four read from A and four from B.
  Progress progress("comparing " + a.path + " and " + b.path,
                    std::int64_t(common) * std::int64_t(values) * 8);
  for (int s = 0; s < common; ++s) {
    a.Read(s, first.data());
    b.Read(s, second.data());
    // Turned in place after each read, so at tolerance 0 it is the turned values whose bits must
    // match A's.
    if (matching.axes.given) matching.axes.transform.Apply(second.data(), second.size() / 3);
    SampleResult sample;
    sample.sample = s;
    sample.frame = a.timing.FrameOf(s);
    for (int p = 0; p < a.points; ++p) {
      bool sameBits = false;
      const double d = Distance(&first[3 * std::size_t(p)], &second[3 * std::size_t(p)], sameBits);
      // At tolerance 0 the bits decide, so 0.0 against -0.0 differs although its distance is 0.
      // Otherwise a distance exactly equal to the tolerance still passes.
      const bool above = tolerance == 0 ? !sameBits : d > tolerance;
      // The first point with other bits is taken even at distance 0, so largest.point >= 0 means
      // exactly that some bits differ. After that only a greater distance replaces it, and ties
      // keep the earlier point.
      if (!sameBits && (sample.largest.point < 0 || d > sample.largest.distance)) {
        sample.largest = {d, s, p};
      }
      if (above) {
        sample.differs = true;
        if (result.firstAbove.sample < 0) result.firstAbove = {d, s, p};
      }
    }
    // The same rule across samples: a sample without differing bits is passed over, and a tie
    // keeps the earlier sample.
    if (sample.largest.point >= 0 &&
        (result.largest.point < 0 || sample.largest.distance > result.largest.distance)) {
      result.largest = sample.largest;
    }
    // Samples that match are stored too, so the size of this list is the number of samples
    // compared.
    result.samples.push_back(sample);
    progress.Advance(std::int64_t(values) * 8);
  }
}

std::string At(const PointDistance& d) {
  return "sample " + std::to_string(d.sample) + ", point " + std::to_string(d.point);
}

// How many compared samples hold other bits, and how many of those lie
// above the tolerance: one line where --verbose prints one per sample.
std::string SampleSummary(double tolerance, const Comparison& result) {
  std::size_t otherBits = 0, above = 0;
  for (const SampleResult& sample : result.samples) {
    if (sample.largest.point >= 0) ++otherBits;
    if (sample.differs) ++above;
  }
  std::string line = "positions: other bits in " + std::to_string(otherBits) + " of " +
                     std::to_string(result.samples.size()) + " samples";
  // At tolerance 0 each sample with other bits also counts as differing, so the second number
  // would repeat the first.
  if (tolerance != 0) {
    line +=
        ", " + std::to_string(above) + " of them above the tolerance " + FormatNumber(tolerance);
  }
  return line;
}

void PrintText(const SampleSource& a, const SampleSource& b, double tolerance, bool verbose,
               const Comparison& result) {
  std::printf("%s: %s\n", a.path.c_str(), Describe(a).c_str());
  std::printf("%s: %s\n", b.path.c_str(), Describe(b).c_str());
  for (const std::string& line : result.differences) std::printf("header: %s\n", line.c_str());
  for (const std::string& note : result.notes) std::printf("note: %s\n", note.c_str());
  for (const SampleResult& sample : result.samples) {
    // Without --verbose nothing is printed here, and SampleSummary's line takes the place of these
    // below.
    if (!verbose || sample.largest.point < 0) continue;
    std::printf("sample %d (frame %s): largest distance %s at point %d%s\n", sample.sample,
                FormatNumber(sample.frame).c_str(), FormatNumber(sample.largest.distance).c_str(),
                sample.largest.point, sample.differs ? "" : ", within the tolerance");
  }
  if (result.positionsCompared) {
    // Also taken when the caches share no samples, and the line then says 0 samples.
    if (result.largest.point < 0) {
      std::printf("positions: the same bits in %zu samples\n", result.samples.size());
    } else {
      if (!verbose) std::printf("%s\n", SampleSummary(tolerance, result).c_str());
      std::printf("largest distance %s at %s\n", FormatNumber(result.largest.distance).c_str(),
                  At(result.largest).c_str());
    }
  }
  if (result.firstAbove.sample >= 0) {
    std::printf("first above the tolerance %s: %s (distance %s)\n", FormatNumber(tolerance).c_str(),
                At(result.firstAbove).c_str(), FormatNumber(result.firstAbove.distance).c_str());
  }
  if (!result.Equal()) {
    std::printf("differ\n");
  } else if (tolerance == 0) {
    std::printf("equal, bit for bit\n");
  } else {
    std::printf("equal within %s\n", FormatNumber(tolerance).c_str());
  }
}

// The firstFrame is null for a cache without samples. The sampleRate is the step in frames between
// samples, not a rate per second, and is null when they are unevenly spaced.
std::string JsonSource(const SampleSource& source) {
  const bool any = source.samples > 0;
  return "{\"file\":" + JsonString(source.path) +
         ",\"layout\":" + JsonString(LayoutName(source.layout)) +
         ",\"numPoints\":" + std::to_string(source.points) +
         ",\"numSamples\":" + std::to_string(source.samples) +
         ",\"firstFrame\":" + (any ? JsonNumber(source.timing.FrameOf(0)) : "null") +
         ",\"sampleRate\":" + (source.timing.even ? JsonNumber(source.timing.step) : "null") + "}";
}

std::string JsonDistance(const PointDistance& d) {
  // Null sets "no such point" apart from a point found at distance 0.
  if (d.sample < 0) return "null";
  return "{\"distance\":" + JsonNumber(d.distance) + ",\"sample\":" + std::to_string(d.sample) +
         ",\"point\":" + std::to_string(d.point) + "}";
}

// Lists each compared sample, matching ones included; --verbose has no bearing on it.
void PrintJson(const SampleSource& a, const SampleSource& b, double tolerance,
               const Comparison& result) {
  std::string out = "{\"a\":" + JsonSource(a) + ",\"b\":" + JsonSource(b) +
                    ",\"tolerance\":" + JsonNumber(tolerance) +
                    ",\"equal\":" + (result.Equal() ? "true" : "false") + ",\"differences\":[";
  for (std::size_t i = 0; i < result.differences.size(); ++i) {
    out += (i ? "," : "") + JsonString(result.differences[i]);
  }
  out += "],\"notes\":[";
  for (std::size_t i = 0; i < result.notes.size(); ++i) {
    out += (i ? "," : "") + JsonString(result.notes[i]);
  }
  out += "],\"largest\":" + JsonDistance(result.largest) +
         ",\"firstAbove\":" + JsonDistance(result.firstAbove) + ",\"samples\":[";
  for (std::size_t i = 0; i < result.samples.size(); ++i) {
    const SampleResult& s = result.samples[i];
    // The std::string is needed because adding two character literals with + does not compile. A
    // sample with the same bits throughout gets largest 0 and point null.
    out += std::string(i ? "," : "") + "{\"sample\":" + std::to_string(s.sample) +
           ",\"frame\":" + JsonNumber(s.frame) +
           ",\"largest\":" + (s.largest.point < 0 ? "0" : JsonNumber(s.largest.distance)) +
           ",\"point\":" + (s.largest.point < 0 ? "null" : std::to_string(s.largest.point)) +
           ",\"differs\":" + (s.differs ? "true" : "false") + "}";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunDiff(const std::vector<std::string>& words) {
  const Arguments args(words, kDiffCommand.line);
  args.ExpectPositional(2, "A B");
  double tolerance = 0;
  if (const auto text = args.Value("--tolerance")) {
    tolerance = ParseNumber(*text, "--tolerance");
    if (tolerance < 0) FailUsage("--tolerance must be 0 or more, not \"" + *text + "\"");
  }
  SourceOptions options = ParseSourceOptions(args);
  options.wholeSamplesOfCutShort = true;
  std::unique_ptr<SampleSource> a = OpenSource(args.Positional()[0], options);
  Matching matching;
  matching.axes = ParseShownAxes(args);
  SourceOptions bOptions = options;
  // B gets its own copy of the options, so the axes setting that goes with its turn does not
  // affect how A is opened. ParseShownAxes therefore has to run before B is opened.
  bOptions.storedAxes = matching.axes.stored;
  std::unique_ptr<SampleSource> b = OpenSource(args.Positional()[1], bOptions);
  RefuseUnusedSourceOptions(options, {a.get(), b.get()}, "neither A nor B is one");

  Comparison result;
  matching.bySample = args.Has("--by-sample");
  if (const auto offset = args.Value("--offset")) {
    matching.offset = ParseNumber(*offset, "--offset");
    // A NaN or infinite offset would leave B without a usable frame to match against A's.
    if (!std::isfinite(matching.offset)) {
      FailUsage("--offset must be a finite number of frames, not \"" + *offset + "\"");
    }
  }
  // Must come before ComparePositions, which relies on framesDiffer being settled.
  CompareHeaders(*a, *b, matching, result);
  ComparePositions(*a, *b, matching, tolerance, result);
  // Sent to stderr, so that stdout holds nothing but the report and --json output stays one
  // parsable document.
  for (const SampleSource* source : {a.get(), b.get()}) {
    if (const auto note = DefaultRateNote(*source, options)) std::fputs(note->c_str(), stderr);
  }
  if (args.Has("--json")) {
    PrintJson(*a, *b, tolerance, result);
  } else {
    PrintText(*a, *b, tolerance, args.Has("--verbose"), result);
  }
  return result.Equal() ? kExitOk : kExitFailed;
}

}  // namespace pcache
