// PPGLayout and PPGItem (xsi/Layout.h): property pages as DefineLayout builds them.

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::HostState;
using standin::MakeRef;

// Builds the tree of entries behind a property page. A layout keeps a stack of open containers
// with the root at the bottom; an add call hangs its entry under the innermost one, and a group or
// row then takes in later items until its matching end call. The items handed back share their
// entry with the tree, so labels, sizes and attributes set through them reach the page when the
// host converts the tree to nodes.
PPGItem::PPGItem(const CRef& ref) {
  Bind(ref, standin::kPPGItem);
}

PPGLayout::PPGLayout(const CRef& ref) {
  Bind(ref, standin::kPPGLayout);
}

namespace {

using Kind = standin::LayoutNode::Kind;

PPGItem Append(const CRef& layoutRef, Kind kind, const CString& name) {
  auto* layout = As<standin::LayoutObject>(layoutRef, standin::kPPGLayout);
  if (!layout) return PPGItem();
  auto entry = std::make_shared<standin::LayoutEntry>();
  entry->kind = kind;
  entry->name = name;
  layout->open.back()->children.push_back(entry);
  // The push must come after the line above: were the new group already innermost, it would be
  // added as its own child.
  if (kind == Kind::Group || kind == Kind::Row) layout->open.push_back(entry);
  return PPGItem(MakeRef<standin::LayoutItemObject>(entry));
}

// Closes the innermost open group or row when it is of `kind`; an
// unbalanced End gives an invalid item and changes nothing.
PPGItem Close(const CRef& layoutRef, Kind kind) {
  auto* layout = As<standin::LayoutObject>(layoutRef, standin::kPPGLayout);
  // A size below 2 means only the root is open, and the root must stay. After AddGroup and AddRow
  // the stack is root, group, row: EndGroup is refused there until EndRow has popped the row.
  if (!layout || layout->open.size() < 2 || layout->open.back()->kind != kind) return PPGItem();
  PPGItem closed(MakeRef<standin::LayoutItemObject>(layout->open.back()));
  layout->open.pop_back();
  return closed;
}

}  // namespace

CStatus PPGLayout::Clear() {
  auto* layout = As<standin::LayoutObject>(ref_, standin::kPPGLayout);
  if (!layout) return CStatus::InvalidArgument;
  // Puts in a new root and forgets open groups and rows. Items handed out earlier keep their old
  // entries alive, but these no longer belong to the page.
  layout->Clear();
  return CStatus::OK;
}

PPGItem PPGLayout::AddItem(const CString& name, const CString& label, const CString& controlType) {
  PPGItem item = Append(ref_, Kind::Item, name);
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), standin::kPPGItem)) {
    entry->entry->label = label;
    entry->entry->controlType = controlType;
  }
  return item;
}

PPGItem PPGLayout::AddGroup(const CString& caption, bool border, int width) {
  PPGItem item = Append(ref_, Kind::Group, caption);
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), standin::kPPGItem)) {
    entry->entry->border = border;
    entry->entry->width = width;
  }
  return item;
}

PPGItem PPGLayout::AddRow() {
  return Append(ref_, Kind::Row, CString());
}
PPGItem PPGLayout::EndRow() {
  return Close(ref_, Kind::Row);
}
PPGItem PPGLayout::EndGroup() {
  return Close(ref_, Kind::Group);
}

PPGItem PPGLayout::AddEnumControl(const CString& name, const CValueArray& items,
                                  const CString& label, const CString& controlType) {
  PPGItem item = Append(ref_, Kind::Enum, name);
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), standin::kPPGItem)) {
    entry->entry->choices = items;
    entry->entry->label = label;
    entry->entry->controlType = controlType;
  }
  return item;
}

CStatus PPGItem::PutAttribute(const CString& name, const CValue& value) {
  auto* self = As<standin::LayoutItemObject>(ref_, standin::kPPGItem);
  if (!self) return CStatus::InvalidArgument;
  for (auto& attribute : self->entry->attributes) {
    // A known name is overwritten in place, so names stay unique and keep their first position:
    // a=1, b=2, a=3 leaves a=3, b=2.
    if (attribute.first == name) {
      attribute.second = value;
      return CStatus::OK;
    }
  }
  self->entry->attributes.emplace_back(name, value);
  return CStatus::OK;
}

CValue PPGItem::GetAttribute(const CString& name) const {
  const auto* self = As<standin::LayoutItemObject>(ref_, standin::kPPGItem);
  if (!self) return CValue();
  for (const auto& attribute : self->entry->attributes) {
    if (attribute.first == name) return attribute.second;
  }
  return CValue();
}

}  // namespace XSI
