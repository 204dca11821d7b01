// The scene's XSI views: objects, primitives, geometry, kinematics,
// selection, parameters and the application.

#include "HostState.h"
#include "Shapes.h"

namespace XSI {

using standin::As;
using standin::CurrentState;
using standin::HostState;

void CBase::Bind(const CRef& ref, unsigned kind) {
  const standin::Object* object = ref.GetObject();
  // Keeps the reference only if its object offers the requested kind, and otherwise clears it.
  // Binding to the wrong kind therefore gives an invalid view, and the methods below need only
  // test what they get from ref_.
  ref_ = object && object->Offers(kind) ? ref : CRef();
}

// ---------------------------------------------------------------- SIObject

CString SIObject::GetName() const {
  // Uses the common Object interface and no particular kind, so it works for whatever object the
  // view holds.
  const standin::Object* object = ref_.GetObject();
  return object ? object->Name() : CString();
}

CStatus SIObject::PutName(const CString& name) {
  standin::Object* object = ref_.GetObject();
  // The object itself decides whether it can be renamed, and its status is passed on unchanged.
  return object ? object->PutName(name) : CStatus(CStatus::InvalidArgument);
}

// ---------------------------------------------------------------- ProjectItem

CRef ProjectItem::EvaluateAt(double frame) {
  HostState* state = CurrentState();
  if (!state) return CRef();
  // Scene objects, primitives and operators all lead to a primitive. It stays null for other
  // items, and then nothing is evaluated.
  std::shared_ptr<standin::PrimitiveData> primitive;
  if (auto* object = As<standin::SceneObject>(ref_, detail::kX3DObject)) {
    primitive = object->primitive;
  } else if (auto* prim = As<standin::PrimitiveObject>(ref_, detail::kPrimitive)) {
    primitive = prim->data;
  } else if (auto* op = As<standin::OperatorInstance>(ref_, detail::kCustomOperator)) {
    // The operator refers to its output weakly, so this is null once the primitive is gone.
    primitive = op->output.lock();
  }
  // An explicit evaluation runs every operator again, whatever is cached.
  if (primitive) {
    // Has to come before Evaluate, so that results cached earlier are not used again. The stage
    // passed next is the full stack size: with three operators it is 3, whereas the input port in
    // GetGeometry passes its own stage.
    state->Invalidate(*primitive);
    state->Evaluate(*primitive, state->ResolveTime(frame), primitive->stack.size());
  }
  // Returns the item itself, not the positions. A caller reads those through GetGeometry.
  return ref_;
}

// ---------------------------------------------------------------- X3DObject

namespace {

// An empty type or an empty family list places no condition, while the name must always match
// exactly. In a family list one fitting entry is enough, and an empty entry fits every object.
bool Matches(const standin::SceneObject& object, const CString& name, const CString& type,
             const CStringArray& family) {
  if (object.Name() != name) return false;
  if (!type.IsEmpty() && object.type != type) return false;
  if (family.GetCount() == 0) return true;
  // An object counts as a model if it offers that kind and as a mesh otherwise. A list holding
  // only mesh thus rejects models, and any other family name matches nothing.
  const CString own(object.Offers(detail::kModel) ? L"model" : L"mesh");
  for (int i = 0; i < family.GetCount(); ++i) {
    if (family[i].IsEmpty() || family[i] == own) return true;
  }
  return false;
}

const standin::SceneObject* Find(const standin::SceneObject& parent, const CString& name,
                                 const CString& type, const CStringArray& family, bool recursive) {
  // All direct children are tested before any is entered, so a near match beats one further down
  // the same branch. Branches are then searched one after another: with children A and B, a match
  // at A/x/y is returned before one at B/y. The parent itself is not tested.
  for (const auto& child : parent.children) {
    if (Matches(*child, name, type, family)) return child.get();
  }
  if (!recursive) return nullptr;
  for (const auto& child : parent.children) {
    if (const auto* found = Find(*child, name, type, family, true)) return found;
  }
  return nullptr;
}

// Turns the plain pointer from Find back into an owning reference. It walks the tree again,
// comparing addresses, until it reaches the shared pointer that holds the object. An object
// outside this subtree gives an empty reference.
CRef RefOfChild(const standin::SceneObject& parent, const standin::SceneObject* wanted) {
  for (const auto& child : parent.children) {
    if (child.get() == wanted) return CRef(child);
    CRef below = RefOfChild(*child, wanted);
    if (below.IsValid()) return below;
  }
  return CRef();
}

}  // namespace

X3DObject X3DObject::FindChild(const CString& name, const CString& type, const CStringArray& family,
                               bool recursive) const {
  const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject);
  if (!self) return X3DObject();
  // With recursive false only direct children are considered.
  const standin::SceneObject* found = Find(*self, name, type, family, recursive);
  return found ? X3DObject(RefOfChild(*self, found)) : X3DObject();
}

CRefArray X3DObject::GetChildren() const {
  CRefArray children;
  if (const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject)) {
    // Lists direct children only, in stored order. The array is a snapshot, so children added
    // later do not appear in it.
    for (const auto& child : self->children) children.Add(CRef(child));
  }
  return children;
}

X3DObject X3DObject::GetParent() const {
  const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject);
  // A child refers to its parent weakly, which avoids an ownership cycle with the parent's list of
  // children. With no parent, lock gives null.
  return self ? X3DObject(CRef(self->parent.lock())) : X3DObject();
}

CString X3DObject::GetType() const {
  const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject);
  return self ? self->type : CString();
}

// The frame is ignored because the primitive is the same at every time; the frame that matters is
// the one given to GetGeometry.
Primitive X3DObject::GetActivePrimitive(double) const {
  const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject);
  return self ? Primitive(self->primitiveRef) : Primitive();
}

Kinematics X3DObject::GetKinematics() const {
  const auto* self = As<standin::SceneObject>(ref_, detail::kX3DObject);
  return self ? Kinematics(self->kinematicsRef) : Kinematics();
}

// ---------------------------------------------------------------- Primitive, Geometry

Geometry Primitive::GetGeometry(double frame) const {
  HostState* state = CurrentState();
  const auto* self = As<standin::PrimitiveObject>(ref_, detail::kPrimitive);
  if (!state || !self || !self->data) return Geometry();
  using Port = standin::PrimitiveObject::Port;
  standin::SharedPositions points;
  std::shared_ptr<standin::OutputSlot> slot;
  // The port decides which state of the points is seen: the finished result, the points as they
  // enter a running operator, or the points it is about to write.
  switch (self->port) {
    case Port::Whole:
      points = state->EvaluateCached(*self->data, state->ResolveTime(frame));
      break;
    case Port::Input:
      // DBL_MAX and the operator's own time both use the positions already saved for this run. At
      // time 10, asking for frame 10 returns them, while asking for frame 9 evaluates the stack at
      // 9 up to this operator's stage. The comparison is exact.
      points = frame == DBL_MAX || frame == self->time
                   ? self->input
                   : state->Evaluate(*self->data, frame, static_cast<size_t>(self->stage));
      break;
    case Port::Output:
      // Until something is written, the output shows the input positions. Only this port passes on
      // a slot, and without one PutPositionArray is refused. The frame plays no part here.
      points = self->input;
      slot = self->slot;
      break;
  }
  if (!points) return Geometry();
  return Geometry(standin::MakeRef<standin::GeometryObject>(points, slot));
}

X3DObject Primitive::GetParent() const {
  const auto* self = As<standin::PrimitiveObject>(ref_, detail::kPrimitive);
  if (!self || !self->data) return X3DObject();
  return X3DObject(CRef(self->data->owner.lock()));
}

CPointRefArray Geometry::GetPoints() const {
  // Geometry and its point array are two views of one GeometryObject, so a write through the array
  // is seen by the geometry as well.
  return CPointRefArray(ref_);
}

int CPointRefArray::GetCount() const {
  const auto* self = As<standin::GeometryObject>(ref_, detail::kPointRefArray);
  if (!self) return 0;
  // After a write the slot's result takes the place of the starting points. GetPositionArray makes
  // the same choice, and the two must agree or a caller would index with the wrong count.
  if (self->slot && self->slot->result) return self->slot->result->GetCount();
  return self->points->GetCount();
}

MATH::CVector3Array CPointRefArray::GetPositionArray() const {
  const auto* self = As<standin::GeometryObject>(ref_, detail::kPointRefArray);
  if (!self) return MATH::CVector3Array();
  if (self->slot && self->slot->result) return *self->slot->result;
  return *self->points;
}

using standin::OutputSlot;

namespace {

CStatus CheckWritable(const standin::GeometryObject* self, int count) {
  if (!self) return CStatus::InvalidArgument;
  // Only an operator's output, while its Update runs, takes positions.
  if (!self->slot || !self->slot->open) return CStatus::AccessDenied;
  // The number of points is fixed: with 8 expected, an array of 7 or 9 is refused. An operator can
  // move points but not add or remove them.
  if (count != self->slot->expectedCount) return CStatus::InvalidArgument;
  return CStatus::OK;
}

}  // namespace

CStatus CPointRefArray::PutPositionArray(const MATH::CVector3Array& positions) {
  auto* self = As<standin::GeometryObject>(ref_, detail::kPointRefArray);
  const CStatus status = CheckWritable(self, positions.GetCount());
  if (status != CStatus::OK) return status;
  OutputSlot& slot = *self->slot;
  // Copying into the spare buffer can reuse the memory it already has. Moving the pointer into
  // result leaves reusable null, so a second write to the same slot takes the other branch and
  // allocates a new array.
  if (slot.reusable) {
    *slot.reusable = positions;
    slot.result = std::move(slot.reusable);
  } else {
    slot.result = std::make_shared<MATH::CVector3Array>(positions);
  }
  return status;
}

CStatus CPointRefArray::PutPositionArray(MATH::CVector3Array&& positions) {
  auto* self = As<standin::GeometryObject>(ref_, detail::kPointRefArray);
  const CStatus status = CheckWritable(self, positions.GetCount());
  if (status == CStatus::OK) {
    // Takes over the caller's storage instead of copying it. The move happens only after the
    // check, so a refused call leaves the caller's array as it was.
    self->slot->result = std::make_shared<MATH::CVector3Array>(std::move(positions));
  }
  return status;
}

// ---------------------------------------------------------------- kinematics, selection

KinematicState Kinematics::GetGlobal() const {
  // The global state shares the reference of the kinematics object and has no data of its own.
  return KinematicState(ref_);
}

MATH::CTransformation KinematicState::GetTransform(double frame) const {
  HostState* state = CurrentState();
  const auto* self = As<standin::KinematicsObject>(ref_, detail::kKinematicState);
  if (!state || !self) return MATH::CTransformation();
  const auto owner = self->owner.lock();
  if (!owner) return MATH::CTransformation();
  // Uses only the owner's own keys and does not combine them with the parent's transform. With
  // keys at 10 and 20, frame 15 gives the halfway point, and frame 5 gives the key at 10.
  return standin::TransformAt(owner->keys, state->ResolveTime(frame));
}

int Selection::GetCount() const {
  HostState* state = CurrentState();
  // Reads the host's current selection on each call, so the count can change between calls if the
  // selection does.
  return state && IsValid() ? static_cast<int>(state->selection.size()) : 0;
}

CRef Selection::operator[](int index) const {
  HostState* state = CurrentState();
  // The index is checked against the selection as it is now, so an index from an earlier count may
  // give an empty reference.
  if (!state || !IsValid() || index < 0 || index >= static_cast<int>(state->selection.size())) {
    return CRef();
  }
  return CRef(state->selection[static_cast<size_t>(index)]);
}

// ---------------------------------------------------------------- parameters

CRef Factory::CreateParamDef(const CString& scriptName, int dataType, int flags,
                             const CString& displayName, const CString& description,
                             const CValue& def, const CValue& min, const CValue& max,
                             const CValue& suggestedMin, const CValue& suggestedMax,
                             CStatus* status) {
  if (!IsValid() || scriptName.IsEmpty()) {
    // The status pointer is optional, so it is tested before each write.
    if (status) *status = CStatus::InvalidArgument;
    return CRef();
  }
  standin::ParamDef definition;
  definition.name = scriptName;
  definition.dataType = dataType;
  definition.flags = flags;
  definition.displayName = displayName;
  definition.description = description;
  // The default and the limits are stored as given. The default is converted to the data type only
  // when it is read through Parameter::GetValue, and the limits are not compared with it.
  definition.defaultValue = def;
  definition.minimum = min;
  definition.maximum = max;
  definition.suggestedMinimum = suggestedMin;
  definition.suggestedMaximum = suggestedMax;
  if (status) *status = CStatus::OK;
  return standin::MakeRef<standin::ParamDefObject>(std::move(definition));
}

namespace {

// Finds the definition behind a parameter of either owner. An instance keeps a pointer to it in
// each value entry, while a type owns it. The index must be in range for that owner's list, as it
// is used without a test.
const standin::ParamDef* DefinitionOf(const standin::ParameterObject& p) {
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(p.owner.get())) {
    return instance->params[static_cast<size_t>(p.index)].def;
  }
  if (auto* type = dynamic_cast<standin::OperatorType*>(p.owner.get())) {
    return type->params[static_cast<size_t>(p.index)].get();
  }
  return nullptr;
}

}  // namespace

}  // namespace XSI

XSI::CString standin::ParameterObject::Name() const {
  // DefinitionOf sits in an unnamed namespace inside XSI, so from out here it has to be reached
  // through the XSI qualifier.
  const ParamDef* def = XSI::DefinitionOf(*this);
  return def ? def->name : XSI::CString();
}

namespace XSI {

CString Parameter::GetName() const {
  const auto* self = As<standin::ParameterObject>(ref_, detail::kParameter);
  return self ? self->Name() : CString();
}

CValue Parameter::GetValue() const {
  const auto* self = As<standin::ParameterObject>(ref_, detail::kParameter);
  if (!self) return CValue();
  // An instance has a current value to give. A parameter of a type has only its definition, so the
  // default is converted to the declared data type below and returned instead.
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(self->owner.get())) {
    return instance->params[static_cast<size_t>(self->index)].value;
  }
  const standin::ParamDef* def = DefinitionOf(*self);
  CValue value;
  if (def) standin::ConvertToKind(def->defaultValue, def->dataType, value);
  return value;
}

CStatus Parameter::PutValue(const CValue& value) {
  const auto* self = As<standin::ParameterObject>(ref_, detail::kParameter);
  auto* instance = self ? dynamic_cast<standin::OperatorInstance*>(self->owner.get()) : nullptr;
  // Only an instance's parameter can be set. A parameter of a type, and an invalid view too, give
  // AccessDenied.
  if (!instance) return CStatus::AccessDenied;
  standin::ParamValue& param = instance->params[static_cast<size_t>(self->index)];
  // Converting into a separate value means that a failed conversion leaves the parameter's old
  // value in place.
  CValue converted;
  if (!standin::ConvertToKind(value, param.def->dataType, converted)) {
    return CStatus::InvalidArgument;
  }
  param.value = converted;
  // The host is told after the new value is stored. Without a current host the value is still set
  // and the call succeeds.
  if (HostState* state = CurrentState()) state->Changed();
  return CStatus::OK;
}

// ---------------------------------------------------------------- application

bool Application::IsValid() const {
  // The application holds no reference of its own here: it is valid exactly while there is a
  // current host state.
  return CurrentState() != nullptr;
}

Selection Application::GetSelection() const {
  HostState* state = CurrentState();
  return state ? Selection(state->selectionRef) : Selection();
}

CStatus Application::ExecuteCommand(const CString& name, const CValueArray& args,
                                    CValue& returnValue) {
  HostState* state = CurrentState();
  // Unexpected means that no host is active; any other outcome is the host's own status for the
  // command. The return value is not touched in this case.
  if (!state) return CStatus::Unexpected;
  return state->Execute(name, args, returnValue);
}

Model Application::GetActiveSceneRoot() const {
  HostState* state = CurrentState();
  return state ? Model(state->rootRef) : Model();
}

Factory Application::GetFactory() const {
  HostState* state = CurrentState();
  return state ? Factory(state->factoryRef) : Factory();
}

CStatus Application::LogMessage(const CString& message, int severity) {
  HostState* state = CurrentState();
  if (!state) return CStatus::Unexpected;
  // The host's log takes UTF-8, so the message is converted first; the severity is passed on
  // unchanged.
  state->Log(severity, ToUtf8(message));
  return CStatus::OK;
}

}  // namespace XSI
