// Command, ArgumentArray and Argument (xsi/Command.h).

#include "HostState.h"

namespace XSI {

using standin::As;
using standin::HostState;
using standin::MakeRef;

// Lets a plug-in declare a command's arguments and read them back. Command, ArgumentArray and
// Argument are views that Bind ties to a host object of the matching kind; the list itself lives
// in the CommandObject. GetArguments leads to the array view, Add appends to the list, and an
// Argument finds its entry by command and position. The code here only appends entries, so
// positions already handed out keep their meaning. Unbound views give empty results or
// InvalidArgument.
Argument::Argument(const CRef& ref) {
  Bind(ref, standin::kArgument);
}

ArgumentArray::ArgumentArray(const CRef& ref) {
  Bind(ref, standin::kArgumentArray);
}

Command::Command(const CRef& ref) {
  Bind(ref, standin::kCommand);
}

ArgumentArray Command::GetArguments() const {
  auto* self = As<standin::CommandObject>(ref_, standin::kCommand);
  if (!self) return ArgumentArray();
  // The array object is made on the first call and kept on the command, so later calls return the
  // same reference.
  if (!self->argumentsRef.IsValid()) {
    self->argumentsRef = MakeRef<standin::ArgumentArrayObject>(
        std::static_pointer_cast<standin::CommandObject>(standin::SharedObjectOf(ref_)));
  }
  return ArgumentArray(self->argumentsRef);
}

CStatus Command::EnableReturnValue(bool enable) {
  auto* self = As<standin::CommandObject>(ref_, standin::kCommand);
  if (!self) return CStatus::InvalidArgument;
  self->returnValueEnabled = enable;
  return CStatus::OK;
}

bool Command::IsReturnValueEnabled() const {
  const auto* self = As<standin::CommandObject>(ref_, standin::kCommand);
  return self && self->returnValueEnabled;
}

CString Command::GetScriptName() const {
  const auto* self = As<standin::CommandObject>(ref_, standin::kCommand);
  return self ? self->scriptName : CString();
}

CStatus ArgumentArray::Add(const CString& name, const CValue& defaultValue) {
  Argument unused;
  return Add(name, defaultValue, unused);
}

CStatus ArgumentArray::Add(const CString& name, const CValue& defaultValue, Argument& out) {
  // Reset first, so that on each failure below the caller holds an unbound Argument and not an
  // earlier one.
  out = Argument();
  const auto* self = As<standin::ArgumentArrayObject>(ref_, standin::kArgumentArray);
  // The array object refers to its command weakly, since the command holds a reference to the
  // array and strong links both ways would keep the two alive forever. Once the command is gone,
  // lock gives null and the call fails.
  const auto command = self ? self->command.lock() : nullptr;
  if (!command || name.IsEmpty()) return CStatus::InvalidArgument;
  for (const auto& existing : command->arguments) {
    // Names are unique within a command. A duplicate is refused and the first entry keeps its
    // default value.
    if (existing.name == name) return CStatus::InvalidArgument;
  }
  command->arguments.push_back({name, defaultValue});
  // The new entry is last, so its index is the size less one: adding a third argument gives index
  // 2.
  out = Argument(
      MakeRef<standin::ArgumentObject>(command, static_cast<int>(command->arguments.size()) - 1));
  return CStatus::OK;
}

int ArgumentArray::GetCount() const {
  const auto* self = As<standin::ArgumentArrayObject>(ref_, standin::kArgumentArray);
  const auto command = self ? self->command.lock() : nullptr;
  return command ? static_cast<int>(command->arguments.size()) : 0;
}

Argument ArgumentArray::operator[](int index) const {
  const auto* self = As<standin::ArgumentArrayObject>(ref_, standin::kArgumentArray);
  const auto command = self ? self->command.lock() : nullptr;
  // The range is checked here because Argument::GetValue and ArgumentObject::Name use the stored
  // index without checking it again.
  if (!command || index < 0 || index >= static_cast<int>(command->arguments.size())) {
    return Argument();
  }
  return Argument(MakeRef<standin::ArgumentObject>(command, index));
}

CValue Argument::GetValue() const {
  const auto* self = As<standin::ArgumentObject>(ref_, standin::kArgument);
  const auto* command = self ? dynamic_cast<standin::CommandObject*>(self->command.get()) : nullptr;
  // Reads the entry in the command's list at each call; the value returned is the declared
  // default.
  return command ? command->arguments[static_cast<size_t>(self->index)].defaultValue : CValue();
}

}  // namespace XSI

// Looks the name up in the owning command by position, as Argument::GetValue does for the value,
// so the argument object needs no copy of it.
XSI::CString standin::ArgumentObject::Name() const {
  const auto* owner = dynamic_cast<const CommandObject*>(command.get());
  return owner ? owner->arguments[static_cast<size_t>(index)].name : XSI::CString();
}

namespace XSI {}  // namespace XSI
