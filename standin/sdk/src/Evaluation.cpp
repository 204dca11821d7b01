// Evaluating a primitive: base shape, deformations, then the operator stack
// in the order applied. Stages are shared, never copied, from one operator to
// the next; only an operator's own output write makes a new array. Arrays
// are copy-on-write, and the host lets go of a stale result before the
// operator that made it runs again: an operator that keeps its output array
// then writes into memory nobody else holds, as with a host of its own.

#include <cmath>

#include "HostState.h"
#include "Shapes.h"

namespace standin {
namespace {

// More nesting than this means an operator keeps asking for geometry that
// depends on itself.
constexpr size_t kMaxNesting = 64;

struct FramePick {
  size_t first = 0;
  size_t second = 0;
  double mu = 0.0;
};

FramePick PickFrames(const BaseShape& shape, double time) {
  const size_t count = shape.frames.size();
  FramePick pick;
  if (count < 2 || !(time == time)) return pick;
  const double offset = std::min(std::max(time - shape.firstFrame, 0.0), double(count - 1));
  pick.first = static_cast<size_t>(std::floor(offset));
  pick.second = std::min(pick.first + 1, count - 1);
  pick.mu = offset - double(pick.first);
  return pick;
}

template <typename T>
std::vector<T> TakeBuffer(std::vector<std::vector<T>>& buffers) {
  if (buffers.empty()) return {};
  std::vector<T> buffer = std::move(buffers.back());
  buffers.pop_back();
  return buffer;
}

// The object an Update was given last time, when nothing else holds it
// any more (its fields are set again by the caller); a new one otherwise.
std::shared_ptr<PrimitiveObject> Reused(std::shared_ptr<PrimitiveObject>& kept,
                                        PrimitiveObject::Port port) {
  if (!kept || kept.use_count() > 1 || kept->port != port) {
    kept = std::make_shared<PrimitiveObject>(nullptr, port);
  }
  return kept;
}

std::shared_ptr<OutputSlot> ReusedSlot(std::shared_ptr<OutputSlot>& kept) {
  if (!kept || kept.use_count() > 1) kept = std::make_shared<OutputSlot>();
  kept->open = true;
  // The last result's holder, for this one's, where the host let go of it;
  // emptied first, so that the positions it held are the plug-in's alone.
  if (kept->spare && kept->spare.use_count() > 1) kept->spare.reset();
  if (kept->spare) *kept->spare = Positions();
  return kept;
}

std::shared_ptr<OperatorContextObject> ReusedContext(OperatorInstance& instance) {
  std::shared_ptr<OperatorContextObject>& kept = instance.context;
  if (!kept || kept.use_count() > 1) {
    kept = std::make_shared<OperatorContextObject>(XSI::CRef(), &instance, 0.0, XSI::CRef(),
                                                   XSI::CRef());
  }
  kept->attributes.clear();
  return kept;
}

// After an Update: what was given to it holds nothing any more (no scene
// data, no positions), or, where the plug-in kept a handle of it, is left
// to the plug-in as it was.
void Empty(std::shared_ptr<PrimitiveObject>& port) {
  if (!port) return;
  if (port.use_count() > 1) {
    port.reset();
    return;
  }
  port->data.reset();
  port->input.reset();
  port->slot.reset();
  if (port->geometry && port->geometry.use_count() > 1) port->geometry.reset();
  if (port->geometry) {
    port->geometry->points.reset();
    port->geometry->slot.reset();
  }
}

void Empty(std::shared_ptr<OutputSlot>& slot) {
  if (slot && slot.use_count() > 1) slot.reset();
}

void Empty(std::shared_ptr<OperatorContextObject>& context) {
  if (!context) return;
  if (context.use_count() > 1) {
    context.reset();
    return;
  }
  context->source = XSI::CRef();
  context->input = XSI::CRef();
  context->output = XSI::CRef();
  context->attributes.clear();
}

}  // namespace

const Mesh& HostState::FacesAt(const PrimitiveData& primitive, double time) const {
  const FramePick pick = PickFrames(primitive.shape, time);
  return primitive.shape.frames[pick.mu < 0.5 ? pick.first : pick.second];
}

SharedPositions HostState::BasePoints(const PrimitiveData& primitive, double time) const {
  const FramePick pick = PickFrames(primitive.shape, time);
  SharedPositions base = primitive.framePoints[pick.first];
  if (pick.mu > 0.0) {
    const Positions& a = *primitive.framePoints[pick.first];
    const Positions& b = *primitive.framePoints[pick.second];
    if (a.GetCount() == b.GetCount()) {
      auto blended = std::make_shared<Positions>(a.GetCount());
      XSI::MATH::CVector3* out = blended->GetArray();
      const XSI::MATH::CVector3* pa = a.GetArray();
      const XSI::MATH::CVector3* pb = b.GetArray();
      const double mu = pick.mu;
      for (int i = 0; i < a.GetCount(); ++i) {
        out[i].Set(pa[i].GetX() + (pb[i].GetX() - pa[i].GetX()) * mu,
                   pa[i].GetY() + (pb[i].GetY() - pa[i].GetY()) * mu,
                   pa[i].GetZ() + (pb[i].GetZ() - pa[i].GetZ()) * mu);
      }
      base = blended;
    } else if (pick.mu >= 0.5) {
      // Frames of different point counts cannot blend: take the nearer.
      base = primitive.framePoints[pick.second];
    }
  }
  if (primitive.shape.deformations.empty()) return base;
  auto deformed = std::make_shared<Positions>(*base);
  for (const Deformation& deformation : primitive.shape.deformations) {
    ApplyDeformation(deformation, time, *deformed);
  }
  return deformed;
}

SharedPositions HostState::Evaluate(PrimitiveData& primitive, double time, size_t upTo) {
  if (evaluating.size() >= kMaxNesting) {
    Error("evaluation nested too deeply: an operator asks for geometry that depends on itself");
    return nullptr;
  }
  const std::uint64_t startRevision = revision;
  // A copy of the handles: an Update may change the stack it runs in. It
  // goes into a buffer that an earlier evaluation left, as do the stages.
  std::vector<std::shared_ptr<OperatorInstance>> stack = TakeBuffer(stackBuffers);
  stack.assign(primitive.stack.begin(), primitive.stack.end());
  upTo = std::min(upTo, stack.size());
  const bool whole = upTo == stack.size();
  std::vector<SharedPositions> stages;
  // A whole evaluation replaces the one kept: its stages, the operators'
  // previous results among them, are stale from here on.
  if (whole) {
    Invalidate(primitive);
    stages.swap(primitive.cache.stages);
  }
  evaluating.push_back(time);
  stages.reserve(upTo + 1);
  stages.push_back(BasePoints(primitive, time));
  for (size_t k = 0; k < upTo && stages.back(); ++k) {
    stages.push_back(RunOperator(stack[k], k, time, stages.back()));
  }
  evaluating.pop_back();
  stack.clear();
  stackBuffers.push_back(std::move(stack));
  SharedPositions result = stages.back();
  if (result && whole && revision == startRevision) {
    primitive.cache.time = time;
    primitive.cache.revision = startRevision;
    primitive.cache.stages = std::move(stages);
  }
  return result;
}

SharedPositions HostState::EvaluateCached(PrimitiveData& primitive, double time) {
  const Evaluation& cache = primitive.cache;
  if (!cache.stages.empty() && cache.time == time && cache.revision == revision) {
    return cache.stages.back();
  }
  return Evaluate(primitive, time, primitive.stack.size());
}

SharedPositions HostState::RunOperator(const std::shared_ptr<OperatorInstance>& owner, size_t index,
                                       double time, const SharedPositions& input) {
  OperatorInstance& instance = *owner;
  if (instance.terminated || !instance.type->plugin) return input;
  // "Mute" is always the first parameter.
  if (static_cast<bool>(instance.params.front().value)) return input;
  // Found once: a lookup by name at every evaluation would cost as much as
  // a small operator's whole work.
  OperatorType& type = *instance.type;
  if (!type.update) type.update = Require(*type.plugin, Utf8(type.Name()) + "_Update");
  if (!type.update) return input;

  std::shared_ptr<PrimitiveData> self = instance.output.lock();
  std::shared_ptr<PrimitiveObject> inputPort =
      Reused(instance.inputPort, PrimitiveObject::Port::Input);
  inputPort->data = instance.foreignInput ? instance.foreignInput : self;
  inputPort->time = time;
  if (instance.foreignInput) {
    inputPort->stage = static_cast<int>(instance.foreignInput->stack.size());
    inputPort->input = EvaluateCached(*instance.foreignInput, time);
    if (!inputPort->input) {
      inputPort.reset();
      Empty(instance.inputPort);
      return input;
    }
  } else {
    inputPort->stage = static_cast<int>(index);
    inputPort->input = input;
  }
  std::shared_ptr<OutputSlot> slot = ReusedSlot(instance.slot);
  slot->expectedCount = input->GetCount();
  std::shared_ptr<PrimitiveObject> outputPort =
      Reused(instance.outputPort, PrimitiveObject::Port::Output);
  outputPort->data = self;
  outputPort->time = time;
  outputPort->stage = 0;
  outputPort->input = input;
  outputPort->slot = slot;

  std::shared_ptr<OperatorContextObject> contextObject = ReusedContext(instance);
  contextObject->source = standin::RefOf(owner);
  contextObject->userData = &instance.userData;
  contextObject->instance = &instance;
  contextObject->time = time;
  contextObject->input = standin::RefOf(inputPort);
  contextObject->output = standin::RefOf(outputPort);
  XSI::CRef context = standin::RefOf(contextObject);
  const XSI::CStatus status = type.update(context);
  slot->open = false;
  SharedPositions result = slot->result;
  slot->spare = std::move(slot->result);
  slot->result.reset();
  // Only the instance holds what it was given now, unless the plug-in kept
  // a handle of it.
  context = XSI::CRef();
  contextObject.reset();
  inputPort.reset();
  outputPort.reset();
  slot.reset();
  Empty(instance.context);
  Empty(instance.inputPort);
  Empty(instance.outputPort);
  Empty(instance.slot);
  if (!status.Succeeded()) {
    Log(XSI::siWarningMsg,
        "operator " + Utf8(instance.Name()) + ": " + Utf8(type.Name()) + "_Update returned " +
            Hex(status),
        true);
  }
  return result ? result : input;
}

}  // namespace standin
