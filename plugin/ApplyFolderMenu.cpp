// The menu entry "ZE_VazarErore from Folder...": the selected objects play
// their caches of a folder that the user chooses.

#include <string>

#include "ApplyFromFolder.h"
#include "CommandNames.h"
#include "PluginExports.h"
#include "PluginLog.h"

using namespace XSI;

XSI::CStatus ApplyZE_VazarEroreFolder_Menu_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Menu menu(ctxt.GetSource());
  MenuItem item;
  return menu.AddCallbackItem(kApplyFolderEntry, kApplyFolderCallback, item);
}

XSI::CStatus ApplyZE_VazarEroreFromFolder(XSI::CRef&) {
  const NamedObjects selected = NamedOrSelectedObjects(std::wstring());
  if (selected.objects.empty()) {
    LogError(std::wstring(L"nothing is selected: select the objects to play point caches on "
                          L"first, then choose ") +
             kApplyFolderEntry + L" again");
    return host::InvalidArgument();
  }
  std::wstring folder;
  // A user who cancels the dialog has asked for nothing.
  if (!host::AskForFolder(L"Play on the selected objects the point caches of the folder", folder)) {
    return host::Ok();
  }
  ApplyCachesFrom(folder, selected);
  return host::Ok();
}
