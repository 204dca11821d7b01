#pragma once

#include <memory>
#include <vector>

#include "xsi/Export.h"

namespace XSI {

// The host's side of a handle; not part of what plug-ins see.
class CRefAccess;

// A handle to any host object. Cheap to copy; default-constructed it refers
// to nothing.
class XSI_SDK_API CRef {
 public:
  CRef() = default;

  bool IsValid() const { return object_ != nullptr; }
  bool operator==(const CRef& other) const { return object_ == other.object_; }
  bool operator!=(const CRef& other) const { return object_ != other.object_; }

 private:
  friend class CRefAccess;
  std::shared_ptr<void> object_;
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
  // Keeps `ref` when its object offers the view `kind` (a host-side code),
  // else stays invalid.
  void Bind(const CRef& ref, unsigned kind);

  CRef ref_;
};

}  // namespace XSI
