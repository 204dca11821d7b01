// CustomOperator (xsi/Operator.h): an operator type while it is defined, or an instance.

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::HostState;
using standin::MakeRef;

// Lets one kind of handle stand for an operator type or for an instance on a primitive. The
// always-evaluate setting and the type name live on the type, so an instance reaches through to it
// and a change made there holds for all instances of that type. Parameters are counted on the
// object itself, and can be added only to a type while its define callback runs.
CustomOperator::CustomOperator(const CRef& ref) {
  Bind(ref, standin::kCustomOperator);
}

namespace {

standin::OperatorType* TypeOf(const CRef& ref) {
  standin::Object* object = standin::ObjectOf(ref);
  if (auto* type = dynamic_cast<standin::OperatorType*>(object)) return type;
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(object))
    return instance->type.get();
  return nullptr;
}

int ParameterCount(const CRef& ref) {
  standin::Object* object = standin::ObjectOf(ref);
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(object)) {
    return static_cast<int>(instance->params.size());
  }
  if (auto* type = dynamic_cast<standin::OperatorType*>(object)) {
    return static_cast<int>(type->params.size());
  }
  return 0;
}

}  // namespace

CStatus CustomOperator::PutAlwaysEvaluate(bool always) {
  standin::OperatorType* type = TypeOf(ref_);
  if (!type) return CStatus::InvalidArgument;
  type->alwaysEvaluate = always;
  return CStatus::OK;
}

bool CustomOperator::GetAlwaysEvaluate() const {
  const standin::OperatorType* type = TypeOf(ref_);
  return type && type->alwaysEvaluate;
}

CStatus CustomOperator::AddParameter(const CRef& paramDef, Parameter& out) {
  out = Parameter();
  // Casts directly instead of using TypeOf, which would let an instance through and change the
  // type behind it.
  auto* type = dynamic_cast<standin::OperatorType*>(standin::ObjectOf(ref_));
  if (!type || !type->defining) return CStatus::AccessDenied;
  const auto* def = As<standin::ParamDefObject>(paramDef, standin::kParamDef);
  if (!def) return CStatus::InvalidArgument;
  for (const auto& existing : type->params) {
    // The host adds Mute before the define callback runs, so a second parameter of that name is
    // refused here too.
    if (existing->name == def->def.name) return CStatus::InvalidArgument;
  }
  type->params.push_back(std::make_unique<standin::ParamDef>(def->def));
  // The index is the place just filled: with Mute at 0, the first parameter a plug-in adds gets 1.
  // The handle shares ownership of the type.
  out = Parameter(MakeRef<standin::ParameterObject>(standin::SharedObjectOf(ref_),
                                                    static_cast<int>(type->params.size()) - 1));
  return CStatus::OK;
}

CRefArray CustomOperator::GetParameters() const {
  CRefArray params;
  for (int i = 0; i < ParameterCount(ref_); ++i) {
    params.Add(MakeRef<standin::ParameterObject>(standin::SharedObjectOf(ref_), i));
  }
  return params;
}

Parameter CustomOperator::GetParameter(const CString& name) const {
  const CRefArray params = GetParameters();
  for (int i = 0; i < params.GetCount(); ++i) {
    const Parameter param(params[i]);
    if (param.GetName() == name) return param;
  }
  // An unknown name gives an empty parameter, as does a handle with no operator behind it.
  return Parameter();
}

CString CustomOperator::GetType() const {
  const standin::OperatorType* type = TypeOf(ref_);
  return type ? type->Name() : CString();
}

}  // namespace XSI
