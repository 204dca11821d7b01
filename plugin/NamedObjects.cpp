/*
 * Gathers the objects a command works on from a list of names or, without names, from the
 * selection. Both routes go through Add, which drops repeats and fills objects and names together
 * so that one index serves both; names that find nothing are collected apart.
 */
#include "NamedObjects.h"

#include "CacheFileNames.h"
#include "MessageText.h"

using namespace XSI;

namespace {

void Add(NamedObjects& found, const X3DObject& object) {
  for (const X3DObject& known : found.objects) {
    if (known.GetRef() == object.GetRef()) return;
  }
  found.objects.push_back(object);
  found.names.push_back(object.GetName().GetWideString());
}

}  // namespace

NamedObjects NamedOrSelectedObjects(const std::wstring& names) {
  NamedObjects found;
  Application app;
  const std::vector<std::wstring> wanted = SplitNames(names);
  // A text of nothing but commas and spaces splits into no names, so it means the selection too.
  if (wanted.empty()) {
    Selection selection = app.GetSelection();
    for (int i = 0; i < selection.GetCount(); ++i) {
      const X3DObject object(selection[i]);
      if (object.IsValid()) Add(found, object);
    }
    return found;
  }
  const Model root = app.GetActiveSceneRoot();
  const CStringArray anyFamily;
  for (const std::wstring& name : wanted) {
    const X3DObject object = root.FindChild(CString(name.c_str()), CString(), anyFamily, true);
    if (object.IsValid()) {
      Add(found, object);
    } else {
      found.missing.push_back(name);
    }
  }
  return found;
}

std::wstring NameList(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Of three names, i = 1 gets the comma and i = 2 the "and"; a single name gets neither.
    if (i > 0) list += i + 1 == names.size() ? L" and " : L", ";
    list += Quoted(names[i]);
  }
  return list;
}
