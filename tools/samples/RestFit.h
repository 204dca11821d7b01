#pragma once

// How a rest mesh lies against a cache's first sample, for the commands
// that pair the two (convert and preview with --mesh, check --mesh). A rest
// exported in world space beside a local cache, in other axes, another unit
// or another vertex order gives faces that fly apart: said before anything
// is written, with the likely cause.
//
// Every distance is relative to the diagonal of the rest's bounding box (of
// the sample's when the rest is a single point; 1 when both are), so that
// the same thresholds hold for a prop in millimetres and a set in metres:
//   - kMatchLargest: every point within 0.1 % of the diagonal: the first
//     sample is the rest, in the same order;
//   - kNearMedian: half the points within 25 % of the diagonal: a pose of
//     the rest (a deforming cache's first sample is usually near it), and
//     accepted; beyond that the pair is far off, and refused unless asked;
//   - a turn of the axes (a signed permutation, playback's SceneAxes turn
//     among them) is looked for when the same order is off by more than
//     kFitMedian (1 %), and counts when the rest turned lies near the
//     sample (kNearMedian) and at least twice as near as unturned: a
//     Y-up rest beside a Z-up cache. The recorder's own turn, a rest in the
//     scene's Y-up axes beside a cache stored Z-up as the operator plays it,
//     is preferred among equals and is a fit, not a cause: the host's own
//     recordings and Blender's MDD beside its OBJ export are such pairs;
//   - otherwise a nearest-neighbour set match, which counts when every
//     sample point has a rest vertex within kSetRadius (1 %; less on a
//     dense mesh, down to where a few vertices share a cell of the look-up):
//     a reordered vertex list.

#include <cstdint>
#include <optional>
#include <string>

#include "AxisTransform.h"
#include "ObjMesh.h"

namespace pcache {

class SampleSource;

inline constexpr double kMatchLargest = 1e-3;
inline constexpr double kNearMedian = 0.25;
inline constexpr double kFitMedian = 0.01;
inline constexpr double kSetRadius = 0.01;

// The median and largest distance of paired points, relative to the box
// diagonal; +inf for a point that is not a finite number.
struct PairDistances {
  double median = 0;
  double largest = 0;
};

struct RestFit {
  int restPoints = 0;
  int cachePoints = 0;
  double diagonal = 0;  // the rest's box diagonal, in the rest's units
  // Only when the counts agree:
  PairDistances order;  // rest point i against sample point i
  // The signed permutation of the axes that brings the rest closest to the
  // sample, when it is not the identity and counts (see above).
  std::optional<AxisTransform> turn;
  PairDistances turned;
  // Each sample point against its nearest rest point within setRadius (at
  // most kSetRadius): how many have one, and their distances. Looked up in a
  // grid of cells of that size (sorted, so O(n log n), and a bounded number
  // of candidates per cell), never point against point.
  bool setLooked = false;
  std::int64_t setMatched = 0;
  double setRadius = 0;  // relative, the distance within which a point matched
  PairDistances set;
  double sizeRatio = 1;        // the sample's box diagonal over the rest's
  double centreDistance = 0;   // between the boxes' centres, relative
  std::int64_t nonFinite = 0;  // of the sample's values

  bool SameCount() const { return restPoints == cachePoints; }
  bool Matches() const { return SameCount() && order.largest <= kMatchLargest; }
  bool Near() const { return SameCount() && order.median <= kNearMedian; }
  bool TurnFits() const { return turn.has_value(); }
  // The turn is the recorder's: the rest lies in the scene's axes, the cache
  // as the operator plays it.
  bool InSceneAxes() const { return turn && *turn == AxisTransform::SceneToCache(); }
  // What convert and preview take: a pose of the rest as stored, or in the
  // scene's axes.
  bool Fits() const { return Near() || InSceneAxes(); }
  bool SetFits() const {
    return setLooked && setMatched == cachePoints && set.median <= kFitMedian && !Matches();
  }
};

// `firstSample` holds 3 * `cachePoints` values, in the same axes as the
// rest's positions.
RestFit FitRest(const ObjMesh& rest, const float* firstSample, int cachePoints);

// "median 0.0012 %, largest 0.1 % of the box diagonal 1.73"
std::string DistanceWords(const PairDistances& distances, double diagonal);
// How the first sample lies against the rest, in a line: "the same points
// in the same order (median ..., largest ...)".
std::string FitWords(const RestFit& fit);
// What most likely keeps a far-off pair apart: axes, order, scale, space,
// or another shape.
std::string LikelyCause(const RestFit& fit);

// The check of convert's and preview's --mesh: the rest against the
// source's first whole sample. Far off (not Near), what is wrong and its
// likely cause; nothing when it fits. Made before the rest is turned with
// the positions, said once the command's inputs are known to be safe.
std::optional<std::string> RestFitRefusal(const ObjMesh& rest, SampleSource& source);
// Refuses (exit 1) with `refusal`, or, with --mesh-as-is (`asIs`), notes
// it and goes on.
void ActOnRestFit(const std::optional<std::string>& refusal, const std::string& meshPath,
                  bool asIs);

}  // namespace pcache
