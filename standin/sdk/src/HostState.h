#pragma once

// Everything the one host holds: scene, plug-ins and their items, the
// selection, the time, the log. The XSI views and the Host API both work on
// this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DynamicLibrary.h"
#include "Objects.h"
#include "standin/Host.h"

namespace standin {

using LoadCallback = XSI::CStatus (*)(XSI::PluginRegistrar&);
using UnloadCallback = XSI::CStatus (*)(const XSI::PluginRegistrar&);

class RegistrarObject : public NamedObject {
 public:
  explicit RegistrarObject(Plugin* pluginIn)
      : NamedObject(kPluginRegistrar, XSI::CString()), plugin(pluginIn) {}
  Plugin* plugin;
  XSI::CString author, email, url;
  int major = 0;
  int minor = 0;
  bool open = true;  // registrations are taken during XSILoadPlugin only
};

class Plugin {
 public:
  std::string path;
  DynamicLibrary library;
  std::shared_ptr<RegistrarObject> registrar;
  XSI::CRef registrarRef;
  std::vector<std::shared_ptr<OperatorType>> operators;
  std::vector<std::shared_ptr<MenuObject>> menus;
  std::vector<std::shared_ptr<CommandObject>> commands;
  std::vector<XSI::CRef> registered;  // every item, in registration order

  Callback Find(const std::string& name) const {
    return reinterpret_cast<Callback>(library.Symbol(name.c_str()));
  }
};

class HostState {
 public:
  // Frames per second of a new scene.
  static constexpr double kDefaultFrameRate = 25.0;

  HostState();

  // --- log
  void Log(int severity, const std::string& message, bool fromHost = false);
  // A host error: logged, and kept for TakeErrors.
  void Error(const std::string& message);
  // Resolves a callback the host cannot do without; an error naming it when
  // the library does not export it.
  Callback Require(const Plugin& plugin, const std::string& name);

  // --- scene
  std::shared_ptr<SceneObject> FindObject(const std::wstring& name, bool recursive = true) const;
  // The same for a name in UTF-8.
  std::shared_ptr<SceneObject> FindObjectUtf8(const std::string& name) const;
  // "there is no object NAME", with the nearest name there is.
  std::string NoObject(const std::string& name) const;
  std::shared_ptr<SceneObject> AddObject(const std::string& name, BaseShape shape);
  void Changed() { ++revision; }
  double ResolveTime(double frame) const;  // DBL_MAX: the time being evaluated, else now

  // --- plug-ins and their items
  Plugin* FindPlugin(const std::string& path) const;
  std::shared_ptr<OperatorType> FindOperatorType(const XSI::CString& name) const;
  std::shared_ptr<CommandObject> FindCommand(const XSI::CString& name) const;
  void FillMenu(MenuObject& menu);
  XSI::CStatus RunMenuItem(MenuItemObject& item);
  XSI::CStatus Execute(const XSI::CString& name, const XSI::CValueArray& args,
                       XSI::CValue& returnValue);
  void LoadPlugin(const std::string& path);
  void UnloadPlugin(Plugin& plugin);

  // --- operators
  bool EnsureDefined(OperatorType& type);
  XSI::CStatus AddCustomOp(const XSI::CValueArray& args, XSI::CValue& returnValue);
  void Terminate(const std::shared_ptr<OperatorInstance>& instance);
  void TerminateAll(const Plugin* onlyOf);  // null: every instance
  LayoutNode BuildLayout(OperatorType& type);

  // --- evaluation
  // The points after the first `upTo` operators of the primitive's stack at
  // `time`. Null when the evaluation failed (logged).
  SharedPositions Evaluate(PrimitiveData& primitive, double time, size_t upTo);
  // The full stack, reusing the last evaluation when nothing changed since.
  SharedPositions EvaluateCached(PrimitiveData& primitive, double time);
  void Invalidate(PrimitiveData& primitive) { primitive.cache.stages.clear(); }
  const Mesh& FacesAt(const PrimitiveData& primitive, double time) const;

  // Positions handed to and taken from plug-ins as copies of their own,
  // not shared: a host without copy-on-write arrays.
  bool copyPositions = false;
  std::shared_ptr<SceneObject> root;
  XSI::CRef rootRef;
  std::vector<std::shared_ptr<SceneObject>> selection;
  XSI::CRef selectionRef;
  XSI::CRef factoryRef;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::shared_ptr<CommandObject> addCustomOp;
  XSI::CRef addCustomOpRef;
  double currentTime = 1.0;
  double frameRate = kDefaultFrameRate;
  std::uint64_t revision = 1;
  std::vector<double> evaluating;  // times of the evaluations under way, innermost last
  // Copies of operator stacks, emptied, for the evaluations to come.
  std::vector<std::vector<std::shared_ptr<OperatorInstance>>> stackBuffers;

  std::vector<LogEntry> log;
  std::function<void(const LogEntry&)> listener;
  std::vector<std::string> pendingErrors;

  // Every evaluation of the scene a plug-in asked for, in order.
  std::vector<EvaluationEntry> evaluations;
  // What folder dialogs answer; empty: they are cancelled.
  std::string folderChoice;

 private:
  // The scene's top objects by name, the first of each name as a search of
  // the tree finds it: the stand-in's own cost of an evaluation by name
  // stays the same however many objects the scene holds. Rebuilt when
  // objects were added or renamed since.
  const std::unordered_map<std::wstring, std::weak_ptr<SceneObject>>& TopObjectsByName() const;
  mutable std::unordered_map<std::wstring, std::weak_ptr<SceneObject>> topByName_;
  mutable std::size_t indexedObjects_ = 0;
  mutable std::uint64_t indexedRenames_ = 0;
  mutable bool indexed_ = false;
  mutable std::wstring wideName_;  // FindObjectUtf8's

  SharedPositions BasePoints(const PrimitiveData& primitive, double time) const;
  SharedPositions RunOperator(const std::shared_ptr<OperatorInstance>& instance, size_t index,
                              double time, const SharedPositions& input);
};

// The host that the XSI views reach; null when none exists.
HostState* CurrentState();

// Converts `value` to the kind of a parameter of data type `dataType`.
// False when it does not convert (text that is no number, for example).
bool ConvertToKind(const XSI::CValue& value, int dataType, XSI::CValue& out);

std::string Utf8(const XSI::CString& text);
// A status code as the log shows it: 0x and eight hex digits.
std::string Hex(const XSI::CStatus& status);

}  // namespace standin
