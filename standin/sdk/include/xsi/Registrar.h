#pragma once

#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/Export.h"
#include "xsi/Scene.h"

namespace XSI {

// What XSILoadPlugin is given to introduce the plug-in and register its
// items. The host calls an item's callbacks by name: "NAME_Role" for an
// operator, "MENU_Init" for a menu, the command name without its spaces
// followed by "_Role" for a command.
class XSI_SDK_API PluginRegistrar : public SIObject {
 public:
  PluginRegistrar() = default;
  explicit PluginRegistrar(const CRef& ref);

  CStatus PutAuthor(const CString& author);
  CStatus PutEmail(const CString& email);
  CStatus PutURL(const CString& url);
  CStatus PutVersion(int major, int minor);
  CString GetAuthor() const;
  CString GetEmail() const;
  CString GetURL() const;
  void GetVersion(int& major, int& minor) const;
  // The plug-in library's path.
  CString GetFilename() const;

  CRef RegisterOperator(const CString& name);
  CRef RegisterMenu(int anchor, const CString& name, bool displayName = false,
                    bool dynamic = false);
  CRef RegisterCommand(const CString& name, const CString& scriptName);
};

}  // namespace XSI
