// The host side of custom operators: defining a type, putting instances on
// primitives, ending them, and building their property page.

#include "HostState.h"

namespace standin {
namespace {

// Takes a custom operator from its type to its end by calling the plug-in's callbacks, found by
// the type's name plus a suffix. A type is defined once, when first needed; adding an operator
// then makes an instance with its own parameter values, runs its init callback and puts it on the
// output primitive's stack. Termination lets go of kept results, runs the term callback if there
// is one and takes the instance off the stack. Property pages come from the plug-in's layout
// callback or, without one, from the parameter list.
XSI::CRef RefOf(const Plugin& plugin, const Object* object) {
  for (const XSI::CRef& ref : plugin.registered) {
    if (standin::ObjectOf(ref) == object) return ref;
  }
  return XSI::CRef();
}

std::unique_ptr<ParamDef> MuteDefinition() {
  auto mute = std::make_unique<ParamDef>();
  mute->name = XSI::CString(L"Mute");
  mute->displayName = XSI::CString(L"Mute");
  mute->dataType = XSI::siBool;
  mute->flags = XSI::siAnimatable | XSI::siPersistable;
  mute->defaultValue = XSI::CValue(false);
  mute->builtIn = true;
  return mute;
}

// Goes depth first, each object before its children; `parent` itself is not visited.
template <typename Visit>
void ForEachObject(SceneObject& parent, const Visit& visit) {
  for (const auto& child : parent.children) {
    visit(*child);
    ForEachObject(*child, visit);
  }
}

LayoutNode ToNode(const LayoutEntry& entry) {
  LayoutNode node;
  node.kind = entry.kind;
  node.name = Utf8(entry.name);
  node.label = Utf8(entry.label);
  node.controlType = Utf8(entry.controlType);
  node.border = entry.border;
  node.width = entry.width;
  for (const auto& attribute : entry.attributes) {
    node.attributes.emplace_back(Utf8(attribute.first), attribute.second);
  }
  node.choices = entry.choices;
  for (const auto& child : entry.children) node.children.push_back(ToNode(*child));
  return node;
}

}  // namespace

bool HostState::EnsureDefined(OperatorType& type) {
  // Instances point at the definitions in `params`, so a defined type must not reach the clear()
  // below.
  if (type.defined) return true;
  if (!type.plugin) return false;
  const std::string name = Utf8(type.Name()) + "_Define";
  Callback define = Require(*type.plugin, name);
  if (!define) return false;
  // A define callback that failed earlier may have left parameters behind; without this, the next
  // try would have its names refused as duplicates.
  type.params.clear();
  type.params.push_back(MuteDefinition());
  // AddParameter works only while this is set; it is lowered before the status is looked at, so a
  // failure closes the list too.
  type.defining = true;
  XSI::CRef context = MakeRef<ContextObject>(RefOf(*type.plugin, &type), nullptr);
  const XSI::CStatus status = define(context);
  type.defining = false;
  if (!status.Succeeded()) {
    Error("operator " + Utf8(type.Name()) + ": " + name + " failed with status " + Hex(status));
    return false;
  }
  type.IndexParameters();
  type.defined = true;
  return true;
}

XSI::CStatus HostState::AddCustomOp(const XSI::CValueArray& args, XSI::CValue& returnValue) {
  if (args.GetCount() < 3) {
    Error("AddCustomOp takes the operator type, the output and the inputs");
    return XSI::CStatus::InvalidArgument;
  }
  const XSI::CString typeName = args[0].GetAsText();
  std::shared_ptr<OperatorType> type = FindOperatorType(typeName);
  if (!type || !type->plugin) {
    Error("AddCustomOp: no operator " + Utf8(typeName) + " is registered");
    return XSI::CStatus::InvalidArgument;
  }
  auto* output = As<PrimitiveObject>(static_cast<XSI::CRef>(args[1]), kPrimitive);
  // Only the whole primitive will do, not the input or output port made for a single Update.
  if (!output || output->port != PrimitiveObject::Port::Whole) {
    Error("AddCustomOp: the output (argument 2) is not a primitive");
    return XSI::CStatus::InvalidArgument;
  }
  const XSI::CRefArray inputs = static_cast<XSI::CRefArray>(args[2]);
  auto* input = inputs.GetCount() > 0 ? As<PrimitiveObject>(inputs[0], kPrimitive) : nullptr;
  if (!input || input->port != PrimitiveObject::Port::Whole) {
    Error("AddCustomOp: the first input (argument 3) is not a primitive");
    return XSI::CStatus::InvalidArgument;
  }
  const std::string typeText = Utf8(typeName);
  Callback init = Require(*type->plugin, typeText + "_Init");
  Callback update = Require(*type->plugin, typeText + "_Update");
  // Either callback missing stops the call before the type is defined or an instance made.
  if (!init || !update || !EnsureDefined(*type)) return XSI::CStatus::Fail;

  // The optional fourth argument names the instance; left out or empty, the type's name is used.
  const bool named = args.GetCount() > 3 && !args[3].IsEmpty();
  auto instance = std::make_shared<OperatorInstance>(named ? args[3].GetAsText() : typeName, type);
  for (const auto& def : type->params) {
    XSI::CValue value;
    // A default that does not convert to the parameter's type is replaced by what an empty value
    // converts to. Values are added in the order of the definitions, which the instance's lookup
    // by index relies on.
    if (!ConvertToKind(def->defaultValue, def->dataType, value)) {
      ConvertToKind(XSI::CValue(), def->dataType, value);
    }
    instance->params.push_back(ParamValue{def.get(), value});
  }
  instance->output = output->data;
  // When input and output are the same primitive, `foreignInput` stays null and the operator reads
  // the stage below it.
  if (input->data != output->data) {
    instance->foreignInput = input->data;
    instance->foreignInputRef = inputs[0];
  }
  XSI::CRef instanceRef = standin::RefOf(instance);
  XSI::CRef context = MakeRef<ContextObject>(instanceRef, &instance->userData);
  // Runs before the instance joins the stack, so a failed init leaves the primitive's stack as it
  // was.
  const XSI::CStatus status = init(context);
  if (!status.Succeeded()) {
    Error("operator " + typeText + ": " + typeText + "_Init failed with status " + Hex(status));
    return XSI::CStatus::Fail;
  }
  output->data->stack.push_back(instance);
  Invalidate(*output->data);
  Changed();
  returnValue = XSI::CValue(instanceRef);
  return XSI::CStatus::OK;
}

void HostState::Terminate(const std::shared_ptr<OperatorInstance>& instance) {
  if (instance->terminated) return;
  // Set before the callback runs, so that a repeated call cannot run it twice.
  instance->terminated = true;
  // Comes before the plug-in check, so kept results go even when the plug-in is already null.
  instance->ReleaseKept();
  const Plugin* plugin = instance->type->plugin;
  if (!plugin) return;
  if (Callback term = plugin->Find(Utf8(instance->type->Name()) + "_Term")) {
    XSI::CRef context = MakeRef<ContextObject>(standin::RefOf(instance), &instance->userData);
    term(context);
  }
}

void HostState::TerminateAll(const Plugin* onlyOf) {
  ForEachObject(*root, [&](SceneObject& object) {
    if (!object.primitive) return;
    auto& stack = object.primitive->stack;
    for (auto it = stack.begin(); it != stack.end();) {
      // A null `onlyOf` ends every operator. Given plug-in A, a stack of A1, B1, A2 is left with
      // B1; erase already yields the next position, so only a skipped instance advances the
      // iterator.
      if (onlyOf && (*it)->type->plugin != onlyOf) {
        ++it;
        continue;
      }
      Terminate(*it);
      it = stack.erase(it);
    }
    Invalidate(*object.primitive);
  });
  Changed();
}

LayoutNode HostState::BuildLayout(OperatorType& type) {
  EnsureDefined(type);
  if (!type.layout) type.layout = std::make_shared<LayoutObject>();
  Callback defineLayout =
      type.plugin ? type.plugin->Find(Utf8(type.Name()) + "_DefineLayout") : nullptr;
  if (defineLayout) {
    XSI::CRef context = MakeRef<ContextObject>(standin::RefOf(type.layout), nullptr);
    defineLayout(context);
  } else {
    // Without a layout of its own, the page shows every parameter in order.
    type.layout->Clear();
    for (const auto& def : type.params) {
      auto item = std::make_shared<LayoutEntry>();
      item->kind = LayoutNode::Kind::Item;
      item->name = def->name;
      type.layout->root->children.push_back(item);
    }
  }
  return ToNode(*type.layout->root);
}

}  // namespace standin
