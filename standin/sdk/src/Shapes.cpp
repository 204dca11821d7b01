/*
 * Builds flat grid meshes, bends point arrays by a wave or a twist, and samples keyed transforms
 * at a frame. The functions keep no state and do not use the host: the result depends only on the
 * arguments. Deforming changes the given array in place and works on the positions already in it,
 * so applying it twice adds up. Meshes and transforms are returned as new values.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace standin {
namespace {

constexpr double kPi = 3.14159265358979323846;

XSI::MATH::CVector3 Lerp(const XSI::MATH::CVector3& a, const XSI::MATH::CVector3& b, double mu) {
  return XSI::MATH::CVector3(a.GetX() + (b.GetX() - a.GetX()) * mu,
                             a.GetY() + (b.GetY() - a.GetY()) * mu,
                             a.GetZ() + (b.GetZ() - a.GetZ()) * mu);
}

XSI::MATH::CTransformation ToTransformation(const TransformKey& key) {
  XSI::MATH::CTransformation t;
  t.SetTranslation(key.translation);
  t.SetRotationFromXYZAngles(key.rotation);
  t.SetScaling(key.scaling);
  return t;
}

}  // namespace

Mesh MakeGrid(int nx, int ny, double size) {
  Mesh mesh;
  mesh.points.Resize(nx * ny);
  // A single row or column has no spacing; the test avoids dividing by zero and puts it at -size /
  // 2.
  const auto step = [](int n, double extent) { return n > 1 ? extent / (n - 1) : 0.0; };
  const double dx = step(nx, size);
  const double dz = step(ny, size);
  XSI::MATH::CVector3* out = mesh.points.GetArray();
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // Points run along x first, then z. With nx = 3 and size = 2 the step is 1, giving x = -1,
      // 0, 1.
      out[i + nx * j].Set(-size / 2 + dx * i, 0.0, -size / 2 + dz * j);
    }
  }
  for (int j = 0; j + 1 < ny; ++j) {
    for (int i = 0; i + 1 < nx; ++i) {
      // Point a is the cell's first corner: with nx = 3 the first face is {0, 1, 4, 3}. A grid
      // with one row or column has no faces.
      const int a = i + nx * j;
      mesh.faces.push_back({a, a + 1, a + 1 + nx, a + nx});
    }
  }
  return mesh;
}

void ApplyDeformation(const Deformation& deformation, double frame,
                      XSI::MATH::CVector3Array& points) {
  XSI::MATH::CVector3* p = points.GetArray();
  const int count = points.GetCount();
  if (deformation.kind == Deformation::Kind::Wave) {
    if (deformation.wavelength == 0.0) return;
    const double k = 2 * kPi / deformation.wavelength;
    for (int i = 0; i < count; ++i) {
      // The crest moves along x by speed per frame. With wavelength 4, amplitude 1 and frame 0,
      // the point at x = 1 has phase pi / 2 and rises by 1.
      const double phase = k * (p[i].GetX() - deformation.speed * frame);
      p[i].PutY(p[i].GetY() + deformation.amplitude * std::sin(phase));
    }
    return;
  }
  double low = 0.0;
  double high = 0.0;
  for (int i = 0; i < count; ++i) {
    // The first point sets both limits; starting from 0 would be wrong for points all above or all
    // below it.
    low = i == 0 ? p[i].GetY() : std::min(low, p[i].GetY());
    high = i == 0 ? p[i].GetY() : std::max(high, p[i].GetY());
  }
  const double height = high - low;
  const double degrees = deformation.degreesPerFrame * frame;
  for (int i = 0; i < count; ++i) {
    // The twist grows from 0 at the lowest point to the full angle at the highest: at 90 degrees,
    // a point halfway up turns by 45. Flat point sets turn by the full angle, which also avoids
    // dividing by zero.
    const double h = height > 0.0 ? (p[i].GetY() - low) / height : 1.0;
    const double angle = degrees * h * kPi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both are read before either is written, as each new coordinate needs both old ones.
    const double x = p[i].GetX();
    const double z = p[i].GetZ();
    p[i].PutX(x * c + z * s);
    p[i].PutZ(-x * s + z * c);
  }
}

XSI::MATH::CTransformation TransformAt(const std::vector<TransformKey>& keys, double frame) {
  if (keys.empty()) return XSI::MATH::CTransformation();
  // Outside the keys the first or last one holds. These returns also ensure that the search below
  // finds a key on each side. The keys must be sorted by frame.
  if (frame <= keys.front().frame) return ToTransformation(keys.front());
  if (frame >= keys.back().frame) return ToTransformation(keys.back());
  const auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                     [](double f, const TransformKey& k) { return f < k.frame; });
  const TransformKey& b = *next;
  const TransformKey& a = *(next - 1);
  // Keys at frames 10 and 20 give 0.5 at frame 15. The divisor is above zero, since b lies after
  // the frame and a at or before it.
  const double mu = (frame - a.frame) / (b.frame - a.frame);
  TransformKey blended;
  blended.translation = Lerp(a.translation, b.translation, mu);
  // Angles are blended as plain numbers on each axis, not along the shortest turn.
  blended.rotation = Lerp(a.rotation, b.rotation, mu);
  blended.scaling = Lerp(a.scaling, b.scaling, mu);
  return ToTransformation(blended);
}

}  // namespace standin
