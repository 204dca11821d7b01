#pragma once

#include <vector>

#include "standin/Host.h"
#include "xsi/Math.h"

namespace standin {

Mesh MakeGrid(int nx, int ny, double size);
void ApplyDeformation(const Deformation& deformation, double frame,
                      XSI::MATH::CVector3Array& points);
// Linear between keys, holding the first and last key outside them;
// identity without keys. `keys` is sorted by frame.
XSI::MATH::CTransformation TransformAt(const std::vector<TransformKey>& keys, double frame);

}  // namespace standin
