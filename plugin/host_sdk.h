#pragma once

// The one door from plug-in code to the host's SDK. Every plug-in source
// reaches the host through this header, so building against another SDK
// changes this file and the build, and nothing else.
#include <xsi/sdk.h>

#include <type_traits>

// Position arrays as packed doubles: x, y, z of each point, one triple after
// another.
static_assert(sizeof(XSI::MATH::CVector3) == 3 * sizeof(double),
              "CVector3 must be three packed doubles");
static_assert(std::is_standard_layout<XSI::MATH::CVector3>::value,
              "CVector3 must be three packed doubles");

// Read-only: an array that shares its values with another stays shared.
inline const double* ReadableValues(const XSI::MATH::CVector3Array& positions) {
  return reinterpret_cast<const double*>(positions.GetArray());
}

inline double* WritableValues(XSI::MATH::CVector3Array& positions) {
  return reinterpret_cast<double*>(positions.GetArray());
}

// For a write that replaces every value of `positions`, computed from
// `source`, which stays readable. Where the two still share their values (a
// host whose copies share until written), a new array takes the result
// instead of a private copy of values that are about to be replaced.
inline double* ValuesToOverwrite(XSI::MATH::CVector3Array& positions,
                                 const XSI::MATH::CVector3Array& source) {
  const XSI::MATH::CVector3Array& current = positions;
  if (&positions != &source && current.GetArray() != nullptr &&
      current.GetArray() == source.GetArray()) {
    positions = XSI::MATH::CVector3Array(positions.GetCount());
  }
  return WritableValues(positions);
}
