// Context and OperatorContext (xsi/Context.h): what the host passes to callbacks.

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::HostState;

// Gives a callback its view of what the host passed in: source, user data and attributes, and for
// an operator also input, parameters, time and output. Each method resolves the reference to the
// host's context object again and returns an empty result, or InvalidArgument when writing, if the
// view is unbound. Attributes live in the context object itself, while user data sits behind a
// pointer, so PutUserData writes to storage outside the context.
Context::Context(const CRef& ref) {
  Bind(ref, standin::kContext);
}

OperatorContext::OperatorContext(const CRef& ref) {
  // Binds only to an operator's context. Given a plain one the view stays unbound, and the
  // inherited Context methods then come back empty too, as they use the same ref_.
  Bind(ref, standin::kOperatorContext);
}

CRef Context::GetSource() const {
  const auto* self = As<standin::ContextObject>(ref_, standin::kContext);
  return self ? self->source : CRef();
}

CValue Context::GetUserData() const {
  const auto* self = As<standin::ContextObject>(ref_, standin::kContext);
  return self && self->userData ? *self->userData : CValue();
}

CStatus Context::PutUserData(const CValue& data) {
  auto* self = As<standin::ContextObject>(ref_, standin::kContext);
  if (!self) return CStatus::InvalidArgument;
  // A context without a user data slot refuses the write with AccessDenied, which tells it apart
  // from an unbound view. GetUserData returns an empty value in that case.
  if (!self->userData) return CStatus::AccessDenied;
  *self->userData = data;
  return CStatus::OK;
}

CValue Context::GetAttribute(const CString& name) const {
  auto* self = As<standin::ContextObject>(ref_, standin::kContext);
  const CValue* value = self ? self->FindAttribute(name) : nullptr;
  return value ? *value : CValue();
}

CStatus Context::PutAttribute(const CString& name, const CValue& value) {
  auto* self = As<standin::ContextObject>(ref_, standin::kContext);
  if (!self) return CStatus::InvalidArgument;
  // An attribute that exists is overwritten in place, so putting "ReturnValue" twice leaves one
  // entry with the second value.
  if (CValue* existing = self->FindAttribute(name)) {
    *existing = value;
  } else {
    self->attributes.emplace_back(name, value);
  }
  return CStatus::OK;
}

CValue OperatorContext::GetInputValue(int port, int group, int instance) const {
  const auto* self = As<standin::OperatorContextObject>(ref_, standin::kOperatorContext);
  // An operator has a single input, at port, group and instance 0; any other position gives an
  // empty value.
  if (!self || port != 0 || group != 0 || instance != 0) return CValue();
  return CValue(self->input);
}

CValue OperatorContext::GetParameterValue(const CString& name) const {
  const auto* self = As<standin::OperatorContextObject>(ref_, standin::kOperatorContext);
  if (!self) return CValue();
  // Parameters are looked up on the operator instance, not among the context's attributes, so
  // GetAttribute and this method search different sets of names.
  const standin::ParamValue* param = self->instance->Find(name.GetStdWString());
  return param ? param->value : CValue();
}

CTime OperatorContext::GetTime() const {
  const auto* self = As<standin::OperatorContextObject>(ref_, standin::kOperatorContext);
  return self ? CTime(self->time) : CTime();
}

CRef OperatorContext::GetOutputTarget() const {
  const auto* self = As<standin::OperatorContextObject>(ref_, standin::kOperatorContext);
  return self ? self->output : CRef();
}

}  // namespace XSI
