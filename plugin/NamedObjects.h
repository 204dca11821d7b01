#pragma once

// The objects a command for many objects works on: those named in its
// argument, or else those selected.

#include <string>
#include <vector>

#include "host_sdk.h"

struct NamedObjects {
  // In the order named or selected, each object once.
  std::vector<XSI::X3DObject> objects;
  std::vector<std::wstring> names;  // their names, by the same index
  // Names that name no object below the scene root.
  std::vector<std::wstring> missing;
};

// `names` separated by commas (SplitNames), each found anywhere below the
// scene root as ZR_PC_Record finds its object; no name at all: the objects
// of the selection, where an item that is no 3-D object is passed over.
NamedObjects NamedOrSelectedObjects(const std::wstring& names);

// "a", "b" and "c": names for a message, each in quotes.
std::wstring NameList(const std::vector<std::wstring>& names);
