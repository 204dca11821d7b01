/*
 * Typed views through which a command's arguments and return value are declared and read; a view
 * refers to a host object rather than holding its data, and a default-constructed one is invalid.
 */
#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CValue.h"
#include "xsi/Export.h"
#include "xsi/Scene.h"

namespace XSI {

class XSI_SDK_API Argument : public SIObject {
 public:
  Argument() = default;
  explicit Argument(const CRef& ref);

  CValue GetValue() const;
};

// A command's declared arguments, in positional order.
class XSI_SDK_API ArgumentArray : public CBase {
 public:
  ArgumentArray() = default;
  explicit ArgumentArray(const CRef& ref);

  // A call that leaves this argument out gets defaultValue in its place, as
  // Application::ExecuteCommand describes.
  CStatus Add(const CString& name, const CValue& defaultValue);
  CStatus Add(const CString& name, const CValue& defaultValue, Argument& out);
  int GetCount() const;
  Argument operator[](int index) const;
};

class XSI_SDK_API Command : public SIObject {
 public:
  Command() = default;
  explicit Command(const CRef& ref);

  ArgumentArray GetArguments() const;
  CStatus EnableReturnValue(bool enable);
  bool IsReturnValueEnabled() const;
  CString GetScriptName() const;
};

}  // namespace XSI
