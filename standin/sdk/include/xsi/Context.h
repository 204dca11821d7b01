#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CTime.h"
#include "xsi/CValue.h"
#include "xsi/Export.h"

namespace XSI {

// What the host passes to a callback: the item that the callback serves,
// the user data kept for that item from one callback to the next, and named
// attributes ("Arguments" and "ReturnValue" for commands).
class XSI_SDK_API Context : public CBase {
 public:
  Context() = default;
  explicit Context(const CRef& ref);

  CRef GetSource() const;
  CValue GetUserData() const;
  CStatus PutUserData(const CValue& data);
  // Empty when the context has no such attribute.
  CValue GetAttribute(const CString& name) const;
  CStatus PutAttribute(const CString& name, const CValue& value);
};

// The context of an operator's Update.
class XSI_SDK_API OperatorContext : public Context {
 public:
  OperatorContext() = default;
  explicit OperatorContext(const CRef& ref);

  // The value of an input: a reference to the input primitive. Empty for a
  // port that does not exist.
  CValue GetInputValue(int port, int group = 0, int instance = 0) const;
  // The parameter's current value; empty when the operator has no such
  // parameter.
  CValue GetParameterValue(const CString& name) const;
  // The time being evaluated.
  CTime GetTime() const;
  // A reference to the output primitive: writing its geometry's positions
  // is the operator's result.
  CRef GetOutputTarget() const;
};

}  // namespace XSI
