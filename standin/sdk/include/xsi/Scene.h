#pragma once

#include <cfloat>

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/Export.h"
#include "xsi/Math.h"

namespace XSI {

class Primitive;
class Kinematics;

// Anything with a name.
class XSI_SDK_API SIObject : public CBase {
 public:
  SIObject() = default;
  explicit SIObject(const CRef& ref);

  CString GetName() const;
  CStatus PutName(const CString& name);
};

// A scene item that the host can evaluate at a time.
class XSI_SDK_API ProjectItem : public SIObject {
 public:
  ProjectItem() = default;
  explicit ProjectItem(const CRef& ref);

  // Evaluates the item at `frame`, every operator run again: an object
  // (with what its operators read of other objects), or a model (the scene
  // root) with every object below it. The host keeps what it computed, so
  // a following GetGeometry at that frame costs nothing.
  CRef EvaluateAt(double frame);
};

class XSI_SDK_API X3DObject : public ProjectItem {
 public:
  X3DObject() = default;
  explicit X3DObject(const CRef& ref);

  // The first object called exactly `name` below this one: its children in creation
  // order, then (when `recursive`) their descendants. An empty `type` or
  // `family` matches every object; meshes are of type "polymsh" and family
  // "mesh", models of type "#model" and family "model".
  X3DObject FindChild(const CString& name, const CString& type, const CStringArray& family,
                      bool recursive = true) const;
  CRefArray GetChildren() const;
  X3DObject GetParent() const;
  // The object's kind ("polymsh" for meshes, "#model" for models).
  CString GetType() const;
  // DBL_MAX stands for the current time.
  Primitive GetActivePrimitive(double frame = DBL_MAX) const;
  Kinematics GetKinematics() const;
};

class XSI_SDK_API Model : public X3DObject {
 public:
  Model() = default;
  explicit Model(const CRef& ref);
};

class XSI_SDK_API CPointRefArray : public CBase {
 public:
  CPointRefArray() = default;
  explicit CPointRefArray(const CRef& ref);

  int GetCount() const;
  // A copy of the positions.
  MATH::CVector3Array GetPositionArray() const;
  // Writes the positions. Only an operator's output geometry, inside its
  // Update, is writable; a count that differs from the geometry's is
  // InvalidArgument.
  CStatus PutPositionArray(const MATH::CVector3Array& positions);
  // The same, taking over the array instead of copying it.
  CStatus PutPositionArray(MATH::CVector3Array&& positions);
};

class XSI_SDK_API Geometry : public CBase {
 public:
  Geometry() = default;
  explicit Geometry(const CRef& ref);

  CPointRefArray GetPoints() const;
};

class XSI_SDK_API Primitive : public ProjectItem {
 public:
  Primitive() = default;
  explicit Primitive(const CRef& ref);

  // The geometry as evaluated at `frame`, operators applied. DBL_MAX stands
  // for the time being evaluated (inside an operator's Update) or else the
  // current time. Inside an Update, the operator's input gives the geometry
  // below the operator and its output target the geometry it writes.
  Geometry GetGeometry(double frame = DBL_MAX) const;
  // The object that owns this primitive.
  X3DObject GetParent() const;
  // The custom operators on this primitive, in the order applied (the
  // first reads the base shape), as CustomOperator references.
  CRefArray GetOperators() const;
};

class XSI_SDK_API KinematicState : public CBase {
 public:
  KinematicState() = default;
  explicit KinematicState(const CRef& ref);

  // DBL_MAX stands for the current time.
  MATH::CTransformation GetTransform(double frame = DBL_MAX) const;
};

class XSI_SDK_API Kinematics : public CBase {
 public:
  Kinematics() = default;
  explicit Kinematics(const CRef& ref);

  KinematicState GetGlobal() const;
};

class XSI_SDK_API Selection : public CBase {
 public:
  Selection() = default;
  explicit Selection(const CRef& ref);

  int GetCount() const;
  // An invalid reference out of range.
  CRef operator[](int index) const;
  CRef GetItem(int index) const { return (*this)[index]; }
};

}  // namespace XSI
