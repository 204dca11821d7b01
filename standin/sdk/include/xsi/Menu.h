#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/Export.h"
#include "xsi/Scene.h"

namespace XSI {

class XSI_SDK_API MenuItem : public SIObject {
 public:
  MenuItem() = default;
  explicit MenuItem(const CRef& ref);

  CString GetCallback() const;
};

class XSI_SDK_API Menu : public SIObject {
 public:
  Menu() = default;
  explicit Menu(const CRef& ref);

  // Adds an entry that runs the plug-in's exported function `callback`.
  CStatus AddCallbackItem(const CString& label, const CString& callback, MenuItem& out);
};

}  // namespace XSI
