/*
 * Sums face normals per point for a given set of positions, then compares two such sums to turn
 * each vertex's rest normal by the same rotation. PointNormals runs once for the rest and once for
 * each sample, and NormalChanges takes both results. Sums stay in double and unnormalised until
 * the comparison; only the final differences become float.
 */
#include "MorphNormals.h"

#include <cmath>
#include <cstring>

namespace pcache::gltf {

namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec At(const std::vector<double>& xyz, std::size_t i) {
  return {xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2]};
}

// `v` turned by the shortest rotation that takes unit `from` to unit `to`.
Vec Turned(Vec v, Vec from, Vec to) {
  const double c = Dot(from, to);
  // Turned half round, the axis is any line across `from`; the normal then
  // simply faces the other way.
  if (c < -1 + 1e-9) return v * -1.0;
  // `w` has the sine of the angle as its length, so dividing by 1 + c completes the rotation
  // without trigonometry or a unit axis; the test above keeps that divisor from zero. Turning z to
  // x gives c = 0 and w = (0, 1, 0), and v = z becomes (1, 0, 0).
  const Vec w = Cross(from, to);
  return v * c + Cross(w, v) + w * (Dot(w, v) / (1 + c));
}

// Written as !(length > 0) so that NaN fails too. On false, `v` is unchanged.
bool Unit(Vec& v) {
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 0) || !std::isfinite(length)) return false;
  v = v * (1 / length);
  return true;
}

}  // namespace

std::vector<double> PointNormals(const Surface& surface, const float* pointXyz) {
  std::vector<double> normals(std::size_t(surface.points) * 3, 0.0);
  const auto position = [pointXyz](std::size_t p) {
    return Vec{pointXyz[p * 3], pointXyz[p * 3 + 1], pointXyz[p * 3 + 2]};
  };
  for (std::size_t t = 0; t + 2 < surface.triangles.size(); t += 3) {
    // Vertices copied from one point add to that point's single sum, so a seam does not split the
    // surface's normal.
    const std::size_t p[3] = {surface.PointOf(surface.triangles[t]),
                              surface.PointOf(surface.triangles[t + 1]),
                              surface.PointOf(surface.triangles[t + 2])};
    // Twice the triangle's area along its normal: larger faces weigh more.
    const Vec n = Cross(position(p[1]) - position(p[0]), position(p[2]) - position(p[0]));
    for (const std::size_t point : p) {
      normals[point * 3] += n.x;
      normals[point * 3 + 1] += n.y;
      normals[point * 3 + 2] += n.z;
    }
  }
  return normals;
}

// Both lists must come from the same surface, and surface.normals must hold three values per
// vertex; none of this is checked here.
std::vector<float> NormalChanges(const Surface& surface, const std::vector<double>& atRest,
                                 const std::vector<double>& inSample) {
  const std::size_t vertices = surface.Vertices();
  std::vector<float> changes(vertices * 3, 0.0f);
  for (std::size_t v = 0; v < vertices; ++v) {
    const std::size_t point = surface.PointOf(v);
    Vec from = At(atRest, point), to = At(inSample, point);
    // Identical sums leave the change at exactly zero, where normalising and turning could leave a
    // rounding residue.
    if (std::memcmp(&atRest[point * 3], &inSample[point * 3], 3 * sizeof(double)) == 0) continue;
    if (!Unit(from) || !Unit(to)) continue;
    const Vec rest = {surface.normals[v * 3], surface.normals[v * 3 + 1],
                      surface.normals[v * 3 + 2]};
    const Vec change = Turned(rest, from, to) - rest;
    changes[v * 3] = static_cast<float>(change.x);
    changes[v * 3 + 1] = static_cast<float>(change.y);
    changes[v * 3 + 2] = static_cast<float>(change.z);
  }
  return changes;
}

}  // namespace pcache::gltf
