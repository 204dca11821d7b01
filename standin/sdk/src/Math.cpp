// The math functions of xsi/Math.h.

#include "xsi/Math.h"

#include <cmath>

namespace XSI {
namespace MATH {

// Takes a point from object to world space by scaling, then rotating about X, Y and Z in that
// order, then translating; another order gives another point.
CVector3 MapObjectPositionToWorldSpace(const CTransformation& global, const CVector3& objectPos) {
  const CVector3 s = global.GetScaling();
  const CVector3 r = global.GetRotationXYZAngles();
  const CVector3 t = global.GetTranslation();
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  double x = objectPos.GetX() * s.GetX();
  double y = objectPos.GetY() * s.GetY();
  double z = objectPos.GetZ() * s.GetZ();
  const auto rotate = [](double& a, double& b, double degrees) {
    const double c = std::cos(degrees * kRadiansPerDegree);
    const double sn = std::sin(degrees * kRadiansPerDegree);
    // Kept apart because the next line still needs the old `a`.
    const double a2 = a * c - b * sn;
    b = a * sn + b * c;
    a = a2;
  };
  rotate(y, z, r.GetX());  // about X
  // The pair is z, x so that 90 degrees takes (0, 0, 1) to (1, 0, 0).
  rotate(z, x, r.GetY());  // about Y
  rotate(x, y, r.GetZ());  // about Z
  return CVector3(x + t.GetX(), y + t.GetY(), z + t.GetZ());
}

}  // namespace MATH
}  // namespace XSI
