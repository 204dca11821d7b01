// pcache join PIECE... -o OUT: one cache from caches recorded in pieces, as
// a render farm records a long shot split by frame range. The pieces hold
// the same points at the same step, on one grid of frames, and meet or
// overlap; where they overlap they must agree. The result holds the bytes
// one recording of the whole range would have written.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CacheOutput.h"
#include "Cli.h"
#include "Commands.h"
#include "Note.h"
#include "OwnInput.h"
#include "Progress.h"
#include "SampleSource.h"

namespace pcache {

// Joins pieces in two phases: it places them all from their headers, then makes one pass over the
// samples. RunJoin opens every source, sorts the pieces by start frame and turns each start into
// an index on a grid set by the earliest start and a shared step. CheckAlike and the gap test end
// the command before the output is opened. The pass then writes each grid sample from the first
// piece that holds it and uses Distance to compare the other holders against it.
extern const Command kJoinCommand = {
    {"join", "PIECE... -o OUT", "one cache from caches recorded in pieces of a frame range",
     "The pieces hold the same points at the same step; their frame ranges meet or overlap, and "
     "where they overlap their samples agree within --tolerance. OUT is a " +
         CacheExtensions(", ", " or ") + " file.",
     WithSourceOptions({
         {"--tolerance", "", "T",
          "the largest distance between two points of overlapping samples that counts as equal "
          "(default 0: the same bits)"},
         {"--layout", "", "pc2|pts|mdd", "the layout to write, whatever OUT's name"},
         {"--output", "-o", "OUT", "the cache to write"},
     })},
    RunJoin};

namespace {

// Owns its open source, so a Piece can be moved but not copied; sorting moves the pointer and
// leaves the source where it is. The index is 0 until the placing loop has run.
struct Piece {
  std::unique_ptr<SampleSource> source;
  long long first = 0;  // its first sample's place among the result's samples
};

// Frames are held as float32 by every layout that stores them.
bool SameFloat(double a, double b) {
  // Narrowing both sides lets a step computed as the double 0.1 match one read back from float32
  // as about 0.1000000015, which a plain comparison of doubles would call different.
  return static_cast<float>(a) == static_cast<float>(b);
}

// Ends the command when a piece cannot lie beside the first: other points,
// another step.
void CheckAlike(const SampleSource& first, const SampleSource& piece) {
  if (piece.points != first.points) {
    Fail(kExitFailed, piece.path,
         "holds " + std::to_string(piece.points) + " points and " + first.path + " " +
             std::to_string(first.points) + ": pieces of one recording hold the same points");
  }
  // A piece of one sample has no interval, so its step says nothing and is not compared.
  if (first.samples > 1 && piece.samples > 1 && !SameFloat(piece.timing.step, first.timing.step)) {
    Fail(kExitFailed, piece.path,
         "has a step of " + FormatNumber(piece.timing.step) + " frame(s) and " + first.path + " " +
             FormatNumber(first.timing.step) + ": pieces of one recording share their step");
  }
}

// The distance of two stored points; the same bits are 0 apart, and a value
// that is not a number, where the other differs, is infinitely far.
double Distance(const float* a, const float* b) {
  // Twelve bytes are the three float32 coordinates. This must come before the arithmetic:
  // identical points that hold a NaN would otherwise come out infinitely far apart.
  if (std::memcmp(a, b, 12) == 0) return 0;
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    const double d = double(a[c]) - double(b[c]);
    sum += d * d;
  }
  const double distance = std::sqrt(sum);
  // A NaN compares false with every tolerance, so returned as it is it would pass for agreement.
  // Infinity minus infinity ends here too.
  return std::isnan(distance) ? HUGE_VAL : distance;
}

}  // namespace

// Problems that the options and headers reveal end the command before OpenSink; a disagreement
// between overlapping samples shows only later, while samples are being written.
int RunJoin(const std::vector<std::string>& words) {
  const Arguments args(words, kJoinCommand.line);
  if (args.Positional().empty()) FailMissing("join needs the pieces: PIECE... -o OUT");
  const auto outPath = args.Value("--output");
  if (!outPath) FailMissing("join needs -o OUT");
  double tolerance = 0;
  if (const auto text = args.Value("--tolerance")) {
    tolerance = ParseNumber(*text, "--tolerance");
    // The negated test also turns away a NaN, which a test for "less than 0" would let through.
    if (!(tolerance >= 0)) FailUsage("--tolerance must be 0 or more, not \"" + *text + "\"");
  }
  const OutputTarget target = ChooseOutput(*outPath, args.Value("--layout"));
  if (!CodecOf(target.layout)) {
    FailUsage("join writes a " + CacheExtensions(", ", " or ") + " file, not " +
              std::string(LayoutName(target.layout)) +
              ": join into a cache, then convert it (pcache convert)");
  }
  const SourceOptions options = ParseSourceOptions(args);

  std::vector<Piece> pieces;
  std::vector<const SampleSource*> sources;
  InputFiles inputs;
  for (const std::string& path : args.Positional()) {
    Piece piece;
    piece.source = OpenSource(path, options);
    SampleSource& source = *piece.source;
    // At least one sample per piece keeps the later arithmetic valid, such as the last frame at
    // index covered - 1.
    if (source.samples < 1) FailInput(path, "holds no samples");
    // The pieces are placed by their start frames, which must be numbers.
    if (!std::isfinite(source.timing.start)) {
      FailInput(path, "starts at frame " + FormatNumber(source.timing.start) +
                          ", no finite frame to place it at");
    }
    // Placement uses one start and one step per piece, so uneven samples would have no index on
    // the grid.
    if (!source.timing.even) {
      FailInput(path, source.timing.irregular.empty()
                          ? std::string("its samples are not evenly spaced")
                          : source.timing.irregular);
    }
    source.AddFiles(inputs);
    // The raw pointer stays good after the move below, since only the unique_ptr changes hands,
    // not the source it owns.
    sources.push_back(&source);
    pieces.push_back(std::move(piece));
  }
  RefuseUnusedSourceOptions(options, sources, "no PIECE is one", KeepsTimes(target.layout),
                            "; nor does OUT keep a rate (MDD does)");
  RefuseToReplaceInputs(target.path, inputs);
  // A single piece needs no stored start: it is measured against itself and lands at index 0.
  if (pieces.size() > 1) {
    for (const Piece& piece : pieces) {
      if (!KeepsNoStart(piece.source->layout)) continue;
      Fail(kExitFailed, piece.source->path,
           std::string("is ") + LayoutName(piece.source->layout) +
               ", which stores no start frame, so where it lies in the shot is unknown: "
               "record the pieces as PC2 (the record command's pcType 1), which keeps it");
    }
  }

  // In the order of their frames; the first sets the grid every other lies on.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    // Ties keep their command-line order, so of two pieces with the same start the one named first
    // supplies the shared samples. The finite-start check above matters here, as a NaN would break
    // the ordering.
    return a.source->timing.start < b.source->timing.start;
  });
  const SampleSource& head = *pieces.front().source;
  // The step comes from the earliest piece with two or more samples. If each piece holds just one,
  // the head's own step serves.
  const SampleSource* stepped = &head;
  for (const Piece& piece : pieces) {
    if (piece.source->samples > 1) {
      stepped = piece.source.get();
      break;
    }
  }
  const double start = head.timing.start;
  const double step = stepped->timing.step;
  if (!(step > 0) || !std::isfinite(step)) {
    Fail(kExitFailed, stepped->path,
         "has a step of " + FormatNumber(step) +
             " frame(s): pieces are placed along a step of more than 0 frames");
  }
  long long covered = 0;                 // samples of the result the pieces so far hold
  const SampleSource* reaching = &head;  // the piece that holds the last of them
  for (Piece& piece : pieces) {
    const SampleSource& source = *piece.source;
    // Compared with the stepped piece, not the head: a head of one sample would switch the step
    // comparison off for all the others.
    CheckAlike(*stepped, source);
    // With start 1 and step 0.5, a piece at frame 3.5 has place 5; one at 3.6 has place 5.2, which
    // is 0.2 off the grid and refused.
    const double place = (source.timing.start - start) / step;
    const double whole = std::round(place);
    // A start frame stored as float32 lies within a rounding of the grid.
    if (!(std::fabs(place - whole) <= 1e-3) || whole > double(1LL << 40)) {
      Fail(kExitFailed, source.path,
           "starts at frame " + FormatNumber(source.timing.start) + ", between the samples of " +
               head.path + " (from frame " + FormatNumber(start) + " in steps of " +
               FormatNumber(step) + "): pieces of one recording lie on one grid of frames");
    }
    piece.first = static_cast<long long>(whole);
    // Equal means the piece meets the last one exactly. From frame 1 in steps of 1 with 10 samples
    // covered, a piece at frame 11 has index 10 and fits; one at frame 12 has index 11, and frame
    // 11 is reported missing.
    if (piece.first > covered) {
      const double from = start + double(covered) * step;
      const double to = start + double(piece.first - 1) * step;
      Fail(kExitFailed, source.path,
           "starts at frame " + FormatNumber(source.timing.start) + " and " + reaching->path +
               " ends at frame " + FormatNumber(start + double(covered - 1) * step) + ": " +
               (from == to ? "frame " + FormatNumber(from) + " lies"
                           : "frames " + FormatNumber(from) + " to " + FormatNumber(to) + " lie") +
               " in no piece; record them and join them too");
    }
    // A piece lying inside an earlier one must not shrink the range: after 100 samples, 10 more
    // from index 20 end at 30 and change nothing.
    if (piece.first + source.samples > covered) {
      covered = piece.first + source.samples;
      reaching = &source;
    }
  }
  // The count is narrowed to int for the output's shape just below, and this is the largest int.
  if (covered > 2147483647LL) {
    Fail(kExitFailed, head.path,
         "the pieces hold " + std::to_string(covered) +
             " samples together, more than a cache counts");
  }

  OutputShape shape;
  shape.points = head.points;
  shape.samples = static_cast<int>(covered);
  shape.start = start;
  shape.step = step;
  // An explicit --fps wins, then the rate the earliest piece states, then that piece's own rate,
  // then the option's default. Rates of later pieces are not consulted.
  shape.framesPerSecond = options.framesPerSecondGiven     ? options.framesPerSecond
                          : head.statedFramesPerSecond > 0 ? head.statedFramesPerSecond
                          : head.framesPerSecond > 0       ? head.framesPerSecond
                                                           : options.framesPerSecond;
  shape.source = head.path;
  std::unique_ptr<SampleSink> sink = OpenSink(target, shape);

  // Each sample from the first piece that holds it; every later piece that
  // holds it too must agree with it.
  const std::size_t values = std::size_t(shape.points) * 3;
  std::vector<float> taken(values), other(values);
  // Widened before multiplying, since points times 12 can exceed an int.
  const std::int64_t sampleBytes = std::int64_t(shape.points) * 12;
  Progress progress("joining " + std::to_string(pieces.size()) + " pieces into " + target.path,
                    sampleBytes * shape.samples);
  // Some piece holds every k: the head sits at index 0 and the gap test let no index go uncovered,
  // so the buffer is filled anew on each turn.
  for (long long k = 0; k < covered; ++k) {
    bool have = false;
    const Piece* from = nullptr;
    for (const Piece& piece : pieces) {
      // Index within this piece: for a piece placed at 8, result sample 10 is its sample 2.
      const long long s = k - piece.first;
      if (s < 0 || s >= piece.source->samples) continue;
      if (!have) {
        piece.source->Read(static_cast<int>(s), taken.data());
        from = &piece;
        have = true;
        continue;
      }
      // Later holders are compared with the sample taken, not with each other, so small
      // differences cannot add up along a chain of overlaps.
      piece.source->Read(static_cast<int>(s), other.data());
      for (std::size_t p = 0; p < std::size_t(shape.points); ++p) {
        const double d = Distance(&taken[3 * p], &other[3 * p]);
        // At tolerance 0 the bits decide, because 0.0 and -0.0 are 0 apart yet would write
        // different bytes.
        const bool above =
            tolerance == 0 ? std::memcmp(&taken[3 * p], &other[3 * p], 12) != 0 : d > tolerance;
        if (!above) continue;
        Fail(kExitFailed, piece.source->path,
             "overlaps " + from->source->path + " at frame " +
                 FormatNumber(start + double(k) * step) + ", and they differ there: point " +
                 std::to_string(p) + " lies " + FormatNumber(d) + " apart (sample " +
                 std::to_string(k - from->first) + " of " + from->source->path + ", sample " +
                 std::to_string(s) + " of " + piece.source->path + "), " +
                 (tolerance == 0 ? std::string("other bits")
                                 : "beyond the tolerance " + FormatNumber(tolerance)) +
                 "; the pieces were not recorded from one scene, or --tolerance is too "
                 "small");
      }
    }
    sink->Write(taken.data());
    progress.Advance(sampleBytes);
  }
  // Reached only after all covered samples are written, as a mismatch ends the command inside the
  // loop.
  sink->Finish();
  progress.Done();
  // Tested as float32, so a start too small for that type counts as 0 and brings no note.
  if (KeepsNoStart(target.layout) && static_cast<float>(start) != 0.0f) {
    Note(target.path, std::string("a ") + LayoutName(target.layout) +
                          " file stores no start frame; it plays from frame 0, not " +
                          FormatNumber(start));
  }
  // These conditions mirror the last fallback of the rate chosen above; change both together, or
  // the note will misreport where the rate came from.
  if (KeepsTimes(target.layout) && !options.framesPerSecondGiven &&
      head.statedFramesPerSecond <= 0 && head.framesPerSecond <= 0) {
    Note(target.path, FormatNumber(options.framesPerSecond) +
                          " frames per second, pcache's default rate, as " + head.path +
                          " states none (--fps gives the rate)");
  }
  // The last frame is start + (covered - 1) * step: 10 samples from frame 1 in steps of 1 print as
  // frames 1 to 10.
  std::printf("pcache: wrote %s (%zu piece%s, %s: %lld samples of %d points)\n",
              target.path.c_str(), pieces.size(), pieces.size() == 1 ? "" : "s",
              (covered == 1 ? "frame " + FormatNumber(start)
                            : "frames " + FormatNumber(start) + " to " +
                                  FormatNumber(start + double(covered - 1) * step))
                  .c_str(),
              covered, shape.points);
  return kExitOk;
}

}  // namespace pcache
