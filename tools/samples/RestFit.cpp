#include "RestFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Cli.h"
#include "Note.h"
#include "SampleSource.h"

namespace pcache {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Box {
  std::array<double, 3> low{kInfinity, kInfinity, kInfinity};
  std::array<double, 3> high{-kInfinity, -kInfinity, -kInfinity};

  void Add(const double* p) {
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(p[c])) continue;
      low[c] = std::min(low[c], p[c]);
      high[c] = std::max(high[c], p[c]);
    }
  }
  bool Empty() const { return !(low[0] <= high[0]); }
  double Diagonal() const {
    if (Empty()) return 0;
    return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
  }
  double Centre(int c) const { return Empty() ? 0 : (low[c] + high[c]) / 2; }
};

double Distance(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  const double squared = dx * dx + dy * dy + dz * dz;
  // hypot only where the squares leave the doubles: it is many times slower.
  const double d = std::isfinite(squared) ? std::sqrt(squared) : std::hypot(dx, dy, dz);
  return std::isfinite(d) ? d : kInfinity;  // NaN too, so that the order stays strict
}

// Distances relative to `diagonal`; `distances` is reordered.
PairDistances Summarise(std::vector<double>& distances, double diagonal) {
  PairDistances out;
  if (distances.empty()) return out;
  out.largest = *std::max_element(distances.begin(), distances.end()) / diagonal;
  const auto middle = distances.begin() + std::ptrdiff_t(distances.size() / 2);
  std::nth_element(distances.begin(), middle, distances.end());
  out.median = *middle / diagonal;
  return out;
}

PairDistances Paired(const std::vector<double>& rest, const std::vector<double>& sample,
                     const AxisTransform& turn, double diagonal, std::vector<double>& scratch) {
  scratch.resize(sample.size() / 3);
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    double turned[3];
    for (int c = 0; c < 3; ++c) turned[c] = turn.SignOf(c) * rest[3 * i + turn.AxisOf(c)];
    scratch[i] = Distance(turned, &sample[3 * i]);
  }
  return Summarise(scratch, diagonal);
}

// The 47 signed permutations besides the identity: the one that brings the
// rest closest to the sample, when it lies near (a pose of the rest) and at
// least twice as near as in the axes as they are.
void FindTurn(const std::vector<double>& rest, const std::vector<double>& sample, RestFit& fit) {
  std::vector<double> scratch;
  // The recorder's own turn first, so that a symmetric mesh, which other
  // turns fit as well, is told in the axes it was recorded in.
  const AxisTransform recorded = AxisTransform::SceneToCache();
  const PairDistances inScene = Paired(rest, sample, recorded, fit.diagonal, scratch);
  if (inScene.median <= kNearMedian && inScene.median <= fit.order.median / 2) {
    fit.turn = recorded;
    fit.turned = inScene;
  }
  std::array<int, 3> axis{0, 1, 2};
  do {
    for (int signs = 0; signs < 8; ++signs) {
      const std::array<int, 3> sign{signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1};
      const AxisTransform turn(axis, sign);
      if (!turn.TurnsAxes()) continue;
      const PairDistances d = Paired(rest, sample, turn, fit.diagonal, scratch);
      // A pose of the rest turned is as near as the pose itself.
      if (!(d.median <= kNearMedian) || !(d.median <= fit.order.median / 2)) continue;
      if (!fit.turn || d.median < fit.turned.median) {
        fit.turn = turn;
        fit.turned = d;
      }
    }
  } while (std::next_permutation(axis.begin(), axis.end()));
}

// Each sample point against the rest points in its own and the 26
// neighbouring cells of a grid over the rest's box: a sorted list of cell
// keys (O(n log n)) and a table of where each cell's run lies in it, so the
// look-up is bounded however the points lie. The cells are
// kSetRadius of the diagonal, halved while they hold more than a few points
// each on average (a dense mesh), and each gives up to kPerCell candidates
// (a seam's duplicated vertices share one): a point matches a rest vertex
// within one cell's size.
void MatchAsSet(const std::vector<double>& rest, const std::vector<double>& sample, const Box& box,
                RestFit& fit) {
  constexpr std::size_t kPerCell = 64;
  constexpr double kPointsPerCell = 4;
  constexpr int kHalvings = 16;
  constexpr std::int64_t kCellsPerAxis = std::int64_t(1) << 20;
  double cell = kSetRadius * fit.diagonal;
  const auto cellOf = [&](const double* p, std::array<std::int64_t, 3>& index) {
    for (int c = 0; c < 3; ++c) {
      const double offset = std::floor((p[c] - box.low[c]) / cell);
      if (!(offset >= -1 && offset < double(kCellsPerAxis - 2))) return false;
      index[std::size_t(c)] = std::int64_t(offset) + 1;
    }
    return true;
  };
  const auto key = [&](const std::array<std::int64_t, 3>& index) {
    return (index[0] * kCellsPerAxis + index[1]) * kCellsPerAxis + index[2];
  };
  std::vector<std::pair<std::int64_t, int>> cells;
  const std::size_t points = rest.size() / 3;
  for (int round = 0;; ++round) {
    cells.clear();
    for (std::size_t i = 0; i < points; ++i) {
      std::array<std::int64_t, 3> index;
      if (cellOf(&rest[3 * i], index)) cells.push_back({key(index), int(i)});
    }
    std::sort(cells.begin(), cells.end());
    std::size_t occupied = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i == 0 || cells[i].first != cells[i - 1].first) ++occupied;
    }
    if (round == kHalvings || double(cells.size()) <= kPointsPerCell * double(occupied)) break;
    cell /= 2;
  }
  // Where each cell's run of the sorted list begins and ends.
  std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> runs;
  runs.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto& run = runs.try_emplace(cells[i].first, i, i).first->second;
    run.second = i + 1;
  }
  std::vector<double> found;
  for (std::size_t s = 0; s < sample.size() / 3; ++s) {
    const double* p = &sample[3 * s];
    std::array<std::int64_t, 3> index;
    if (!cellOf(p, index)) continue;
    double nearest = kInfinity;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const std::array<std::int64_t, 3> n{index[0] + dx, index[1] + dy, index[2] + dz};
          if (n[0] < 0 || n[1] < 0 || n[2] < 0) continue;
          const auto run = runs.find(key(n));
          if (run == runs.end()) continue;
          const std::size_t end = std::min(run->second.second, run->second.first + kPerCell);
          for (std::size_t i = run->second.first; i < end; ++i) {
            nearest = std::min(nearest, Distance(&rest[3 * std::size_t(cells[i].second)], p));
          }
        }
      }
    }
    if (nearest <= cell) found.push_back(nearest);
  }
  fit.setLooked = true;
  fit.setRadius = cell / fit.diagonal;
  fit.setMatched = std::int64_t(found.size());
  fit.set = Summarise(found, fit.diagonal);
}

std::string Percent(double fraction) {
  if (!std::isfinite(fraction)) return "not a finite number";
  char text[64];
  // Without an exponent, however far off: "8083 %".
  std::snprintf(text, sizeof text, fraction < 10 ? "%.3g %%" : "%.0f %%", fraction * 100);
  return text;
}

std::string Short(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

RestFit FitRest(const ObjMesh& rest, const float* firstSample, int cachePoints) {
  RestFit fit;
  fit.restPoints = rest.VertexCount();
  fit.cachePoints = cachePoints;
  std::vector<double> sample(std::size_t(cachePoints) * 3);
  for (std::size_t i = 0; i < sample.size(); ++i) {
    sample[i] = firstSample[i];
    if (!std::isfinite(sample[i])) ++fit.nonFinite;
  }
  Box restBox, sampleBox;
  for (std::size_t i = 0; i + 2 < rest.positions.size(); i += 3) restBox.Add(&rest.positions[i]);
  for (std::size_t i = 0; i + 2 < sample.size(); i += 3) sampleBox.Add(&sample[i]);
  // A box too large for a double's diagonal measures as a single point does.
  fit.diagonal = restBox.Diagonal();
  if (!(fit.diagonal > 0) || !std::isfinite(fit.diagonal)) fit.diagonal = sampleBox.Diagonal();
  if (!(fit.diagonal > 0) || !std::isfinite(fit.diagonal)) fit.diagonal = 1;
  fit.sizeRatio = restBox.Diagonal() > 0 ? sampleBox.Diagonal() / restBox.Diagonal() : 1;
  const double centres[2][3] = {{restBox.Centre(0), restBox.Centre(1), restBox.Centre(2)},
                                {sampleBox.Centre(0), sampleBox.Centre(1), sampleBox.Centre(2)}};
  fit.centreDistance = Distance(centres[0], centres[1]) / fit.diagonal;
  if (!fit.SameCount() || cachePoints == 0) return fit;
  std::vector<double> scratch;
  fit.order = Paired(rest.positions, sample, AxisTransform(), fit.diagonal, scratch);
  // Near enough in the same order, a turn or a set that fits better is a
  // symmetry of the mesh, not a cause.
  if (fit.order.median <= kFitMedian) return fit;
  FindTurn(rest.positions, sample, fit);
  if (!fit.turn) MatchAsSet(rest.positions, sample, restBox, fit);
  return fit;
}

std::string DistanceWords(const PairDistances& distances, double diagonal) {
  return "median " + Percent(distances.median) + ", largest " + Percent(distances.largest) +
         " of the box diagonal " + Short(diagonal);
}

std::string FitWords(const RestFit& fit) {
  if (!fit.SameCount()) {
    return "the mesh has " + std::to_string(fit.restPoints) + " points and the cache " +
           std::to_string(fit.cachePoints);
  }
  const std::string order = DistanceWords(fit.order, fit.diagonal);
  if (fit.Matches()) return "the first sample matches the rest in the same order (" + order + ")";
  if (fit.TurnFits()) {
    return std::string("the first sample ") +
           (fit.turned.largest <= kMatchLargest ? "matches" : "is a pose of") +
           " the rest turned as " + fit.turn->Formula() +
           (fit.InSceneAxes() ? ", the scene's axes as a cache stores them" : "") + " (" +
           DistanceWords(fit.turned, fit.diagonal) + "; as stored: " + order + ")";
  }
  if (fit.SetFits()) {
    return "the first sample matches the rest only as a set, its points in another order "
           "(nearest points: " +
           DistanceWords(fit.set, fit.diagonal) + "; in the same order: " + order + ")";
  }
  if (fit.Near()) return "the first sample is a pose of the rest (" + order + ")";
  return "the first sample lies far from the rest (" + order + ")";
}

std::string LikelyCause(const RestFit& fit) {
  // Its box and distances hold nothing of those values.
  if (fit.nonFinite > 0) {
    return "the values: " + std::to_string(fit.nonFinite) +
           " of the first sample's are not finite numbers";
  }
  if (fit.TurnFits()) {
    return "the axes: the cache's are turned against the rest's (the rest as " +
           fit.turn->Formula() + " fits the first sample)";
  }
  if (fit.SetFits()) {
    return "the vertex order: the cache holds the rest's points in another order, as a "
           "reordered vertex list does";
  }
  if (fit.sizeRatio > 2 || fit.sizeRatio < 0.5) {
    return "the scale: the first sample's box is " + Short(fit.sizeRatio) +
           " times the rest's, as in another unit";
  }
  if (fit.centreDistance > kNearMedian) {
    return "the space: the first sample, of the rest's size, lies " +
           Short(fit.centreDistance * fit.diagonal) +
           " units from it, as a rest in world space beside a cache in object space (or the "
           "other way) does";
  }
  return "the shape: the first sample is not a pose of this rest";
}

std::optional<std::string> RestFitRefusal(const ObjMesh& rest, SampleSource& source) {
  if (source.points <= 0 || source.WholeSamples() <= 0) return std::nullopt;
  std::vector<float> first(std::size_t(source.points) * 3);
  source.Read(0, first.data());
  const RestFit fit = FitRest(rest, first.data(), source.points);
  if (fit.Fits()) return std::nullopt;
  return FitWords(fit) + "; likely cause: " + LikelyCause(fit);
}

void ActOnRestFit(const std::optional<std::string>& refusal, const std::string& meshPath,
                  bool asIs) {
  if (!refusal) return;
  if (asIs) {
    Note(meshPath, "taken as it is (--mesh-as-is): " + *refusal);
    return;
  }
  Fail(kExitFailed, meshPath,
       *refusal +
           "; export the rest and the cache from one object in one space, or give --mesh-as-is "
           "to use it anyway");
}

}  // namespace pcache
