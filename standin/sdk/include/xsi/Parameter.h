#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CValue.h"
#include "xsi/Export.h"

namespace XSI {

// Data type codes of parameter definitions.
enum siVariantType {
  siEmpty = 0,
  siInt4 = 3,
  siDouble = 5,
  siString = 8,
  siBool = 11,
};

// Flag bits of parameter definitions.
enum siParamFlags {
  siAnimatable = 1,
  siReadOnly = 2,
  siPersistable = 4,
};

// A parameter of an operator instance (or, while the operator is defined,
// of its definition).
class XSI_SDK_API Parameter : public CBase {
 public:
  Parameter() = default;
  explicit Parameter(const CRef& ref);

  CString GetName() const;
  CString GetScriptName() const { return GetName(); }
  CValue GetValue() const;
  // Stores the value converted to the parameter's declared kind.
  CStatus PutValue(const CValue& value);
};

// Makes the host's definition objects.
class XSI_SDK_API Factory : public CBase {
 public:
  Factory() = default;
  explicit Factory(const CRef& ref);

  CRef CreateParamDef(const CString& scriptName, int dataType, int flags,
                      const CString& displayName, const CString& description, const CValue& def,
                      const CValue& min, const CValue& max, const CValue& suggestedMin,
                      const CValue& suggestedMax, CStatus* status = nullptr);
};

}  // namespace XSI
