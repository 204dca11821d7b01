#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/Export.h"
#include "xsi/Parameter.h"
#include "xsi/Scene.h"

namespace XSI {

// A custom operator: the definition of an operator type while its Define
// callback runs, and an operator instance on a primitive afterwards.
class XSI_SDK_API CustomOperator : public ProjectItem {
 public:
  CustomOperator() = default;
  explicit CustomOperator(const CRef& ref);

  CStatus PutAlwaysEvaluate(bool always);
  bool GetAlwaysEvaluate() const;
  // Adds a parameter from a definition made by Factory::CreateParamDef.
  // Only an operator being defined takes new parameters.
  CStatus AddParameter(const CRef& paramDef, Parameter& out);
  // The parameters, the built-in "Mute" first.
  CRefArray GetParameters() const;
  // An invalid Parameter when there is none of that name.
  Parameter GetParameter(const CString& name) const;
  // The operator type's name.
  CString GetType() const;
};

}  // namespace XSI
