#pragma once

#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CValue.h"
#include "xsi/Export.h"
#include "xsi/Parameter.h"
#include "xsi/Scene.h"

namespace XSI {

enum siSeverityType {
  siFatalMsg = 1,
  siErrorMsg = 2,
  siWarningMsg = 4,
  siInfoMsg = 32,
  siVerboseMsg = 64,
};

// A handle to the one running host.
class XSI_SDK_API Application {
 public:
  Application() = default;

  bool IsValid() const;
  Selection GetSelection() const;
  // Runs a command by its name or its script name. Missing arguments take
  // their declared defaults; `returnValue` receives the command's return
  // value when it has one, else stays empty.
  CStatus ExecuteCommand(const CString& name, const CValueArray& args, CValue& returnValue);
  Model GetActiveSceneRoot() const;
  Factory GetFactory() const;
  // The scene's frame rate: how many frames of the timeline one second
  // holds. The stand-in's scene starts at 25 (standin::Host::SetFrameRate
  // changes it); 0 when no host runs.
  double GetFrameRate() const;
  CStatus LogMessage(const CString& message, int severity = siInfoMsg);
  // Asks the user for a folder, with `title` as the question: OK with the
  // folder chosen in `folder`, Abort when the user cancels. The stand-in
  // answers with the folder its host was given (standin::Host::
  // SetFolderChoice, a script's folder line), and cancels without one.
  CStatus PickFolder(const CString& title, CString& folder) const;
};

}  // namespace XSI
