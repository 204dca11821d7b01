#include <string>

#include "CommandNames.h"
#include "OperatorApplication.h"
#include "OperatorNames.h"
#include "PluginExports.h"
#include "PluginLog.h"

using namespace XSI;

XSI::CStatus ApplyZE_VazarErore_Menu_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Menu menu(ctxt.GetSource());
  MenuItem item;
  // The entry bears the operator's name.
  return menu.AddCallbackItem(kOperatorName, kApplyCallback, item);
}

XSI::CStatus ApplyZE_VazarErore(XSI::CRef&) {
  Application app;
  Selection selection = app.GetSelection();
  if (selection.GetCount() == 0) {
    // An error, as the status is: the entry did nothing the user asked for.
    LogError(std::wstring(L"nothing is selected: select the objects to play a point cache on "
                          L"first, then choose ") +
             kOperatorName + L" again");
    return host::InvalidArgument();
  }

  // The count is asked again for every item: a command run may change the
  // selection. Each object gets one operator that reads and writes its own
  // active primitive; a failed run does not stop the others.
  for (int i = 0; i < selection.GetCount(); ++i) {
    AddOperator(app, X3DObject(selection[i]));
  }
  return host::Ok();
}
