#include "CommandNames.h"
#include "OperatorNames.h"
#include "PluginExports.h"

using namespace XSI;

XSI::CStatus XSILoadPlugin(XSI::PluginRegistrar& in_reg) {
  // The host keeps what it accepts; a refused registration changes nothing
  // else here, so no status is looked at.
  in_reg.PutAuthor(L"ZE_VazarErore team");
  in_reg.PutName(L"ZE_VazarErore Plugin");
  in_reg.PutEmail(L"ze-vazarerore@example.org");
  in_reg.PutURL(L"https://example.org/ze-vazarerore");
  in_reg.PutVersion(2, 0);
  in_reg.RegisterOperator(kOperatorName);
  in_reg.RegisterMenu(kApplyMenuAnchor, kApplyMenu, false, false);
  in_reg.RegisterCommand(kRecordCommand.name, kRecordCommand.scriptName);
  // The commands and the menu that work on many objects at once, after
  // the first three, which stay as they were.
  in_reg.RegisterMenu(kApplyMenuAnchor, kApplyFolderMenu, false, false);
  in_reg.RegisterCommand(kRecordManyCommand.name, kRecordManyCommand.scriptName);
  in_reg.RegisterCommand(kApplyFromFolderCommand.name, kApplyFromFolderCommand.scriptName);
  return host::Ok();
}

XSI::CStatus XSIUnloadPlugin(const XSI::PluginRegistrar&) {
  return host::Ok();
}
