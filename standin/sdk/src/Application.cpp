// Application (xsi/Application.h): the host as a plug-in reaches it.

#include "HostState.h"

namespace XSI {

using standin::CurrentState;
using standin::HostState;

// Gives a plug-in its way into the running host. Nothing is cached here: each method asks
// CurrentState for the HostState and forwards to it. While there is no current state, IsValid is
// false, the getters return default-made views or a zero rate, and the calls that return a status
// report a failure.
bool Application::IsValid() const {
  return CurrentState() != nullptr;
}

Selection Application::GetSelection() const {
  HostState* state = CurrentState();
  return state ? Selection(state->selectionRef) : Selection();
}

CStatus Application::ExecuteCommand(const CString& name, const CValueArray& args,
                                    CValue& returnValue) {
  HostState* state = CurrentState();
  // This early return leaves returnValue as the caller passed it.
  if (!state) return CStatus::Unexpected;
  return state->Execute(name, args, returnValue);
}

Model Application::GetActiveSceneRoot() const {
  HostState* state = CurrentState();
  return state ? Model(state->rootRef) : Model();
}

Factory Application::GetFactory() const {
  HostState* state = CurrentState();
  return state ? Factory(state->factoryRef) : Factory();
}

double Application::GetFrameRate() const {
  HostState* state = CurrentState();
  return state ? state->frameRate : 0.0;
}

CStatus Application::PickFolder(const CString&, CString& folder) const {
  // Emptied before the checks, so after an Abort the caller doesn't find an old path in it.
  folder = CString();
  HostState* state = CurrentState();
  if (!state || state->folderChoice.empty()) return CStatus::Abort;
  folder = FromUtf8(state->folderChoice);
  return CStatus::OK;
}

CStatus Application::LogMessage(const CString& message, int severity) {
  HostState* state = CurrentState();
  if (!state) return CStatus::Unexpected;
  state->Log(severity, ToUtf8(message));
  return CStatus::OK;
}

}  // namespace XSI
