// Menu and MenuItem (xsi/Menu.h).

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::HostState;

// Fills host menus with labelled items, each holding its callback as text that can be read back
// through the item's handle.
MenuItem::MenuItem(const CRef& ref) {
  Bind(ref, standin::kMenuItem);
}

Menu::Menu(const CRef& ref) {
  Bind(ref, standin::kMenu);
}

CStatus Menu::AddCallbackItem(const CString& label, const CString& callback, MenuItem& out) {
  // Emptied first, so a refused call leaves no earlier item in `out`.
  out = MenuItem();
  auto* self = As<standin::MenuObject>(ref_, standin::kMenu);
  if (!self || label.IsEmpty() || callback.IsEmpty()) return CStatus::InvalidArgument;
  // The menu owns the item; the item's pointer back does not keep the menu alive.
  auto item = std::make_shared<standin::MenuItemObject>(label, callback, self);
  self->items.push_back(item);
  out = MenuItem(standin::RefOf(item));
  return CStatus::OK;
}

CString MenuItem::GetCallback() const {
  const auto* self = As<standin::MenuItemObject>(ref_, standin::kMenuItem);
  return self ? self->callback : CString();
}

}  // namespace XSI
