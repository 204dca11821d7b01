#pragma once

#include <memory>
#include <vector>

#include "xsi/Export.h"

namespace XSI {
namespace MATH {

class XSI_SDK_API CVector3 {
 public:
  CVector3() = default;
  CVector3(double x, double y, double z) : x_(x), y_(y), z_(z) {}

  double GetX() const { return x_; }
  double GetY() const { return y_; }
  double GetZ() const { return z_; }
  void PutX(double x) { x_ = x; }
  void PutY(double y) { y_ = y; }
  void PutZ(double z) { z_ = z; }
  void Set(double x, double y, double z) {
    x_ = x;
    y_ = y;
    z_ = z;
  }
  void Get(double& x, double& y, double& z) const {
    x = x_;
    y = y_;
    z = z_;
  }
  bool operator==(const CVector3& o) const { return x_ == o.x_ && y_ == o.y_ && z_ == o.z_; }
  bool operator!=(const CVector3& o) const { return !(*this == o); }

 private:
  double x_ = 0.0;
  double y_ = 0.0;
  double z_ = 0.0;
};

// Positions in one contiguous block, so loops over a million points stay
// cache-friendly. Copies share the block until one of them is changed: the
// host hands out copies of every geometry's positions, and most of them are
// only read. A pointer or reference taken from a non-const accessor stays
// valid until the array is next copied or resized.
class XSI_SDK_API CVector3Array {
 public:
  CVector3Array(int count = 0)
      : items_(count > 0 ? std::make_shared<Items>(static_cast<size_t>(count)) : nullptr) {}

  int GetCount() const { return items_ ? static_cast<int>(items_->size()) : 0; }
  void Resize(int count) { Own().resize(count > 0 ? static_cast<size_t>(count) : 0); }
  CVector3& operator[](int index) { return Own()[static_cast<size_t>(index)]; }
  const CVector3& operator[](int index) const { return (*items_)[static_cast<size_t>(index)]; }
  CVector3* GetArray() { return items_ ? Own().data() : nullptr; }
  const CVector3* GetArray() const { return items_ ? items_->data() : nullptr; }
  void Add(const CVector3& item) { Own().push_back(item); }
  bool operator==(const CVector3Array& o) const {
    if (items_ == o.items_) return true;
    if (GetCount() != o.GetCount()) return false;
    return GetCount() == 0 || *items_ == *o.items_;
  }

 private:
  using Items = std::vector<CVector3>;
  // The block, made this array's own before it changes.
  Items& Own() {
    if (!items_) {
      items_ = std::make_shared<Items>();
    } else if (items_.use_count() > 1) {
      items_ = std::make_shared<Items>(*items_);
    }
    return *items_;
  }

  std::shared_ptr<Items> items_;
};

// Translation, rotation (Euler angles in degrees, applied about X, then Y,
// then Z) and scaling.
class XSI_SDK_API CTransformation {
 public:
  CTransformation() = default;

  void SetTranslation(const CVector3& t) { translation_ = t; }
  void SetTranslationFromValues(double x, double y, double z) { translation_.Set(x, y, z); }
  void SetRotationFromXYZAngles(const CVector3& degrees) { rotation_ = degrees; }
  void SetRotationFromXYZAnglesValues(double x, double y, double z) { rotation_.Set(x, y, z); }
  void SetScaling(const CVector3& s) { scaling_ = s; }
  void SetScalingFromValues(double x, double y, double z) { scaling_.Set(x, y, z); }

  CVector3 GetTranslation() const { return translation_; }
  CVector3 GetRotationXYZAngles() const { return rotation_; }
  CVector3 GetScaling() const { return scaling_; }

 private:
  CVector3 translation_{0.0, 0.0, 0.0};
  CVector3 rotation_{0.0, 0.0, 0.0};
  CVector3 scaling_{1.0, 1.0, 1.0};
};

// Object space to world space: scale, then rotate, then translate.
XSI_SDK_API CVector3 MapObjectPositionToWorldSpace(const CTransformation& global,
                                                   const CVector3& objectPos);

}  // namespace MATH
}  // namespace XSI
