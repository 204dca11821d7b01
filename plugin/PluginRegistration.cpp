#include "OperatorNames.h"
#include "PluginExports.h"

using namespace XSI;

// The anchor number of the host menu that carries the apply entry.
static const int kApplyMenuAnchor = 216;

XSI::CStatus XSILoadPlugin(XSI::PluginRegistrar& in_reg) {
  // The host keeps what it accepts; a refused registration changes nothing
  // else here, so no status is looked at.
  in_reg.PutAuthor(L"ZE_VazarErore team");
  in_reg.PutName(L"ZE_VazarErore Plugin");
  in_reg.PutEmail(L"ze-vazarerore@example.org");
  in_reg.PutURL(L"https://example.org/ze-vazarerore");
  in_reg.PutVersion(2, 0);
  in_reg.RegisterOperator(kOperatorName);
  in_reg.RegisterMenu(kApplyMenuAnchor, L"ApplyZE_VazarErore_Menu", false, false);
  in_reg.RegisterCommand(L"Record Point Cache", L"ZR_PC_Record");
  return host::Ok();
}

XSI::CStatus XSIUnloadPlugin(const XSI::PluginRegistrar&) {
  return host::Ok();
}
