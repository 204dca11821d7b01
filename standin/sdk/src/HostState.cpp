/*
 * Sets up the state of the one host and finds scene objects, plug-ins, operator types and commands
 * by name. A search for an object tries an index of the root's children first and walks the tree
 * where that does not settle it; AddObject uses the same search to refuse a name in use. The index
 * is compared at each lookup with the number of top objects and the count of renames, so callers
 * do not refresh it.
 */
#include "HostState.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "standin/Names.h"

namespace standin {

std::string Utf8(const XSI::CString& text) {
  return XSI::ToUtf8(text);
}

std::string Hex(const XSI::CStatus& status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status.GetCode());
  return text;
}

std::string SeverityName(int severity) {
  switch (severity) {
    case XSI::siFatalMsg:
      return "fatal";
    case XSI::siErrorMsg:
      return "error";
    case XSI::siWarningMsg:
      return "warning";
    case XSI::siInfoMsg:
      return "info";
    case XSI::siVerboseMsg:
      return "verbose";
    default:
      return "severity " + std::to_string(severity);
  }
}

HostState::HostState() {
  root = std::make_shared<SceneObject>(XSI::CString(L"Scene_Root"), true);
  rootRef = standin::RefOf(root);
  selectionRef = MakeRef<SelectionObject>();
  factoryRef = MakeRef<FactoryObject>();
  addCustomOp = std::make_shared<CommandObject>(XSI::CString(L"AddCustomOp"),
                                                XSI::CString(L"AddCustomOp"), nullptr);
  addCustomOp->arguments = {{L"Type", XSI::CValue()},
                            {L"OutputObjs", XSI::CValue()},
                            {L"InputObjs", XSI::CValue()},
                            {L"Name", XSI::CValue()},
                            {L"ConstructionMode", XSI::CValue()}};
  addCustomOp->returnValueEnabled = true;
  // The host's own command has no plug-in and so no _Init to wait for; it is ready from the start.
  addCustomOp->ready = true;
  addCustomOpRef = standin::RefOf(addCustomOp);
}

void HostState::Log(int severity, const std::string& message, bool fromHost) {
  log.push_back(LogEntry{severity, message, fromHost});
  if (listener) listener(log.back());
}

void HostState::Error(const std::string& message) {
  pendingErrors.push_back(message);
  Log(XSI::siErrorMsg, message, true);
}

// Reports the missing callback but still returns null, so the caller has to test the result before
// calling it.
Callback HostState::Require(const Plugin& plugin, const std::string& name) {
  Callback callback = plugin.Find(name);
  if (!callback) Error("plug-in " + plugin.path + " does not export the callback " + name);
  return callback;
}

namespace {

// Looks at the direct children before going deeper, so a top object wins over a nested one of the
// same name. Deeper down, the first child's whole subtree comes before the second child's, even if
// the second holds a nearer match.
std::shared_ptr<SceneObject> FindBelow(const SceneObject& parent, const std::wstring& name,
                                       bool recursive) {
  for (const auto& child : parent.children) {
    if (child->Name().GetStdWString() == name) return child;
  }
  if (!recursive) return nullptr;
  for (const auto& child : parent.children) {
    if (auto found = FindBelow(*child, name, true)) return found;
  }
  return nullptr;
}

}  // namespace

const std::unordered_map<std::wstring, std::weak_ptr<SceneObject>>& HostState::TopObjectsByName()
    const {
  const std::size_t objects = root->children.size();
  if (indexed_ && indexedObjects_ == objects && indexedRenames_ == SceneObject::renames) {
    return topByName_;
  }
  topByName_.clear();
  // emplace keeps an entry already there, so of two equal names the first child stays, as in
  // FindBelow.
  for (const auto& child : root->children) topByName_.emplace(child->Name().GetStdWString(), child);
  indexedObjects_ = objects;
  indexedRenames_ = SceneObject::renames;
  indexed_ = true;
  return topByName_;
}

std::shared_ptr<SceneObject> HostState::FindObject(const std::wstring& name, bool recursive) const {
  const auto& top = TopObjectsByName();
  const auto found = top.find(name);
  if (found != top.end()) {
    std::shared_ptr<SceneObject> object = found->second.lock();
    // An object taken from the scene since: the search below says.
    if (object && object->NameText().GetStdWString() == name) return object;
  } else if (!recursive) {
    // The index covers the root's children, so a miss settles a search that is not recursive; a
    // recursive one still has to look at nested objects.
    return nullptr;
  }
  return FindBelow(*root, name, recursive);
}

std::shared_ptr<SceneObject> HostState::FindObjectUtf8(const std::string& name) const {
  // Plain ASCII, as names mostly are, widens byte by byte into a buffer kept
  // for it: a lookup at every evaluation allocates nothing.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Outside ASCII a character takes several bytes in UTF-8, so widening byte by byte would give a
  // different name.
  if (!ascii) return FindObject(XSI::FromUtf8(name).GetStdWString());
  wideName_.resize(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) wideName_[i] = static_cast<wchar_t>(name[i]);
  return FindObject(wideName_);
}

namespace {

void CollectNames(const SceneObject& parent, std::vector<std::string>& names) {
  for (const auto& child : parent.children) {
    names.push_back(Utf8(child->Name()));
    CollectNames(*child, names);
  }
}

}  // namespace

std::string HostState::NoObject(const std::string& name) const {
  std::vector<std::string> names;
  CollectNames(*root, names);
  return "there is no object " + name + DidYouMean(name, names);
}

std::shared_ptr<SceneObject> HostState::AddObject(const std::string& name, BaseShape shape) {
  const XSI::CString wide = XSI::FromUtf8(name);
  if (name.empty()) throw HostError("an object needs a name");
  if (name.find('/') != std::string::npos) {
    throw HostError("object name " + name + " holds a '/', which names an operator");
  }
  // The search covers nested objects too, so a name is refused wherever in the tree it is used.
  // Nothing has been added to the scene yet.
  if (FindObject(wide.GetStdWString())) throw HostError("an object named " + name + " exists");
  auto object = std::make_shared<SceneObject>(wide, false);
  object->parent = root;
  auto primitive = std::make_shared<PrimitiveData>();
  primitive->owner = object;
  primitive->shape = std::move(shape);
  if (primitive->shape.frames.empty()) primitive->shape.frames.emplace_back();
  // framePoints[i] holds the points of frames[i]; the two lists must keep the same length and
  // order.
  for (const Mesh& frame : primitive->shape.frames) {
    primitive->framePoints.push_back(std::make_shared<Positions>(frame.points));
  }
  object->primitive = primitive;
  object->primitiveRef = MakeRef<PrimitiveObject>(primitive, PrimitiveObject::Port::Whole);
  object->kinematicsRef = MakeRef<KinematicsObject>(object);
  // Added once its primitive and handles are in place; the larger count of children makes the next
  // lookup rebuild the index.
  root->children.push_back(object);
  Changed();
  return object;
}

double HostState::ResolveTime(double frame) const {
  // DBL_MAX stands for no time given. With a current time of 1 and evaluations under way at 10
  // and, inside it, 12, the result is 12; with none under way it is 1.
  if (frame != DBL_MAX) return frame;
  return evaluating.empty() ? currentTime : evaluating.back();
}

Plugin* HostState::FindPlugin(const std::string& path) const {
  for (const auto& plugin : plugins) {
    if (plugin->path == path) return plugin.get();
  }
  return nullptr;
}

std::shared_ptr<OperatorType> HostState::FindOperatorType(const XSI::CString& name) const {
  for (const auto& plugin : plugins) {
    for (const auto& type : plugin->operators) {
      if (type->Name() == name) return type;
    }
  }
  return nullptr;
}

std::shared_ptr<CommandObject> HostState::FindCommand(const XSI::CString& name) const {
  // Tested before the plug-ins, so a plug-in's command of the same name cannot take its place.
  if (name == addCustomOp->Name()) return addCustomOp;
  // Script names first: they are what scripts and plug-ins usually pass.
  for (const auto& plugin : plugins) {
    for (const auto& command : plugin->commands) {
      if (command->scriptName == name) return command;
    }
  }
  // A second full pass, so that a script name in the last plug-in wins over an equal command name
  // in the first.
  for (const auto& plugin : plugins) {
    for (const auto& command : plugin->commands) {
      if (command->Name() == name) return command;
    }
  }
  return nullptr;
}

}  // namespace standin
