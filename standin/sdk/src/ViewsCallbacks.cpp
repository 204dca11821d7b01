// The XSI views that callbacks receive: contexts, operators being defined or
// run, property pages, commands, menus and the plug-in registrar.

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::CurrentState;
using standin::HostState;
using standin::MakeRef;

// ---------------------------------------------------------------- contexts

CRef Context::GetSource() const {
  // As yields a null pointer when the reference does not hold the wanted kind of object. The
  // getters below share this pattern: test the pointer, then fall back to a default value.
  const auto* self = As<standin::ContextObject>(ref_, detail::kContext);
  return self ? self->source : CRef();
}

CValue Context::GetUserData() const {
  const auto* self = As<standin::ContextObject>(ref_, detail::kContext);
  // Two things can be absent here, the context and its user data slot, and both give an empty
  // value.
  return self && self->userData ? *self->userData : CValue();
}

CStatus Context::PutUserData(const CValue& data) {
  auto* self = As<standin::ContextObject>(ref_, detail::kContext);
  if (!self) return CStatus::InvalidArgument;
  // AccessDenied marks a real context that carries no user data slot, while InvalidArgument above
  // marks a view without a context. The write then goes through the pointer, so whoever owns the
  // pointed-to value sees the new data.
  if (!self->userData) return CStatus::AccessDenied;
  *self->userData = data;
  return CStatus::OK;
}

CValue Context::GetAttribute(const CString& name) const {
  auto* self = As<standin::ContextObject>(ref_, detail::kContext);
  // The pointer leads into the context's own attribute list, so the value is copied out before
  // returning. A missing attribute and one stored as an empty value look alike to the caller.
  const CValue* value = self ? self->FindAttribute(name) : nullptr;
  return value ? *value : CValue();
}

CStatus Context::PutAttribute(const CString& name, const CValue& value) {
  auto* self = As<standin::ContextObject>(ref_, detail::kContext);
  if (!self) return CStatus::InvalidArgument;
  // Overwriting the entry that was found, and appending only when there is none, keeps one entry
  // for each name.
  if (CValue* existing = self->FindAttribute(name)) {
    *existing = value;
  } else {
    self->attributes.emplace_back(name, value);
  }
  return CStatus::OK;
}

CValue OperatorContext::GetInputValue(int port, int group, int instance) const {
  const auto* self = As<standin::OperatorContextObject>(ref_, detail::kOperatorContext);
  // There is a single input, addressed as port 0, group 0, instance 0. Any other combination, such
  // as (1, 0, 0), gives an empty value instead of falling back to that input.
  if (!self || port != 0 || group != 0 || instance != 0) return CValue();
  return CValue(self->input);
}

CValue OperatorContext::GetParameterValue(const CString& name) const {
  const auto* self = As<standin::OperatorContextObject>(ref_, detail::kOperatorContext);
  if (!self) return CValue();
  // The lookup goes to the operator instance being run, so it sees that instance's current values
  // and not the defaults of its type. The context must have its instance set, because it is
  // followed without a test. An unknown name gives an empty value.
  const standin::ParamValue* param = self->instance->Find(name.GetStdWString());
  return param ? param->value : CValue();
}

CTime OperatorContext::GetTime() const {
  const auto* self = As<standin::OperatorContextObject>(ref_, detail::kOperatorContext);
  return self ? CTime(self->time) : CTime();
}

CRef OperatorContext::GetOutputTarget() const {
  const auto* self = As<standin::OperatorContextObject>(ref_, detail::kOperatorContext);
  return self ? self->output : CRef();
}

// ---------------------------------------------------------------- custom operators

namespace {

// Lets the same CustomOperator view work on a type being defined and on an instance of it. An
// instance is followed to its type. An empty reference falls through both casts, since
// dynamic_cast of a null pointer is null, and ends as nullptr.
standin::OperatorType* TypeOf(const CRef& ref) {
  standin::Object* object = ref.GetObject();
  if (auto* type = dynamic_cast<standin::OperatorType*>(object)) return type;
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(object))
    return instance->type.get();
  return nullptr;
}

// Counts the list that belongs to the object itself: values for an instance, definitions for a
// type. Indexes made from this count are later applied to that same list by ParameterObject's
// users, so the two must stay matched.
int ParameterCount(const CRef& ref) {
  standin::Object* object = ref.GetObject();
  if (auto* instance = dynamic_cast<standin::OperatorInstance*>(object)) {
    return static_cast<int>(instance->params.size());
  }
  if (auto* type = dynamic_cast<standin::OperatorType*>(object)) {
    return static_cast<int>(type->params.size());
  }
  return 0;
}

}  // namespace

CStatus CustomOperator::PutAlwaysEvaluate(bool always) {
  standin::OperatorType* type = TypeOf(ref_);
  if (!type) return CStatus::InvalidArgument;
  // The flag lives on the type. Setting it through one instance therefore changes it for every
  // instance that shares the type.
  type->alwaysEvaluate = always;
  return CStatus::OK;
}

bool CustomOperator::GetAlwaysEvaluate() const {
  const standin::OperatorType* type = TypeOf(ref_);
  return type && type->alwaysEvaluate;
}

CStatus CustomOperator::AddParameter(const CRef& paramDef, Parameter& out) {
  // Cleared first so that each failing return below leaves the caller with a default Parameter and
  // not a stale one.
  out = Parameter();
  // Casts directly instead of using TypeOf, so an instance is refused with AccessDenied.
  // Parameters can be added only to a type, and only while its defining flag is set.
  auto* type = dynamic_cast<standin::OperatorType*>(ref_.GetObject());
  if (!type || !type->defining) return CStatus::AccessDenied;
  const auto* def = As<standin::ParamDefObject>(paramDef, detail::kParamDef);
  if (!def) return CStatus::InvalidArgument;
  // Names must be unique within a type because GetParameter returns the first match, which would
  // leave a second one of that name out of reach.
  for (const auto& existing : type->params) {
    if (existing->name == def->def.name) return CStatus::InvalidArgument;
  }
  // The type stores its own copy, so one definition reference can be added to several types. Each
  // copy has its own heap allocation, which keeps its address fixed when the vector grows; the def
  // pointers held by instance parameters rely on that.
  type->params.push_back(std::make_unique<standin::ParamDef>(def->def));
  // A parameter is identified by its owner and its position. The first one added gets 1 - 1 = 0
  // and the third gets 3 - 1 = 2. Positions stay right only while the list is appended to and not
  // reordered or shortened.
  out = Parameter(MakeRef<standin::ParameterObject>(ref_.GetShared(),
                                                    static_cast<int>(type->params.size()) - 1));
  return CStatus::OK;
}

CRefArray CustomOperator::GetParameters() const {
  CRefArray params;
  for (int i = 0; i < ParameterCount(ref_); ++i) {
    // New ParameterObjects are made on each call, so two calls give different objects for the same
    // parameter. They still read and write the same entry, because they carry the owner and the
    // index and not a copy of the value.
    params.Add(MakeRef<standin::ParameterObject>(ref_.GetShared(), i));
  }
  return params;
}

Parameter CustomOperator::GetParameter(const CString& name) const {
  const CRefArray params = GetParameters();
  // Goes through the Parameter view so that types and instances are searched alike. The comparison
  // is exact, and an unknown name gives a default Parameter.
  for (int i = 0; i < params.GetCount(); ++i) {
    const Parameter param(params[i]);
    if (param.GetName() == name) return param;
  }
  return Parameter();
}

CString CustomOperator::GetType() const {
  const standin::OperatorType* type = TypeOf(ref_);
  return type ? type->Name() : CString();
}

// ---------------------------------------------------------------- property pages

namespace {

using Kind = standin::LayoutNode::Kind;

// Adds a new entry to the innermost open container. The open list works as a stack whose last
// element receives the children, and it must never be empty here. The tree and the returned item
// share the entry, so labels and attributes set on the item later appear in the layout.
PPGItem Append(const CRef& layoutRef, Kind kind, const CString& name) {
  auto* layout = As<standin::LayoutObject>(layoutRef, detail::kPPGLayout);
  if (!layout) return PPGItem();
  auto entry = std::make_shared<standin::LayoutEntry>();
  entry->kind = kind;
  entry->name = name;
  layout->open.back()->children.push_back(entry);
  // Only groups and rows take children. Starting with one entry in open, AddGroup makes it two and
  // AddRow three, so the next item lands in the row. EndRow and EndGroup then bring it back to two
  // and one.
  if (kind == Kind::Group || kind == Kind::Row) layout->open.push_back(entry);
  return PPGItem(MakeRef<standin::LayoutItemObject>(entry));
}

// Closes the innermost open group or row when it is of `kind`; an
// unbalanced End gives an invalid item and changes nothing.
PPGItem Close(const CRef& layoutRef, Kind kind) {
  auto* layout = As<standin::LayoutObject>(layoutRef, detail::kPPGLayout);
  // Requiring two entries keeps the bottom one in place, which Append needs for its call to back.
  // With a group and then a row open, EndGroup finds the row on top and is refused: EndRow has to
  // come first.
  if (!layout || layout->open.size() < 2 || layout->open.back()->kind != kind) return PPGItem();
  // The item is made before the pop, while the entry is still the last one on the stack.
  PPGItem closed(MakeRef<standin::LayoutItemObject>(layout->open.back()));
  layout->open.pop_back();
  return closed;
}

}  // namespace

CStatus PPGLayout::Clear() {
  auto* layout = As<standin::LayoutObject>(ref_, detail::kPPGLayout);
  if (!layout) return CStatus::InvalidArgument;
  layout->Clear();
  return CStatus::OK;
}

PPGItem PPGLayout::AddItem(const CString& name, const CString& label, const CString& controlType) {
  PPGItem item = Append(ref_, Kind::Item, name);
  // When Append had no layout to work on, the item is invalid and As finds no entry, so the fields
  // are skipped and the invalid item is returned as it is.
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), detail::kPPGItem)) {
    entry->entry->label = label;
    entry->entry->controlType = controlType;
  }
  return item;
}

PPGItem PPGLayout::AddGroup(const CString& caption, bool border, int width) {
  // The caption is stored as the entry's name. From here until the matching EndGroup, added items
  // become children of this group.
  PPGItem item = Append(ref_, Kind::Group, caption);
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), detail::kPPGItem)) {
    entry->entry->border = border;
    entry->entry->width = width;
  }
  return item;
}

PPGItem PPGLayout::AddRow() {
  // A row has no caption, hence the empty name. It stays open and collects items until EndRow.
  return Append(ref_, Kind::Row, CString());
}
PPGItem PPGLayout::EndRow() {
  return Close(ref_, Kind::Row);
}
PPGItem PPGLayout::EndGroup() {
  return Close(ref_, Kind::Group);
}

PPGItem PPGLayout::AddEnumControl(const CString& name, const CValueArray& items,
                                  const CString& label, const CString& controlType) {
  PPGItem item = Append(ref_, Kind::Enum, name);
  if (auto* entry = As<standin::LayoutItemObject>(item.GetRef(), detail::kPPGItem)) {
    // The choices are stored just as given, in the caller's order; their number and layout are not
    // examined here.
    entry->entry->choices = items;
    entry->entry->label = label;
    entry->entry->controlType = controlType;
  }
  return item;
}

CStatus PPGItem::PutAttribute(const CString& name, const CValue& value) {
  auto* self = As<standin::LayoutItemObject>(ref_, detail::kPPGItem);
  if (!self) return CStatus::InvalidArgument;
  // Replacing the value in place keeps one entry for each name and leaves it at the position where
  // it was first added.
  for (auto& attribute : self->entry->attributes) {
    if (attribute.first == name) {
      attribute.second = value;
      return CStatus::OK;
    }
  }
  self->entry->attributes.emplace_back(name, value);
  return CStatus::OK;
}

CValue PPGItem::GetAttribute(const CString& name) const {
  const auto* self = As<standin::LayoutItemObject>(ref_, detail::kPPGItem);
  if (!self) return CValue();
  for (const auto& attribute : self->entry->attributes) {
    if (attribute.first == name) return attribute.second;
  }
  return CValue();
}

// ---------------------------------------------------------------- commands

ArgumentArray Command::GetArguments() const {
  auto* self = As<standin::CommandObject>(ref_, detail::kCommand);
  if (!self) return ArgumentArray();
  // Creates the argument array object on first use and caches it in the command, so later calls
  // hand out the same object. This is why a const method changes the command it refers to.
  if (!self->argumentsRef.IsValid()) {
    // The command owns this array object through argumentsRef, so the array refers back with a
    // weak pointer. A strong one would form a cycle in which neither is ever freed. The static
    // cast is valid because As has already identified the object as a command.
    self->argumentsRef = MakeRef<standin::ArgumentArrayObject>(
        std::static_pointer_cast<standin::CommandObject>(ref_.GetShared()));
  }
  return ArgumentArray(self->argumentsRef);
}

CStatus Command::EnableReturnValue(bool enable) {
  auto* self = As<standin::CommandObject>(ref_, detail::kCommand);
  if (!self) return CStatus::InvalidArgument;
  self->returnValueEnabled = enable;
  return CStatus::OK;
}

bool Command::IsReturnValueEnabled() const {
  const auto* self = As<standin::CommandObject>(ref_, detail::kCommand);
  return self && self->returnValueEnabled;
}

CString Command::GetScriptName() const {
  const auto* self = As<standin::CommandObject>(ref_, detail::kCommand);
  return self ? self->scriptName : CString();
}

CStatus ArgumentArray::Add(const CString& name, const CValue& defaultValue) {
  // Forwards to the overload below, which holds all the checks, and drops the Argument it
  // produces.
  Argument unused;
  return Add(name, defaultValue, unused);
}

CStatus ArgumentArray::Add(const CString& name, const CValue& defaultValue, Argument& out) {
  out = Argument();
  const auto* self = As<standin::ArgumentArrayObject>(ref_, detail::kArgumentArray);
  // The array does not keep its command alive. Once the command is gone, lock gives null and the
  // call fails with InvalidArgument. The local shared pointer then holds the command for the rest
  // of the call.
  const auto command = self ? self->command.lock() : nullptr;
  if (!command || name.IsEmpty()) return CStatus::InvalidArgument;
  // A duplicate name is refused, and the argument that is already there keeps its default value.
  for (const auto& existing : command->arguments) {
    if (existing.name == name) return CStatus::InvalidArgument;
  }
  command->arguments.push_back({name, defaultValue});
  // The new argument sits at the end, so its index is the new size less one: the second argument
  // gets 2 - 1 = 1. Unlike the array, the ArgumentObject holds the command strongly, so it can
  // outlive other references to it.
  out = Argument(
      MakeRef<standin::ArgumentObject>(command, static_cast<int>(command->arguments.size()) - 1));
  return CStatus::OK;
}

int ArgumentArray::GetCount() const {
  const auto* self = As<standin::ArgumentArrayObject>(ref_, detail::kArgumentArray);
  const auto command = self ? self->command.lock() : nullptr;
  // A command that has been destroyed counts as having no arguments.
  return command ? static_cast<int>(command->arguments.size()) : 0;
}

Argument ArgumentArray::operator[](int index) const {
  const auto* self = As<standin::ArgumentArrayObject>(ref_, detail::kArgumentArray);
  const auto command = self ? self->command.lock() : nullptr;
  // This is the range check that Argument::GetValue and ArgumentObject::Name depend on, as they
  // index the list without repeating it. With three arguments, indexes 0 to 2 pass, while -1 and 3
  // give a default Argument.
  if (!command || index < 0 || index >= static_cast<int>(command->arguments.size())) {
    return Argument();
  }
  return Argument(MakeRef<standin::ArgumentObject>(command, index));
}

CValue Argument::GetValue() const {
  const auto* self = As<standin::ArgumentObject>(ref_, detail::kArgument);
  const auto* command = self ? dynamic_cast<standin::CommandObject*>(self->command.get()) : nullptr;
  // Reads the default value from the command's list at call time instead of keeping a copy. The
  // index must still be in range, so arguments may be appended but not removed while an Argument
  // refers to them.
  return command ? command->arguments[static_cast<size_t>(self->index)].defaultValue : CValue();
}

}  // namespace XSI

// A member can be defined outside its class only in a namespace that encloses the class. That is
// why XSI is closed before this definition and opened again after it.
XSI::CString standin::ArgumentObject::Name() const {
  const auto* owner = dynamic_cast<const CommandObject*>(command.get());
  return owner ? owner->arguments[static_cast<size_t>(index)].name : XSI::CString();
}

namespace XSI {

// ---------------------------------------------------------------- menus

CStatus Menu::AddCallbackItem(const CString& label, const CString& callback, MenuItem& out) {
  out = MenuItem();
  auto* self = As<standin::MenuObject>(ref_, detail::kMenu);
  // An item needs both a visible label and a callback to run. If either is empty, the menu is left
  // unchanged and out stays a default MenuItem.
  if (!self || label.IsEmpty() || callback.IsEmpty()) return CStatus::InvalidArgument;
  // The item is given its menu as a plain pointer, while the menu's list holds the item by shared
  // pointer.
  auto item = std::make_shared<standin::MenuItemObject>(label, callback, self);
  self->items.push_back(item);
  out = MenuItem(CRef(item));
  return CStatus::OK;
}

CString MenuItem::GetCallback() const {
  const auto* self = As<standin::MenuItemObject>(ref_, detail::kMenuItem);
  return self ? self->callback : CString();
}

// ---------------------------------------------------------------- registrar

namespace {

// Gives the registrar only while it is open. The Register methods go through this check, so a
// registrar kept after it was closed can add nothing more. The Put and Get methods look up the
// registrar directly and work in either state.
standin::RegistrarObject* OpenRegistrar(const CRef& ref) {
  auto* self = As<standin::RegistrarObject>(ref, detail::kPluginRegistrar);
  return self && self->open ? self : nullptr;
}

}  // namespace

CStatus PluginRegistrar::PutAuthor(const CString& author) {
  auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  // Replaces any earlier author, so the last call counts; the other Put methods behave alike.
  self->author = author;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutEmail(const CString& email) {
  auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->email = email;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutURL(const CString& url) {
  auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->url = url;
  return CStatus::OK;
}

CStatus PluginRegistrar::PutVersion(int major, int minor) {
  auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  if (!self) return CStatus::InvalidArgument;
  self->major = major;
  self->minor = minor;
  return CStatus::OK;
}

CString PluginRegistrar::GetAuthor() const {
  const auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  return self ? self->author : CString();
}

CString PluginRegistrar::GetEmail() const {
  const auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  return self ? self->email : CString();
}

CString PluginRegistrar::GetURL() const {
  const auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  return self ? self->url : CString();
}

void PluginRegistrar::GetVersion(int& major, int& minor) const {
  const auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  // Both outputs are written even for an invalid view, as 0 and 0, so callers need not initialise
  // them. A stored version 0.0 looks the same.
  major = self ? self->major : 0;
  minor = self ? self->minor : 0;
}

CString PluginRegistrar::GetFilename() const {
  const auto* self = As<standin::RegistrarObject>(ref_, detail::kPluginRegistrar);
  // The path is kept as UTF-8 and converted to the host's string type on each call. Without a
  // plug-in behind the registrar the name is empty.
  return self && self->plugin ? FromUtf8(self->plugin->path) : CString();
}

CRef PluginRegistrar::RegisterOperator(const CString& name) {
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  HostState* state = CurrentState();
  // These cases return an empty reference without a log entry; only the name clash below is
  // reported as an error.
  if (!self || !state || name.IsEmpty()) return CRef();
  // The search covers the whole host and not just this plug-in, so two plug-ins cannot both
  // register an operator under the same name.
  if (state->FindOperatorType(name)) {
    state->Error("an operator named " + ToUtf8(name) + " is already registered");
    return CRef();
  }
  auto type = std::make_shared<standin::OperatorType>(name, self->plugin);
  // The type goes into two lists, one for operators and one that also takes menus and commands.
  // Registration has to fill both, or code that walks one of them would miss the operator.
  self->plugin->operators.push_back(type);
  self->plugin->registered.emplace_back(type);
  return CRef(type);
}

CRef PluginRegistrar::RegisterMenu(int anchor, const CString& name, bool displayName,
                                   bool dynamic) {
  (void)displayName;
  // Needs no host state, because menu names are not compared: two menus may share a name, unlike
  // operators and commands.
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  if (!self || name.IsEmpty()) return CRef();
  auto menu = std::make_shared<standin::MenuObject>(name, anchor, dynamic, self->plugin);
  self->plugin->menus.push_back(menu);
  self->plugin->registered.emplace_back(menu);
  return CRef(menu);
}

CRef PluginRegistrar::RegisterCommand(const CString& name, const CString& scriptName) {
  standin::RegistrarObject* self = OpenRegistrar(ref_);
  HostState* state = CurrentState();
  if (!self || !state || name.IsEmpty()) return CRef();
  // The command is built before the duplicate check because its fallback script name comes from
  // its own CallbackPrefix. Nothing is added to the plug-in until the check has passed, so a
  // rejected command is dropped with this local pointer.
  auto command = std::make_shared<standin::CommandObject>(name, scriptName, self->plugin);
  if (command->scriptName.IsEmpty()) command->scriptName = FromUtf8(command->CallbackPrefix());
  // Scripts can leave the script name empty, so it is filled in before this test. Both names are
  // looked up, and a clash on either one rejects the command.
  if (state->FindCommand(command->scriptName) || state->FindCommand(name)) {
    state->Error("a command named " + ToUtf8(name) + " is already registered");
    return CRef();
  }
  self->plugin->commands.push_back(command);
  self->plugin->registered.emplace_back(command);
  return CRef(command);
}

}  // namespace XSI
