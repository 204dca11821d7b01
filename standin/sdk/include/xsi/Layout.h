#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CValue.h"
#include "xsi/Export.h"

namespace XSI {

// One entry of a property page: an item, an enum control, a group or a row.
class XSI_SDK_API PPGItem : public CBase {
 public:
  PPGItem() = default;
  explicit PPGItem(const CRef& ref);

  CStatus PutAttribute(const CString& name, const CValue& value);
  CValue GetAttribute(const CString& name) const;
};

// The property page of an operator type, built by its DefineLayout callback.
// Groups and rows nest; EndRow and EndGroup close the innermost open one.
class XSI_SDK_API PPGLayout : public CBase {
 public:
  PPGLayout() = default;
  explicit PPGLayout(const CRef& ref);

  CStatus Clear();
  PPGItem AddItem(const CString& name, const CString& label = CString(),
                  const CString& controlType = CString());
  PPGItem AddGroup(const CString& caption = CString(), bool border = true, int width = 0);
  PPGItem AddRow();
  PPGItem EndRow();
  PPGItem EndGroup();
  // `items` alternates label and value, label first.
  PPGItem AddEnumControl(const CString& name, const CValueArray& items,
                         const CString& label = CString(), const CString& controlType = CString());
};

}  // namespace XSI
