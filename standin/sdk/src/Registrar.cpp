// PluginRegistrar (xsi/Registrar.h): what a plug-in tells the host when it loads.

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::CurrentState;
using standin::HostState;

PluginRegistrar::PluginRegistrar(const CRef& ref) {
  Bind(ref, standin::kPluginRegistrar);
}

namespace {

// Gives the registrar only while it is open, that is, until XSILoadPlugin has returned. The
// Register methods go through here; the Put and Get methods below do not, so author, version and
// the like can be read and changed after loading.
standin::RegistrarObject* OpenRegistrar(const CRef& ref) {
  auto* self = As<standin::RegistrarObject>(ref, standin::kPluginRegistrar);
  return self && self->open ? self : nullptr;
}

}  // namespace

CStatus PluginRegistrar::PutAuthor(const CString& author) {
  auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->author = author;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutEmail(const CString& email) {
  auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->email = email;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutURL(const CString& url) {
  auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->url = url;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutVersion(int major, int minor) {
  auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->major = major;
  self->minor = minor;
  return CStatus::OK;
}

CString PluginRegistrar::GetAuthor() const {
  const auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  return self ? self->author : CString();
}

CString PluginRegistrar::GetEmail() const {
  const auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  return self ? self->email : CString();
}

CString PluginRegistrar::GetURL() const {
  const auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  return self ? self->url : CString();
}

// Both outputs are written in every case, as 0 when the ref is no registrar.
void PluginRegistrar::GetVersion(int& major, int& minor) const {
  const auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  major = self ? self->major : 0;
  minor = self ? self->minor : 0;
}

CString PluginRegistrar::GetFilename() const {
  const auto* self = As<standin::RegistrarObject>(ref_, standin::kPluginRegistrar);
  return self && self->plugin ? FromUtf8(self->plugin->path) : CString();
}

// An empty ref means the registration was refused: the registrar is closed, there is no host, the
// name is empty or it is already taken. Only a taken name is also reported as an error.
CRef PluginRegistrar::RegisterOperator(const CString& name) {
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  HostState* state = CurrentState();
  if (!self || !state || name.IsEmpty()) return CRef();
  if (state->FindOperatorType(name)) {
    state->Error("an operator named " + ToUtf8(name) + " is already registered");
    return CRef();
  }
  auto type = std::make_shared<standin::OperatorType>(name, self->plugin);
  self->plugin->operators.push_back(type);
  // Each item goes into two lists: one for its kind, which unloading walks, and this one, which
  // keeps the order of registration across kinds for LoadPlugin.
  self->plugin->registered.push_back(standin::RefOf(type));
  return standin::RefOf(type);
}

// The displayName flag has no effect. Names are not checked for duplicates, so two menus of one
// plug-in may share a name, and then also the same _Init callback; FillMenu still tells them apart
// by identity.
CRef PluginRegistrar::RegisterMenu(int anchor, const CString& name, bool displayName,
                                   bool dynamic) {
  (void)displayName;
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  if (!self || name.IsEmpty()) return CRef();
  auto menu = std::make_shared<standin::MenuObject>(name, anchor, dynamic, self->plugin);
  self->plugin->menus.push_back(menu);
  // LoadPlugin fills the menus it finds in this list, so the menu's _Init runs only after
  // XSILoadPlugin has returned, not during this call.
  self->plugin->registered.push_back(standin::RefOf(menu));
  return standin::RefOf(menu);
}

// The command is built before the duplicate check because the default script name comes from its
// CallbackPrefix. If the check fails, the object is simply dropped, since no list holds it yet.
CRef PluginRegistrar::RegisterCommand(const CString& name, const CString& scriptName) {
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  HostState* state = CurrentState();
  if (!self || !state || name.IsEmpty()) return CRef();
  auto command = std::make_shared<standin::CommandObject>(name, scriptName, self->plugin);
  // Without a script name, "My Command" can be called as "MyCommand".
  if (command->scriptName.IsEmpty()) command->scriptName = FromUtf8(command->CallbackPrefix());
  // Both names are looked up, so a new command can clash through either its script name or its
  // display name.
  if (state->FindCommand(command->scriptName) || state->FindCommand(name)) {
    state->Error("a command named " + ToUtf8(name) + " is already registered");
    return CRef();
  }
  self->plugin->commands.push_back(command);
  self->plugin->registered.push_back(standin::RefOf(command));
  return standin::RefOf(command);
}

}  // namespace XSI
