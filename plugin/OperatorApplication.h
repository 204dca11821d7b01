#pragma once

// Putting the operator on an object, as the apply entries do, and finding
// the one an object has.

#include "host_sdk.h"

// Runs the host command "AddCustomOp" for one operator that reads and
// writes the object's active primitive, with the parameters' defaults. Its
// status and return value are not looked at.
void AddOperator(XSI::Application& app, const XSI::X3DObject& object);

// The last of the plug-in's operators applied to the object's active
// primitive (the one whose result shows); invalid when it has none.
XSI::CustomOperator LastOperatorOf(const XSI::X3DObject& object);
