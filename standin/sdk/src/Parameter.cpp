// Parameter and Factory (xsi/Parameter.h).

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::CurrentState;
using standin::HostState;

Parameter::Parameter(const CRef& ref) {
  Bind(ref, standin::kParameter);
}

Factory::Factory(const CRef& ref) {
  Bind(ref, standin::kFactory);
}

// Only builds a definition and hands it back wrapped in a ref; nothing is attached to an operator
// here. An invalid factory or an empty script name gives an empty ref and InvalidArgument. The
// status pointer is optional, so it is tested before each write.
CRef Factory::CreateParamDef(const CString& scriptName, int dataType, int flags,
                             const CString& displayName, const CString& description,
                             const CValue& def, const CValue& min, const CValue& max,
                             const CValue& suggestedMin, const CValue& suggestedMax,
                             CStatus* status) {
  if (!IsValid() || scriptName.IsEmpty()) {
    if (status) *status = CStatus::InvalidArgument;
    return CRef();
  }
  standin::ParamDef definition;
  definition.name = scriptName;
  definition.dataType = dataType;
  definition.flags = flags;
  definition.displayName = displayName;
  definition.description = description;
  definition.defaultValue = def;
  definition.minimum = min;
  definition.maximum = max;
  definition.suggestedMinimum = suggestedMin;
  definition.suggestedMaximum = suggestedMax;
  if (status) *status = CStatus::OK;
  return standin::MakeRef<standin::ParamDefObject>(std::move(definition));
}

namespace {

// A parameter is stored as an owner plus an index, and the owner is either an operator instance or
// an operator type. Both keep a params list, but with different element types, hence the two
// casts. The index is used unchecked, so it must be valid for that owner's list; any other owner,
// or none, gives null.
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
  const ParamDef* def = XSI::DefinitionOf(*this);
  return def ? def->name : XSI::CString();
}

namespace XSI {

CString Parameter::GetName() const {
  const auto* self = As<standin::ParameterObject>(ref_, standin::kParameter);
  return self ? self->Name() : CString();
}

CValue Parameter::GetValue() const {
  const auto* self = As<standin::ParameterObject>(ref_, standin::kParameter);
  if (!self) return CValue();
  // An instance holds a live value of its own. A type has only the declared default, which is
  // converted below to the declared kind; if that conversion fails, the result stays an empty
  // value.
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(self->owner.get())) {
    return instance->params[static_cast<size_t>(self->index)].value;
  }
  const standin::ParamDef* def = DefinitionOf(*self);
  CValue value;
  if (def) standin::ConvertToKind(def->defaultValue, def->dataType, value);
  return value;
}

CStatus Parameter::PutValue(const CValue& value) {
  const auto* self = As<standin::ParameterObject>(ref_, standin::kParameter);
  auto* instance = self ? dynamic_cast<standin::OperatorInstance*>(self->owner.get()) : nullptr;
  // Only an instance's parameters can be written. A type's parameter, or a ref that is no
  // parameter at all, ends here too.
  if (!instance) return CStatus::AccessDenied;
  standin::ParamValue& param = instance->params[static_cast<size_t>(self->index)];
  // Converting into a local first means that a refused value leaves the old one in place.
  CValue converted;
  if (!standin::ConvertToKind(value, param.def->dataType, converted)) {
    return CStatus::InvalidArgument;
  }
  param.value = converted;
  if (HostState* state = CurrentState()) state->Changed();
  return CStatus::OK;
}

}  // namespace XSI
