// Loading and unloading plug-ins, and running their menus and commands.

#include <algorithm>

#include "HostState.h"
#include "standin/Names.h"

namespace standin {

// Only spaces are removed: "My Command" gives "MyCommand", so its callbacks are MyCommand_Init,
// MyCommand_Execute and so on. RegisterCommand also uses this as the default script name.
std::string CommandObject::CallbackPrefix() const {
  std::string prefix = Utf8(Name());
  prefix.erase(std::remove(prefix.begin(), prefix.end(), ' '), prefix.end());
  return prefix;
}

// Throws HostError if the path is already loaded, the library does not open, XSILoadPlugin is
// absent or it returns a failure; in each case the plug-in does not stay in the list. A failing
// _Init afterwards is only reported, and the plug-in stays loaded.
void HostState::LoadPlugin(const std::string& path) {
  if (FindPlugin(path)) throw HostError("plug-in " + path + " is already loaded");
  auto owned = std::make_unique<Plugin>();
  Plugin& plugin = *owned;
  plugin.path = path;
  std::string why;
  if (!plugin.library.Open(path, why)) throw HostError("cannot load plug-in " + path + ": " + why);
  auto load = reinterpret_cast<LoadCallback>(plugin.library.Symbol("XSILoadPlugin"));
  if (!load) throw HostError("plug-in " + path + " does not export XSILoadPlugin");
  plugin.registrar = std::make_shared<RegistrarObject>(&plugin);
  plugin.registrarRef = standin::RefOf(plugin.registrar);
  // Only the owning pointer moves into the list, not the Plugin itself, so the plugin reference
  // stays good.
  plugins.push_back(std::move(owned));

  XSI::PluginRegistrar registrar(plugin.registrarRef);
  const XSI::CStatus status = load(registrar);
  // From here on the registrar refuses new operators, menus and commands, also when
  // XSIUnloadPlugin is given it later. This comes before the loop below, so the registered list is
  // not extended through the registrar while it is being walked.
  plugin.registrar->open = false;
  if (!status.Succeeded()) {
    // This destroys the Plugin, so plugin must not be used after it; the message is built from the
    // path argument instead.
    plugins.pop_back();
    throw HostError("XSILoadPlugin of " + path + " failed with status " + Hex(status));
  }

  // Commands are set up and menus filled as soon as they are registered, in
  // the order the plug-in registered them.
  for (const XSI::CRef& item : plugin.registered) {
    if (auto* command = As<CommandObject>(item, kCommand)) {
      Callback init = Require(plugin, command->CallbackPrefix() + "_Init");
      if (!init) continue;
      // The context points at the command's own userData, so what _Init stores there is what
      // _Execute, _Term and _Unload find later.
      XSI::CRef context = MakeRef<ContextObject>(item, &command->userData);
      const XSI::CStatus initStatus = init(context);
      if (initStatus.Succeeded()) {
        // Execute refuses a command until this is set, so a command whose _Init is absent or fails
        // cannot be run.
        command->ready = true;
      } else {
        Error("command " + Utf8(command->Name()) + ": " + command->CallbackPrefix() +
              "_Init failed with status " + Hex(initStatus));
      }
    } else if (auto* menu = As<MenuObject>(item, kMenu)) {
      FillMenu(*menu);
    }
  }
}

void HostState::FillMenu(MenuObject& menu) {
  const std::string name = Utf8(menu.Name()) + "_Init";
  Callback init = Require(*menu.plugin, name);
  if (!init) return;
  // Emptied first, so that filling a menu again replaces its items instead of adding them twice.
  menu.items.clear();
  XSI::CRef source;
  // The callback's context needs a ref, but only the bare menu is at hand, so the matching ref is
  // looked up by identity in the registered list.
  for (const auto& candidate : menu.plugin->registered) {
    if (standin::ObjectOf(candidate) == &menu) source = candidate;
  }
  XSI::CRef context = MakeRef<ContextObject>(source, &menu.userData);
  const XSI::CStatus status = init(context);
  if (!status.Succeeded())
    Error("menu " + Utf8(menu.Name()) + ": " + name + " failed with status " + Hex(status));
  menu.filled = true;
}

// Runs the callback the item names, in the plug-in of the item's menu. The context has the item as
// its source but carries the menu's userData, so the items of one menu share what its _Init
// stored. The callback's status is returned unchanged.
XSI::CStatus HostState::RunMenuItem(MenuItemObject& item) {
  const std::string name = Utf8(item.callback);
  Callback callback = Require(*item.menu->plugin, name);
  if (!callback) return XSI::CStatus::Fail;
  XSI::CRef source;
  for (const auto& candidate : item.menu->items) {
    if (candidate.get() == &item) source = standin::RefOf(candidate);
  }
  XSI::CRef context = MakeRef<ContextObject>(source, &item.menu->userData);
  return callback(context);
}

// Looks the command up, checks that it is ready and not given too many arguments, fills in
// defaults and then calls its _Execute. The return value is cleared first, so a refused call never
// leaves an earlier result in it.
XSI::CStatus HostState::Execute(const XSI::CString& name, const XSI::CValueArray& args,
                                XSI::CValue& returnValue) {
  returnValue = XSI::CValue();
  std::shared_ptr<CommandObject> command = FindCommand(name);
  if (!command) {
    // The host's own command is added by hand, since the loop gathers only commands that plug-ins
    // registered.
    std::vector<std::string> names = {Utf8(addCustomOp->Name())};
    for (const auto& plugin : plugins) {
      for (const auto& known : plugin->commands) names.push_back(Utf8(known->scriptName));
    }
    Error("there is no command " + Utf8(name) + DidYouMean(Utf8(name), names));
    return XSI::CStatus::InvalidArgument;
  }
  // Handled by the host itself, so it has to branch off before the ready check and the search for
  // an _Execute callback.
  if (command == addCustomOp) return AddCustomOp(args, returnValue);
  const std::string commandName = Utf8(command->Name());
  if (!command->ready) {
    Error("command " + commandName + " is not set up: its _Init did not succeed");
    return XSI::CStatus::Fail;
  }
  const int declared = static_cast<int>(command->arguments.size());
  if (args.GetCount() > declared) {
    Error("command " + commandName + " takes " + std::to_string(declared) + " arguments, " +
          std::to_string(args.GetCount()) + " given");
    return XSI::CStatus::InvalidArgument;
  }
  Callback execute = Require(*command->plugin, command->CallbackPrefix() + "_Execute");
  if (!execute) return XSI::CStatus::Fail;

  // Arguments not given, or given empty, take their declared defaults.
  XSI::CValueArray values(declared);
  // With three arguments declared and two given, the second of them empty, the callback gets the
  // first as given and the defaults for the second and third.
  for (int i = 0; i < declared; ++i) {
    const bool given = i < args.GetCount() && !args[i].IsEmpty();
    values[i] = given ? args[i] : command->arguments[static_cast<size_t>(i)].defaultValue;
  }
  // Held here by a shared pointer so that the attributes can still be read after the callback has
  // returned.
  auto context = std::make_shared<ContextObject>(standin::RefOf(command), &command->userData);
  context->attributes.emplace_back(XSI::CString(L"Arguments"), XSI::CValue(values));
  XSI::CRef contextRef = standin::RefOf(context);
  const XSI::CStatus status = execute(contextRef);
  // ReturnValue is passed on only if the command enabled it, and whatever status the callback
  // returned.
  if (command->returnValueEnabled) {
    if (XSI::CValue* value = context->FindAttribute(XSI::CString(L"ReturnValue"))) {
      returnValue = *value;
    }
  }
  return status;
}

// The order matters: operators are terminated, then the commands' callbacks run, then
// XSIUnloadPlugin, and only then are items detached and the Plugin erased. The callbacks live in
// the plug-in's library, which the Plugin holds, so none may run after the erase.
void HostState::UnloadPlugin(Plugin& plugin) {
  TerminateAll(&plugin);
  for (const auto& command : plugin.commands) {
    for (const char* role : {"_Term", "_Unload"}) {
      // Both callbacks are optional and both run if present. Their status is ignored, so a failing
      // one does not stop the unloading.
      if (Callback callback = plugin.Find(command->CallbackPrefix() + role)) {
        XSI::CRef context = MakeRef<ContextObject>(standin::RefOf(command), &command->userData);
        callback(context);
      }
    }
  }
  if (auto unload = reinterpret_cast<UnloadCallback>(plugin.library.Symbol("XSIUnloadPlugin"))) {
    const XSI::PluginRegistrar registrar(plugin.registrarRef);
    unload(registrar);
  }
  // Handles that plug-ins or tests still hold to the plug-in's items stay
  // safe to use but lead nowhere.
  for (const auto& type : plugin.operators) {
    type->plugin = nullptr;
    type->update = nullptr;
  }
  for (const auto& menu : plugin.menus) menu->items.clear();
  for (const auto& command : plugin.commands) command->ready = false;
  const auto it =
      std::find_if(plugins.begin(), plugins.end(),
                   [&](const std::unique_ptr<Plugin>& p) { return p.get() == &plugin; });
  // Destroys the Plugin, so the plugin argument dangles from here on.
  if (it != plugins.end()) plugins.erase(it);
  Changed();
}

}  // namespace standin
