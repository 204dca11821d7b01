#pragma once

// The host objects behind the XSI handles. Each object says which views it
// offers; the views' member functions reach the data here.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "standin/Host.h"
#include "xsi/sdk.h"

namespace standin {
class Object;
}

namespace XSI {

// Builds handles and opens them; the one place that sees inside a CRef.
class CRefAccess {
 public:
  static CRef Make(std::shared_ptr<standin::Object> object) {
    CRef ref;
    ref.object_ = std::move(object);
    return ref;
  }
  static standin::Object* Get(const CRef& ref) {
    return static_cast<standin::Object*>(ref.object_.get());
  }
  static std::shared_ptr<standin::Object> Shared(const CRef& ref) {
    return std::static_pointer_cast<standin::Object>(ref.object_);
  }
};

}  // namespace XSI

namespace standin {

// What a host object can be viewed as; one object may offer several views
// (a model is also a 3-D object, an operator context also a context).
enum ViewKind : unsigned {
  kSIObject = 1u << 0,
  kProjectItem = 1u << 1,
  kX3DObject = 1u << 2,
  kModel = 1u << 3,
  kPrimitive = 1u << 4,
  kGeometry = 1u << 5,
  kPointRefArray = 1u << 6,
  kKinematics = 1u << 7,
  kKinematicState = 1u << 8,
  kSelection = 1u << 9,
  kFactory = 1u << 10,
  kParameter = 1u << 11,
  kParamDef = 1u << 12,
  kContext = 1u << 13,
  kOperatorContext = 1u << 14,
  kCustomOperator = 1u << 15,
  kPPGLayout = 1u << 16,
  kPPGItem = 1u << 17,
  kCommand = 1u << 18,
  kArgumentArray = 1u << 19,
  kArgument = 1u << 20,
  kMenu = 1u << 21,
  kMenuItem = 1u << 22,
  kPluginRegistrar = 1u << 23,
};

// A plug-in callback that takes a context, as every item's does.
using Callback = XSI::CStatus (*)(XSI::CRef&);
using Positions = XSI::MATH::CVector3Array;
using SharedPositions = std::shared_ptr<const Positions>;

// A copy that shares nothing with `positions`, made as a host that copies
// its arrays makes it: the block copied once (a write access makes a shared
// block the array's own), neither zeroed first nor copied value by value.
inline Positions DeepCopy(const Positions& positions) {
  Positions copy = positions;
  static_cast<void>(copy.GetArray());
  return copy;
}

class Object {
 public:
  explicit Object(unsigned kinds) : kinds_(kinds) {}
  virtual ~Object() = default;
  bool Offers(unsigned kind) const { return (kinds_ & kind) != 0; }

  virtual XSI::CString Name() const { return XSI::CString(); }
  virtual XSI::CStatus PutName(const XSI::CString&) { return XSI::CStatus::AccessDenied; }

 private:
  unsigned kinds_;
};

// The handle of an object, and the object behind a handle (null for none).
inline XSI::CRef RefOf(std::shared_ptr<Object> object) {
  return XSI::CRefAccess::Make(std::move(object));
}
inline Object* ObjectOf(const XSI::CRef& ref) {
  return XSI::CRefAccess::Get(ref);
}
inline std::shared_ptr<Object> SharedObjectOf(const XSI::CRef& ref) {
  return XSI::CRefAccess::Shared(ref);
}

template <typename T>
T* As(const XSI::CRef& ref, unsigned kind) {
  Object* object = ObjectOf(ref);
  if (!object || !object->Offers(kind)) return nullptr;
  // Most views are asked of an object of exactly their class: an evaluation
  // asks some twenty, and a search of the class tree costs more than a
  // comparison.
  if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
  return dynamic_cast<T*>(object);
}

template <typename T, typename... Args>
XSI::CRef MakeRef(Args&&... args) {
  return RefOf(std::make_shared<T>(std::forward<Args>(args)...));
}

// Something with a name that scripts may rename.
class NamedObject : public Object {
 public:
  NamedObject(unsigned kinds, XSI::CString name)
      : Object(kinds | kSIObject), name_(std::move(name)) {}
  XSI::CString Name() const override { return name_; }
  // The name without a copy, for the host's lookups.
  const XSI::CString& NameText() const { return name_; }
  XSI::CStatus PutName(const XSI::CString& name) override {
    name_ = name;
    return XSI::CStatus::OK;
  }

 protected:
  XSI::CString name_;
};

class Plugin;
class OperatorInstance;
class SceneObject;

// ---------------------------------------------------------------- geometry

struct BaseShape {
  std::vector<Mesh> frames;  // one for a static mesh
  int firstFrame = 0;
  std::vector<Deformation> deformations;
};

// Results of one evaluation of a primitive: stages[0] the base points,
// stages[k + 1] the points after operator k.
struct Evaluation {
  double time = 0.0;
  std::uint64_t revision = 0;
  std::vector<SharedPositions> stages;
};

struct PrimitiveData {
  std::weak_ptr<SceneObject> owner;
  BaseShape shape;
  std::vector<SharedPositions> framePoints;  // the points of shape.frames, shared with evaluations
  std::vector<std::shared_ptr<OperatorInstance>> stack;
  Evaluation cache;  // the last full evaluation; empty stages when none
};

// Where an operator's Update writes its result.
struct OutputSlot {
  int expectedCount = 0;
  bool open = true;
  std::shared_ptr<Positions> result;
  // The holder of the last result, for the next one once nobody else holds
  // it; empty until then, so that it shares no positions with anyone.
  std::shared_ptr<Positions> spare;
};

class GeometryObject;

class PrimitiveObject : public NamedObject {
 public:
  enum class Port { Whole, Input, Output };

  PrimitiveObject(std::shared_ptr<PrimitiveData> dataIn, Port portIn)
      : NamedObject(kProjectItem | kPrimitive, XSI::CString(L"polymsh")),
        data(std::move(dataIn)),
        port(portIn) {}

  std::shared_ptr<PrimitiveData> data;
  Port port;
  // Input and Output ports, during one Update: the stage below the
  // operator, the time being evaluated and the slot it writes.
  int stage = 0;
  double time = 0.0;
  SharedPositions input;
  std::shared_ptr<OutputSlot> slot;
  // Input and Output ports: the geometry last asked of the port, handed out
  // again while nobody else holds it.
  std::shared_ptr<GeometryObject> geometry;
};

class GeometryObject : public Object {
 public:
  GeometryObject(SharedPositions pointsIn, std::shared_ptr<OutputSlot> slotIn)
      : Object(kGeometry | kPointRefArray), points(std::move(pointsIn)), slot(std::move(slotIn)) {}

  SharedPositions points;
  std::shared_ptr<OutputSlot> slot;  // null: read only
};

// ---------------------------------------------------------------- scene

class KinematicsObject : public Object {
 public:
  explicit KinematicsObject(std::weak_ptr<SceneObject> ownerIn)
      : Object(kKinematics | kKinematicState), owner(std::move(ownerIn)) {}
  std::weak_ptr<SceneObject> owner;
};

class SceneObject : public NamedObject {
 public:
  SceneObject(XSI::CString name, bool isModel)
      : NamedObject(kProjectItem | kX3DObject | (isModel ? kModel : 0u), std::move(name)),
        type(isModel ? L"#model" : L"polymsh") {}
  XSI::CStatus PutName(const XSI::CString& name) override {
    ++renames;
    return NamedObject::PutName(name);
  }

  // Renames of scene objects so far: the host's index of names is rebuilt
  // after one.
  static inline std::uint64_t renames = 0;

  XSI::CString type;
  std::weak_ptr<SceneObject> parent;
  std::vector<std::shared_ptr<SceneObject>> children;
  std::vector<TransformKey> keys;  // sorted by frame
  std::shared_ptr<PrimitiveData> primitive;
  XSI::CRef primitiveRef;   // the Whole port, one per object so handles compare equal
  XSI::CRef kinematicsRef;  // likewise
};

class SelectionObject : public Object {
 public:
  SelectionObject() : Object(kSelection) {}
};

// ---------------------------------------------------------------- parameters

struct ParamDef {
  XSI::CString name;
  int dataType = 0;
  int flags = 0;
  XSI::CString displayName;
  XSI::CString description;
  XSI::CValue defaultValue, minimum, maximum, suggestedMinimum, suggestedMaximum;
  bool builtIn = false;
};

class ParamDefObject : public Object {
 public:
  explicit ParamDefObject(ParamDef defIn) : Object(kParamDef), def(std::move(defIn)) {}
  ParamDef def;
};

struct ParamValue {
  const ParamDef* def;  // owned by the operator type, which outlives its instances
  XSI::CValue value;
};

class FactoryObject : public Object {
 public:
  FactoryObject() : Object(kFactory) {}
};

// ---------------------------------------------------------------- operators

class LayoutObject;

// Where each name of a list first comes in it: a table of slots addressed by
// a hash that reads the name's length and three of its characters (names of
// parameters differ early, late or in length), so that a lookup costs about
// one comparison of names. Operators read their parameters by name at every
// evaluation.
class NameIndex {
 public:
  template <typename NameAt>
  void Build(std::size_t count, const NameAt& nameAt) {
    std::size_t size = 8;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::wstring& name = nameAt(i);
      std::size_t at = Hash(name) & (size - 1);
      bool known = false;
      for (; slots_[at] != 0; at = (at + 1) & (size - 1)) {
        known = known || nameAt(slots_[at] - 1) == name;
      }
      if (!known) slots_[at] = i + 1;
    }
  }
  // The first place of `name`, or -1.
  template <typename NameAt>
  std::ptrdiff_t Find(const std::wstring& name, const NameAt& nameAt) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(name) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      if (nameAt(slots_[at] - 1) == name) return static_cast<std::ptrdiff_t>(slots_[at] - 1);
    }
    return -1;
  }

 private:
  static std::size_t Hash(const std::wstring& name) {
    const std::size_t n = name.size();
    if (n == 0) return 0;
    return n * 7u + std::size_t(name[0]) * 31u + std::size_t(name[n / 2]) * 131u +
           std::size_t(name[n - 1]) * 17u;
  }
  std::vector<std::size_t> slots_;  // place + 1; 0: empty
};

class OperatorType : public NamedObject {
 public:
  OperatorType(XSI::CString name, Plugin* pluginIn)
      : NamedObject(kProjectItem | kCustomOperator, std::move(name)), plugin(pluginIn) {}

  Plugin* plugin;             // null once the plug-in is unloaded
  Callback update = nullptr;  // found at the first evaluation
  bool defined = false;
  bool defining = false;
  bool alwaysEvaluate = false;
  // Stable addresses: instances point at the definitions.
  std::vector<std::unique_ptr<ParamDef>> params;  // "Mute" first
  // The params by name, made once the type is defined.
  NameIndex paramIndex;
  void IndexParameters() {
    paramIndex.Build(params.size(),
                     [this](std::size_t i) -> const std::wstring& { return ParamName(i); });
  }
  const std::wstring& ParamName(std::size_t i) const { return params[i]->name.GetStdWString(); }
  std::shared_ptr<LayoutObject> layout;
};

class OperatorContextObject;

class OperatorInstance : public NamedObject {
 public:
  OperatorInstance(XSI::CString name, std::shared_ptr<OperatorType> typeIn)
      : NamedObject(kProjectItem | kCustomOperator, std::move(name)), type(std::move(typeIn)) {}

  std::shared_ptr<OperatorType> type;
  std::vector<ParamValue> params;  // same order as the type's
  XSI::CValue userData;
  std::weak_ptr<PrimitiveData> output;
  // The input when it is another object's primitive; null when the input is
  // the output primitive below this operator.
  std::shared_ptr<PrimitiveData> foreignInput;
  XSI::CRef foreignInputRef;
  bool terminated = false;
  // What its last Update was given (ports, output slot, context), emptied
  // after it and used again by the next one where nothing else holds it:
  // the host's side of an evaluation then allocates nothing.
  std::shared_ptr<PrimitiveObject> inputPort, outputPort;
  std::shared_ptr<OutputSlot> slot;
  std::shared_ptr<OperatorContextObject> context;
  // Lets go of them when the instance ends: the last result's holder keeps
  // positions the plug-in made, which must go while its library is loaded.
  void ReleaseKept() {
    if (slot) {
      slot->result.reset();
      slot->spare.reset();
    }
    slot.reset();
    inputPort.reset();
    outputPort.reset();
    context.reset();
  }

  const ParamValue* Find(const std::wstring& name) const {
    // The instance's values are made in the order of its type's
    // definitions; the index holds while they still are.
    const OperatorType& t = *type;
    const std::ptrdiff_t found = t.paramIndex.Find(
        name, [&t](std::size_t i) -> const std::wstring& { return t.ParamName(i); });
    if (found >= 0) {
      const auto i = static_cast<std::size_t>(found);
      if (i < params.size() && params[i].def == t.params[i].get()) return &params[i];
    }
    for (const ParamValue& p : params) {
      if (p.def->name.GetStdWString() == name) return &p;
    }
    return nullptr;
  }
};

class ParameterObject : public Object {
 public:
  ParameterObject(std::shared_ptr<Object> ownerIn, int indexIn)
      : Object(kSIObject | kParameter), owner(std::move(ownerIn)), index(indexIn) {}
  XSI::CString Name() const override;

  std::shared_ptr<Object> owner;  // an OperatorType or an OperatorInstance
  int index;
};

// ---------------------------------------------------------------- layout

struct LayoutEntry {
  LayoutNode::Kind kind = LayoutNode::Kind::Page;
  XSI::CString name, label, controlType;
  bool border = true;
  int width = 0;
  std::vector<std::pair<XSI::CString, XSI::CValue>> attributes;
  XSI::CValueArray choices;
  std::vector<std::shared_ptr<LayoutEntry>> children;
};

class LayoutObject : public Object {
 public:
  LayoutObject() : Object(kPPGLayout) { Clear(); }
  void Clear() {
    root = std::make_shared<LayoutEntry>();
    open = {root};
  }

  std::shared_ptr<LayoutEntry> root;
  std::vector<std::shared_ptr<LayoutEntry>> open;  // innermost last
};

class LayoutItemObject : public Object {
 public:
  explicit LayoutItemObject(std::shared_ptr<LayoutEntry> entryIn)
      : Object(kPPGItem), entry(std::move(entryIn)) {}
  std::shared_ptr<LayoutEntry> entry;
};

// ---------------------------------------------------------------- commands, menus

struct ArgumentDef {
  XSI::CString name;
  XSI::CValue defaultValue;
};

class CommandObject : public NamedObject {
 public:
  CommandObject(XSI::CString name, XSI::CString scriptNameIn, Plugin* pluginIn)
      : NamedObject(kCommand, std::move(name)),
        scriptName(std::move(scriptNameIn)),
        plugin(pluginIn) {}

  XSI::CString scriptName;
  Plugin* plugin;  // null for the host's own commands
  std::vector<ArgumentDef> arguments;
  bool returnValueEnabled = false;
  bool ready = false;  // _Init ran
  XSI::CValue userData;
  XSI::CRef argumentsRef;

  // The base of the callback names: the command name without its spaces.
  std::string CallbackPrefix() const;
};

class ArgumentArrayObject : public Object {
 public:
  explicit ArgumentArrayObject(std::weak_ptr<CommandObject> commandIn)
      : Object(kArgumentArray), command(std::move(commandIn)) {}
  std::weak_ptr<CommandObject> command;
};

class ArgumentObject : public Object {
 public:
  ArgumentObject(std::shared_ptr<Object> commandIn, int indexIn)
      : Object(kSIObject | kArgument), command(std::move(commandIn)), index(indexIn) {}
  XSI::CString Name() const override;
  std::shared_ptr<Object> command;
  int index;
};

class MenuObject;

class MenuItemObject : public NamedObject {
 public:
  MenuItemObject(XSI::CString label, XSI::CString callbackIn, MenuObject* menuIn)
      : NamedObject(kMenuItem, std::move(label)), callback(std::move(callbackIn)), menu(menuIn) {}
  XSI::CString callback;
  MenuObject* menu;
};

class MenuObject : public NamedObject {
 public:
  MenuObject(XSI::CString name, int anchorIn, bool dynamicIn, Plugin* pluginIn)
      : NamedObject(kMenu, std::move(name)),
        anchor(anchorIn),
        dynamic(dynamicIn),
        plugin(pluginIn) {}
  int anchor;
  bool dynamic;
  Plugin* plugin;
  bool filled = false;
  std::vector<std::shared_ptr<MenuItemObject>> items;
  XSI::CValue userData;
};

// ---------------------------------------------------------------- contexts

class ContextObject : public Object {
 public:
  ContextObject(XSI::CRef sourceIn, XSI::CValue* userDataIn, unsigned extraKinds = 0)
      : Object(kContext | extraKinds), source(std::move(sourceIn)), userData(userDataIn) {}

  XSI::CRef source;
  XSI::CValue* userData;  // the served item's storage; null when it keeps none
  std::vector<std::pair<XSI::CString, XSI::CValue>> attributes;

  XSI::CValue* FindAttribute(const XSI::CString& name) {
    for (auto& a : attributes) {
      if (a.first == name) return &a.second;
    }
    return nullptr;
  }
};

class OperatorContextObject : public ContextObject {
 public:
  OperatorContextObject(XSI::CRef sourceIn, OperatorInstance* instanceIn, double timeIn,
                        XSI::CRef inputIn, XSI::CRef outputIn)
      : ContextObject(std::move(sourceIn), &instanceIn->userData, kOperatorContext),
        instance(instanceIn),
        time(timeIn),
        input(std::move(inputIn)),
        output(std::move(outputIn)) {}

  OperatorInstance* instance;
  double time;
  XSI::CRef input;
  XSI::CRef output;
};

}  // namespace standin
