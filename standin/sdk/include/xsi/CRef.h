#pragma once

#include <memory>
#include <vector>

#include "xsi/Export.h"

namespace standin {
class Object;  // the in-memory host's object behind every handle
}

namespace XSI {

// A handle to any host object. Cheap to copy; default-constructed it refers
// to nothing.
class XSI_SDK_API CRef {
 public:
  CRef() = default;
  explicit CRef(std::shared_ptr<standin::Object> object) : object_(std::move(object)) {}

  bool IsValid() const { return object_ != nullptr; }
  bool operator==(const CRef& other) const { return object_ == other.object_; }
  bool operator!=(const CRef& other) const { return object_ != other.object_; }

  // The host's side of the handle; plug-ins have no use for it.
  standin::Object* GetObject() const { return object_.get(); }
  const std::shared_ptr<standin::Object>& GetShared() const { return object_; }

 private:
  std::shared_ptr<standin::Object> object_;
};

class XSI_SDK_API CRefArray {
 public:
  CRefArray(int count = 0) : items_(count > 0 ? static_cast<size_t>(count) : 0) {}

  int GetCount() const { return static_cast<int>(items_.size()); }
  CRef& operator[](int index) { return items_[static_cast<size_t>(index)]; }
  const CRef& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  void Add(const CRef& item) { items_.push_back(item); }
  void Clear() { items_.clear(); }

 private:
  std::vector<CRef> items_;
};

namespace detail {
// What a host object can be viewed as; one object may offer several views
// (a model is also a 3-D object, an operator context also a context).
enum ViewKind : unsigned {
  kSIObject = 1u << 0,
  kProjectItem = 1u << 1,
  kX3DObject = 1u << 2,
  kModel = 1u << 3,
  kPrimitive = 1u << 4,
  kGeometry = 1u << 5,
  kPointRefArray = 1u << 6,
  kKinematics = 1u << 7,
  kKinematicState = 1u << 8,
  kSelection = 1u << 9,
  kFactory = 1u << 10,
  kParameter = 1u << 11,
  kParamDef = 1u << 12,
  kContext = 1u << 13,
  kOperatorContext = 1u << 14,
  kCustomOperator = 1u << 15,
  kPPGLayout = 1u << 16,
  kPPGItem = 1u << 17,
  kCommand = 1u << 18,
  kArgumentArray = 1u << 19,
  kArgument = 1u << 20,
  kMenu = 1u << 21,
  kMenuItem = 1u << 22,
  kPluginRegistrar = 1u << 23,
};
}  // namespace detail

// Base of every typed view of a host object. A view made from a handle of
// the wrong kind is invalid.
class XSI_SDK_API CBase {
 public:
  CBase() = default;
  virtual ~CBase() = default;
  CBase(const CBase&) = default;
  CBase& operator=(const CBase&) = default;

  bool IsValid() const { return ref_.IsValid(); }
  CRef GetRef() const { return ref_; }
  operator CRef() const { return ref_; }

 protected:
  // Keeps `ref` when its object offers the view `kind`, else stays invalid.
  void Bind(const CRef& ref, unsigned kind);

  CRef ref_;
};

}  // namespace XSI
