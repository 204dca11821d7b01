/*
 * Applies the plug-in's operator through a host command and finds it again among the operators of
 * the object's primitive.
 */
#include "OperatorApplication.h"

#include "OperatorNames.h"

using namespace XSI;

void AddOperator(Application& app, const X3DObject& object) {
  CRef primitive = host::ActivePrimitiveRef(object);
  CRefArray inputs(1);
  inputs[0] = primitive;

  CValueArray args(5);
  args[0] = CValue(kOperatorName);
  args[1] = CValue(primitive);
  args[2] = CValue(inputs);
  CValue ignored;
  app.ExecuteCommand(L"AddCustomOp", args, ignored);
}

CustomOperator LastOperatorOf(const X3DObject& object) {
  const CRefArray operators = host::OperatorsOf(object.GetActivePrimitive());
  // Walking from the end makes the first match the last one in the list; operators of other types
  // after it are passed over.
  for (int i = operators.GetCount() - 1; i >= 0; --i) {
    const CustomOperator candidate(operators[i]);
    if (candidate.IsValid() && candidate.GetType() == kOperatorName) return candidate;
  }
  return CustomOperator();
}
