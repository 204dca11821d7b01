// The host's C++ API, for the host program and tests.

#include "standin/Host.h"

#include <algorithm>
#include <cmath>

#include "HostState.h"
#include "Shapes.h"
#include "standin/Names.h"

namespace standin {
namespace {

Host* current = nullptr;

// The returned reference outlives the local handle only because the scene tree still holds the
// object. The scene root, which has no primitive, is not found by name, so it does not come back
// from here.
const SceneObject& ObjectOf(const HostState& state, const std::string& name) {
  auto object = state.FindObjectUtf8(name);
  if (!object) throw HostError(state.NoObject(name));
  return *object;
}

// Index 0 is the operator applied first to the base points; with two operators, 0 and 1 are valid
// and 2 throws. The returned handle shares ownership, so the instance lives on even if it leaves
// the stack meanwhile.
std::shared_ptr<OperatorInstance> OperatorOf(const HostState& state, const std::string& name,
                                             int index) {
  const SceneObject& object = ObjectOf(state, name);
  const auto& stack = object.primitive->stack;
  if (stack.empty()) throw HostError(name + " has no operator");
  if (index < 0 || index >= static_cast<int>(stack.size())) {
    throw HostError(name + " has no operator " + std::to_string(index) + " (it has " +
                    std::to_string(stack.size()) + ")");
  }
  return stack[static_cast<size_t>(index)];
}

}  // namespace

HostState* CurrentState() {
  return current ? &current->State() : nullptr;
}

// When a host already exists, the throw leaves current pointing at it: the destructor does not run
// for a host whose constructor failed.
Host::Host() : state_(std::make_unique<HostState>()) {
  if (current) throw HostError("a host is already running in this process");
  current = this;
}

Host::~Host() {
  // Instances end first, because what they keep may hold positions made by a plug-in, which must
  // go while its library is loaded.
  state_->TerminateAll(nullptr);
  while (!state_->plugins.empty()) state_->UnloadPlugin(*state_->plugins.back());
  state_->selection.clear();
  // Cleared last, so that callbacks run by the steps above can still reach the state through
  // CurrentState.
  current = nullptr;
}

Host* Host::Current() {
  return current;
}

void Host::LoadPlugin(const std::string& path) {
  state_->LoadPlugin(path);
}

void Host::UnloadPlugin(const std::string& path) {
  Plugin* plugin = state_->FindPlugin(path);
  if (!plugin) throw HostError("plug-in " + path + " is not loaded");
  state_->UnloadPlugin(*plugin);
}

std::vector<std::string> Host::GetMenuItemLabels() {
  std::vector<std::string> labels;
  for (const auto& plugin : state_->plugins) {
    for (const auto& menu : plugin->menus) {
      if (menu->dynamic) state_->FillMenu(*menu);
      for (const auto& item : menu->items) labels.push_back(Utf8(item->Name()));
    }
  }
  return labels;
}

XSI::CStatus Host::RunMenuItem(const std::string& label) {
  const XSI::CString wanted = XSI::FromUtf8(label);
  for (const auto& plugin : state_->plugins) {
    for (const auto& menu : plugin->menus) {
      // A dynamic menu is filled again each time it opens.
      if (menu->dynamic) state_->FillMenu(*menu);
      for (const auto& item : menu->items) {
        // The first entry with the label runs and ends the search, so a second entry of the same
        // label is not reached.
        if (item->Name() == wanted) return state_->RunMenuItem(*item);
      }
    }
  }
  throw HostError("no menu entry is labelled " + label + DidYouMean(label, GetMenuItemLabels()));
}

XSI::CStatus Host::RunCommand(const std::string& name, const XSI::CValueArray& args,
                              XSI::CValue& returnValue) {
  return state_->Execute(XSI::FromUtf8(name), args, returnValue);
}

XSI::Model Host::GetSceneRoot() const {
  return XSI::Model(state_->rootRef);
}

XSI::X3DObject Host::AddMesh(const std::string& name, Mesh mesh) {
  for (const auto& face : mesh.faces) {
    for (int index : face) {
      if (index < 0 || index >= mesh.points.GetCount()) {
        throw HostError("a face of " + name + " refers to point " + std::to_string(index) +
                        ", which does not exist");
      }
    }
  }
  BaseShape shape;
  shape.frames.push_back(std::move(mesh));
  return XSI::X3DObject(standin::RefOf(state_->AddObject(name, std::move(shape))));
}

XSI::X3DObject Host::AddGrid(const std::string& name, int nx, int ny, double size) {
  if (nx < 1 || ny < 1) throw HostError("a grid needs at least one point each way");
  // Widened before the product, since an int could overflow: 50000 by 50000 is 2500000000, more
  // than 32 bits with a sign can hold. 10000 by 10000 is exactly the limit and passes.
  if (static_cast<long long>(nx) * ny > 100000000LL)
    throw HostError("a grid of at most 1e8 points");
  return AddMesh(name, MakeGrid(nx, ny, size));
}

XSI::X3DObject Host::AddMeshSequence(const std::string& name, std::vector<Mesh> frames,
                                     int firstFrame) {
  // Without this check AddObject would put a single empty mesh in place of the missing frames.
  if (frames.empty()) throw HostError("a mesh sequence needs at least one frame");
  BaseShape shape;
  shape.frames = std::move(frames);
  shape.firstFrame = firstFrame;
  return XSI::X3DObject(standin::RefOf(state_->AddObject(name, std::move(shape))));
}

void Host::AddDeformation(const std::string& object, const Deformation& deformation) {
  if (deformation.kind == Deformation::Kind::Wave && deformation.wavelength == 0.0) {
    throw HostError("a wave needs a wavelength other than 0");
  }
  const_cast<SceneObject&>(ObjectOf(*state_, object))
      .primitive->shape.deformations.push_back(deformation);
  // Raises the revision, so that an evaluation cached before is no longer taken as current.
  state_->Changed();
}

void Host::AddKey(const std::string& object, const TransformKey& key) {
  auto& keys = const_cast<SceneObject&>(ObjectOf(*state_, object)).keys;
  // Finds the first key at or after the frame, which keeps the list sorted. With keys at 1 and 10,
  // a key at 5 goes in before 10, and one at 10 replaces the key there.
  const auto at = std::lower_bound(keys.begin(), keys.end(), key.frame,
                                   [](const TransformKey& k, double f) { return k.frame < f; });
  if (at != keys.end() && at->frame == key.frame) {
    *at = key;
  } else {
    keys.insert(at, key);
  }
  state_->Changed();
}

XSI::X3DObject Host::GetObject(const std::string& name) const {
  auto object = state_->FindObject(XSI::FromUtf8(name).GetStdWString());
  if (!object) throw HostError(state_->NoObject(name));
  return XSI::X3DObject(standin::RefOf(object));
}

bool Host::HasObject(const std::string& name) const {
  return state_->FindObject(XSI::FromUtf8(name).GetStdWString()) != nullptr;
}

// The new selection is built aside and moved in at the end, so an unknown name throws and leaves
// the old selection as it was. A name given twice is selected twice.
void Host::Select(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<SceneObject>> selection;
  for (const std::string& name : names) {
    auto object = state_->FindObject(XSI::FromUtf8(name).GetStdWString());
    if (!object) throw HostError(state_->NoObject(name));
    selection.push_back(object);
  }
  state_->selection = std::move(selection);
}

void Host::SetPositionCopies(bool copies) {
  state_->copyPositions = copies;
}

// Counts where a caller gives no frame of its own and no evaluation is under way; ResolveTime
// prefers the time being evaluated.
void Host::SetCurrentTime(double frame) {
  state_->currentTime = frame;
}
double Host::GetCurrentTime() const {
  return state_->currentTime;
}

void Host::SetFrameRate(double framesPerSecond) {
  // Written as a negation so that NaN, which is not greater than 0, is refused too; positive
  // infinity passes the first test and is caught by the second.
  if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond)) {
    throw HostError("the frame rate must be a positive number of frames per second, not " +
                    XSI::ToUtf8(XSI::CValue(framesPerSecond).GetAsText()));
  }
  state_->frameRate = framesPerSecond;
  state_->Changed();
}
double Host::GetFrameRate() const {
  return state_->frameRate;
}

namespace {

// Drops the cached stages first, so that nothing of an earlier evaluation is reused. The stack's
// size asks for the points after its last operator. A null result becomes an exception, so callers
// can dereference what they get.
SharedPositions EvaluateAfresh(HostState& state, PrimitiveData& primitive,
                               const std::string& object, double frame) {
  state.Invalidate(primitive);
  SharedPositions points = state.Evaluate(primitive, frame, primitive.stack.size());
  if (!points) throw HostError("the evaluation of " + object + " failed");
  return points;
}

}  // namespace

XSI::MATH::CVector3Array Host::EvaluatePoints(const std::string& object, double frame) {
  PrimitiveData& primitive = *ObjectOf(*state_, object).primitive;
  return *EvaluateAfresh(*state_, primitive, object, frame);
}

// Hands out the live list, not a copy: it grows with later evaluations, and ClearEvaluations
// empties it for a caller who still holds the reference.
const std::vector<EvaluationEntry>& Host::GetEvaluations() const {
  return state_->evaluations;
}

void Host::ClearEvaluations() {
  state_->evaluations.clear();
}

void Host::SetFolderChoice(const std::string& folder) {
  state_->folderChoice = folder;
}

Mesh Host::Evaluate(const std::string& object, double frame) {
  PrimitiveData& primitive = *ObjectOf(*state_, object).primitive;
  const SharedPositions points = EvaluateAfresh(*state_, primitive, object, frame);
  Mesh mesh;
  mesh.points = *points;
  // Faces hold while the operators keep the point count.
  const Mesh& base = state_->FacesAt(primitive, frame);
  // Face indexes refer to the base points. If the base has 4 points and the operators return 5,
  // the faces are left empty rather than tied to points they were not made for.
  if (base.points.GetCount() == points->GetCount()) mesh.faces = base.faces;
  return mesh;
}

std::vector<OperatorInfo> Host::GetOperators(const std::string& object) const {
  std::vector<OperatorInfo> operators;
  for (const auto& instance : ObjectOf(*state_, object).primitive->stack) {
    operators.push_back({Utf8(instance->type->Name()), Utf8(instance->Name())});
  }
  return operators;
}

XSI::CustomOperator Host::GetOperator(const std::string& object, int index) const {
  return XSI::CustomOperator(standin::RefOf(OperatorOf(*state_, object, index)));
}

std::vector<ParameterInfo> Host::GetParameters(const std::string& object, int index) const {
  std::vector<ParameterInfo> infos;
  // The handle returned by OperatorOf may be released before the first pass; the list stays valid
  // because the object's stack holds the instance too.
  for (const ParamValue& param : OperatorOf(*state_, object, index)->params) {
    const ParamDef& def = *param.def;
    ParameterInfo info;
    info.name = Utf8(def.name);
    info.displayName = Utf8(def.displayName);
    info.description = Utf8(def.description);
    info.dataType = def.dataType;
    info.flags = def.flags;
    info.builtIn = def.builtIn;
    info.value = param.value;
    info.defaultValue = def.defaultValue;
    info.minimum = def.minimum;
    info.maximum = def.maximum;
    info.suggestedMinimum = def.suggestedMinimum;
    info.suggestedMaximum = def.suggestedMaximum;
    infos.push_back(std::move(info));
  }
  return infos;
}

void Host::SetParameter(const std::string& object, int index, const std::string& parameter,
                        const XSI::CValue& value) {
  auto instance = OperatorOf(*state_, object, index);
  for (ParamValue& param : instance->params) {
    if (Utf8(param.def->name) != parameter) continue;
    XSI::CValue converted;
    // Converts into a separate value, so a failed conversion throws and leaves the parameter
    // unchanged.
    if (!ConvertToKind(value, param.def->dataType, converted)) {
      throw HostError("parameter " + parameter + " takes a " + DataTypeName(param.def->dataType) +
                      ", not " + Utf8(value.GetAsText()));
    }
    param.value = converted;
    state_->Changed();
    return;
  }
  std::vector<std::string> names;
  for (const ParamValue& param : instance->params) names.push_back(Utf8(param.def->name));
  throw HostError("operator " + Utf8(instance->Name()) + " has no parameter " + parameter +
                  DidYouMean(parameter, names));
}

LayoutNode Host::GetLayout(const std::string& object, int index) {
  return state_->BuildLayout(*OperatorOf(*state_, object, index)->type);
}

const std::vector<LogEntry>& Host::GetLog() const {
  return state_->log;
}
void Host::ClearLog() {
  state_->log.clear();
}

// Replaces the listener before it; an empty function turns the calls off, since Log tests for one.
void Host::SetLogListener(std::function<void(const LogEntry&)> listener) {
  state_->listener = std::move(listener);
}

// The swap empties the pending list in the same step, so a second call returns nothing until
// another error comes in. The entries in the log stay.
std::vector<std::string> Host::TakeErrors() {
  std::vector<std::string> errors;
  errors.swap(state_->pendingErrors);
  return errors;
}

}  // namespace standin
