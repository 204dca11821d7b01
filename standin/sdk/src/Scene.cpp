// The scene's views (xsi/Scene.h): objects, primitives, geometry, kinematics and the selection.

#include "HostState.h"
#include "Shapes.h"

namespace XSI {

using standin::As;
using standin::CurrentState;
using standin::HostState;

SIObject::SIObject(const CRef& ref) {
  Bind(ref, standin::kSIObject);
}

ProjectItem::ProjectItem(const CRef& ref) {
  Bind(ref, standin::kProjectItem);
}

X3DObject::X3DObject(const CRef& ref) {
  Bind(ref, standin::kX3DObject);
}

Model::Model(const CRef& ref) {
  Bind(ref, standin::kModel);
}

CPointRefArray::CPointRefArray(const CRef& ref) {
  Bind(ref, standin::kPointRefArray);
}

Geometry::Geometry(const CRef& ref) {
  Bind(ref, standin::kGeometry);
}

Primitive::Primitive(const CRef& ref) {
  Bind(ref, standin::kPrimitive);
}

KinematicState::KinematicState(const CRef& ref) {
  Bind(ref, standin::kKinematicState);
}

Kinematics::Kinematics(const CRef& ref) {
  Bind(ref, standin::kKinematics);
}

Selection::Selection(const CRef& ref) {
  Bind(ref, standin::kSelection);
}

CString SIObject::GetName() const {
  const standin::Object* object = standin::ObjectOf(ref_);
  return object ? object->Name() : CString();
}

// The object itself decides whether it can be renamed; only a ref without an object is turned down
// here.
CStatus SIObject::PutName(const CString& name) {
  standin::Object* object = standin::ObjectOf(ref_);
  return object ? object->PutName(name) : CStatus(CStatus::InvalidArgument);
}
namespace {

// Every object below `parent`, in creation order, each before its children.
template <typename Visit>
void EachObject(const standin::SceneObject& parent, const Visit& visit) {
  for (const auto& child : parent.children) {
    visit(*child);
    EachObject(*child, visit);
  }
}

}  // namespace

// Works out which primitive the ref leads to and evaluates it again at the given frame. An object
// leads to its own primitive and an operator to the one it writes to; a model covers everything
// below it. The same ref is returned even when there was no primitive to evaluate; an empty one
// means no host or an invalid ref.
CRef ProjectItem::EvaluateAt(double frame) {
  HostState* state = CurrentState();
  if (!state || !IsValid()) return CRef();
  const double time = state->ResolveTime(frame);
  // Noted before anything runs, so the request is on record for each valid item, also for one
  // without a primitive. A model adds one entry for itself, not one for each object below it.
  state->evaluations.push_back({standin::Utf8(standin::ObjectOf(ref_)->Name()), time});
  // An explicit evaluation runs every operator again, whatever is cached.
  const auto evaluate = [&](standin::PrimitiveData& primitive) {
    state->Invalidate(primitive);
    // The length of the stack as the last argument asks for the result after all operators: with
    // three operators, stage 3.
    state->Evaluate(primitive, time, primitive.stack.size());
  };
  std::shared_ptr<standin::PrimitiveData> primitive;
  if (auto* object = As<standin::SceneObject>(ref_, standin::kX3DObject)) {
    // A model (the scene root) is evaluated with everything below it: all
    // are made stale first, so that each object is evaluated once at that
    // time, also where another one's operators read it.
    if (object->Offers(standin::kModel)) {
      EachObject(*object, [&](const standin::SceneObject& below) {
        if (below.primitive) state->Invalidate(*below.primitive);
      });
      EachObject(*object, [&](const standin::SceneObject& below) {
        if (below.primitive) state->EvaluateCached(*below.primitive, time);
      });
      return ref_;
    }
    primitive = object->primitive;
  } else if (auto* prim = As<standin::PrimitiveObject>(ref_, standin::kPrimitive)) {
    primitive = prim->data;
  } else if (auto* op = As<standin::OperatorInstance>(ref_, standin::kCustomOperator)) {
    // The operator holds its primitive weakly, so a primitive that is gone leaves nothing to
    // evaluate. Otherwise the whole stack is run, not just this operator.
    primitive = op->output.lock();
  }
  if (primitive) evaluate(*primitive);
  return ref_;
}
namespace {

// The name must match exactly, while an empty type accepts any type. The families are
// alternatives: one match is enough, and an empty list or an empty entry accepts any object. Here
// an object's family is either "model" or "mesh", so {"light"} finds nothing and {"light", "mesh"}
// finds the meshes.
bool Matches(const standin::SceneObject& object, const CString& name, const CString& type,
             const CStringArray& family) {
  if (object.Name() != name) return false;
  if (!type.IsEmpty() && object.type != type) return false;
  if (family.GetCount() == 0) return true;
  const CString own(object.Offers(standin::kModel) ? L"model" : L"mesh");
  for (int i = 0; i < family.GetCount(); ++i) {
    if (family[i].IsEmpty() || family[i] == own) return true;
  }
  return false;
}

// All direct children are tried before going deeper, so a direct child wins over a deeper one of
// the same name. Below that the search goes branch by branch: with X at both A/C/X and B/X, and A
// created first, A/C/X is found although B/X is nearer.
const standin::SceneObject* Find(const standin::SceneObject& parent, const CString& name,
                                 const CString& type, const CStringArray& family, bool recursive) {
  for (const auto& child : parent.children) {
    if (Matches(*child, name, type, family)) return child.get();
  }
  if (!recursive) return nullptr;
  for (const auto& child : parent.children) {
    if (const auto* found = Find(*child, name, type, family, true)) return found;
  }
  return nullptr;
}

// Turns the bare pointer from Find back into a ref. That needs the shared pointer in the parent's
// children list, so the tree is walked again, this time comparing identity.
CRef RefOfChild(const standin::SceneObject& parent, const standin::SceneObject* wanted) {
  for (const auto& child : parent.children) {
    if (child.get() == wanted) return standin::RefOf(child);
    CRef below = RefOfChild(*child, wanted);
    if (below.IsValid()) return below;
  }
  return CRef();
}

}  // namespace

X3DObject X3DObject::FindChild(const CString& name, const CString& type, const CStringArray& family,
                               bool recursive) const {
  const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject);
  if (!self) return X3DObject();
  const standin::SceneObject* found = Find(*self, name, type, family, recursive);
  return found ? X3DObject(RefOfChild(*self, found)) : X3DObject();
}

CRefArray X3DObject::GetChildren() const {
  CRefArray children;
  if (const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject)) {
    for (const auto& child : self->children) children.Add(standin::RefOf(child));
  }
  return children;
}

X3DObject X3DObject::GetParent() const {
  const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject);
  // The parent is held weakly, so that parent and child do not keep each other alive.
  return self ? X3DObject(standin::RefOf(self->parent.lock())) : X3DObject();
}

CString X3DObject::GetType() const {
  const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject);
  return self ? self->type : CString();
}

// The frame argument is ignored; the result is the same primitive at any time.
Primitive X3DObject::GetActivePrimitive(double) const {
  const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject);
  return self ? Primitive(self->primitiveRef) : Primitive();
}

Kinematics X3DObject::GetKinematics() const {
  const auto* self = As<standin::SceneObject>(ref_, standin::kX3DObject);
  return self ? Kinematics(self->kinematicsRef) : Kinematics();
}
// What is returned depends on the port. A whole primitive gives the evaluated result of its stack,
// an input port the positions that reach the operator, and an output port a geometry that can be
// written through its slot. An empty Geometry means no host, no primitive data or no points.
Geometry Primitive::GetGeometry(double frame) const {
  HostState* state = CurrentState();
  auto* self = As<standin::PrimitiveObject>(ref_, standin::kPrimitive);
  if (!state || !self || !self->data) return Geometry();
  using Port = standin::PrimitiveObject::Port;
  standin::SharedPositions points;
  std::shared_ptr<standin::OutputSlot> slot;
  switch (self->port) {
    case Port::Whole:
      points = state->EvaluateCached(*self->data, state->ResolveTime(frame));
      break;
    case Port::Input:
      // DBL_MAX stands for no particular frame. That, or the very time the port was made for,
      // gives the positions already at hand; any other frame runs the stack again, but only up to
      // the port's stage.
      points = frame == DBL_MAX || frame == self->time
                   ? self->input
                   : state->Evaluate(*self->data, frame, static_cast<size_t>(self->stage));
      break;
    case Port::Output:
      // The output starts from the input positions, so reading it before anything is written shows
      // the input unchanged.
      points = self->input;
      slot = self->slot;
      break;
  }
  if (!points) return Geometry();
  // An operator's ports hand out the geometry they made last, once nobody
  // holds it any more: an Update asks for two at every evaluation.
  if (self->port != Port::Whole) {
    std::shared_ptr<standin::GeometryObject>& kept = self->geometry;
    // A count of 1 means that only the port itself holds the object. If a plug-in still held it,
    // swapping the points would change that geometry under its hands, so a new object takes its
    // place instead.
    if (kept && kept.use_count() == 1) {
      kept->points = std::move(points);
      kept->slot = std::move(slot);
    } else {
      kept = std::make_shared<standin::GeometryObject>(std::move(points), std::move(slot));
    }
    return Geometry(standin::RefOf(kept));
  }
  return Geometry(standin::MakeRef<standin::GeometryObject>(points, slot));
}

X3DObject Primitive::GetParent() const {
  const auto* self = As<standin::PrimitiveObject>(ref_, standin::kPrimitive);
  if (!self || !self->data) return X3DObject();
  return X3DObject(standin::RefOf(self->data->owner.lock()));
}

CRefArray Primitive::GetOperators() const {
  CRefArray operators;
  const auto* self = As<standin::PrimitiveObject>(ref_, standin::kPrimitive);
  if (!self || !self->data) return operators;
  for (const auto& instance : self->data->stack) operators.Add(standin::RefOf(instance));
  return operators;
}

CPointRefArray Geometry::GetPoints() const {
  // Both views are bound to the same object, so positions written through the point array also
  // show in the geometry it came from.
  return CPointRefArray(ref_);
}

int CPointRefArray::GetCount() const {
  const auto* self = As<standin::GeometryObject>(ref_, standin::kPointRefArray);
  if (!self) return 0;
  // Once positions have been written to an output, they count instead of the input points.
  // GetPositionArray makes the same choice, so the count and the array agree.
  if (self->slot && self->slot->result) return self->slot->result->GetCount();
  return self->points->GetCount();
}

namespace {

// A host without copy-on-write arrays, as tests may ask for: positions go in
// and out as copies of their own.
bool CopiesPositions() {
  const HostState* state = CurrentState();
  return state != nullptr && state->copyPositions;
}

}  // namespace

MATH::CVector3Array CPointRefArray::GetPositionArray() const {
  const auto* self = As<standin::GeometryObject>(ref_, standin::kPointRefArray);
  if (!self) return MATH::CVector3Array();
  const MATH::CVector3Array& points =
      self->slot && self->slot->result ? *self->slot->result : *self->points;
  // Without the copying mode the array is returned as an ordinary copy, which may share its
  // storage until one side changes it.
  return CopiesPositions() ? standin::DeepCopy(points) : points;
}

using standin::OutputSlot;

namespace {

// Must come before any use of the slot, as it also covers a missing object or slot. A wrong count
// is refused because an operator may move points but not add or remove them: with 12 expected, an
// array of 11 gives InvalidArgument and the result stays as it was.
CStatus CheckWritable(const standin::GeometryObject* self, int count) {
  if (!self) return CStatus::InvalidArgument;
  // Only an operator's output, while its Update runs, takes positions.
  if (!self->slot || !self->slot->open) return CStatus::AccessDenied;
  if (count != self->slot->expectedCount) return CStatus::InvalidArgument;
  return CStatus::OK;
}

// The slot's result, in the holder of the last one where it is free.
void SetResult(OutputSlot& slot, MATH::CVector3Array positions) {
  // The spare is reused only when nobody else holds it, since a reader of an earlier result would
  // otherwise see its positions change. Moving the pointer out leaves the spare empty, so one
  // holder never serves as both spare and result.
  if (slot.spare && slot.spare.use_count() == 1) {
    *slot.spare = std::move(positions);
    slot.result = std::move(slot.spare);
  } else {
    slot.result = std::make_shared<MATH::CVector3Array>(std::move(positions));
  }
}

}  // namespace

CStatus CPointRefArray::PutPositionArray(const MATH::CVector3Array& positions) {
  auto* self = As<standin::GeometryObject>(ref_, standin::kPointRefArray);
  const CStatus status = CheckWritable(self, positions.GetCount());
  if (status != CStatus::OK) return status;
  SetResult(*self->slot, CopiesPositions() ? standin::DeepCopy(positions) : positions);
  return status;
}

// The array is moved from only after the check has passed, so a caller whose write is refused
// still has its positions.
CStatus CPointRefArray::PutPositionArray(MATH::CVector3Array&& positions) {
  auto* self = As<standin::GeometryObject>(ref_, standin::kPointRefArray);
  const CStatus status = CheckWritable(self, positions.GetCount());
  if (status == CStatus::OK) {
    SetResult(*self->slot, CopiesPositions() ? standin::DeepCopy(positions) : std::move(positions));
  }
  return status;
}
KinematicState Kinematics::GetGlobal() const {
  // The kinematics object serves as its own global state, so the same ref is bound again under the
  // other kind.
  return KinematicState(ref_);
}

MATH::CTransformation KinematicState::GetTransform(double frame) const {
  HostState* state = CurrentState();
  const auto* self = As<standin::KinematicsObject>(ref_, standin::kKinematicState);
  if (!state || !self) return MATH::CTransformation();
  // The keys belong to the scene object, which is held weakly; the lock keeps it alive while they
  // are read. If it is gone, a default transformation is returned.
  const auto owner = self->owner.lock();
  if (!owner) return MATH::CTransformation();
  return standin::TransformAt(owner->keys, state->ResolveTime(frame));
}

// Reads the host's current selection at each call, so a Selection is not a snapshot: its count and
// items can change between two calls.
int Selection::GetCount() const {
  HostState* state = CurrentState();
  return state && IsValid() ? static_cast<int>(state->selection.size()) : 0;
}

CRef Selection::operator[](int index) const {
  HostState* state = CurrentState();
  // An index outside the selection gives an empty ref rather than failing, so a loop over a
  // selection that has shrunk must check what it gets.
  if (!state || !IsValid() || index < 0 || index >= static_cast<int>(state->selection.size())) {
    return CRef();
  }
  return standin::RefOf(state->selection[static_cast<size_t>(index)]);
}

}  // namespace XSI
