#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "MessageText.h"
#include "PathConversion.h"
#include "PluginExports.h"
#include "PointCacheCore.h"
#include "RecordArguments.h"
#include "RecordSampling.h"

using namespace XSI;
using namespace XSI::MATH;

namespace {

// Fails the run: logs why, and the command answers false.
CStatus Refuse(Context& ctxt, const std::wstring& message) {
  host::LogError(message);
  ctxt.PutAttribute(L"ReturnValue", CValue(false));
  return host::Ok();
}

// What a run that stopped left of the file: the core leaves any earlier file
// of that name as it was, unless it was writing the file in place (a file
// with other names), which then lost its earlier content.
std::wstring WhatBecameOf(const std::wstring& path, const PointCacheCore& cache) {
  if (!cache.LostEarlierContent())
    return L"the point cache file " + Quoted(path) + L" was not written";
  return L"the point cache file " + Quoted(path) + L" could not be written whole (" +
         WideText(cache.GetErrorText()) + L")";
}

// Names the file and the reason.
std::wstring NotWritten(const std::wstring& path, const PointCacheCore& cache) {
  if (cache.LostEarlierContent()) return L"RO_Rezed: " + WhatBecameOf(path, cache);
  return L"RO_Rezed: the point cache file " + Quoted(path) + L" was not written (" +
         WideText(cache.GetErrorText()) + L")";
}

}  // namespace

XSI::CStatus RecordPointCache_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Command command(ctxt.GetSource());
  // Callers pass arguments by position, so the order is the interface; an
  // argument left out takes its default, of the kind given here.
  ArgumentArray args = command.GetArguments();
  args.Add(L"pcFile", CValue(CString()));
  args.Add(L"objName", CValue(CString()));
  args.Add(L"startFrame", CValue(0.0));
  args.Add(L"endFrame", CValue(0.0));
  args.Add(L"sampling", CValue(0.0));
  args.Add(L"pcType", CValue(0));
  args.Add(L"globalCoords", CValue(true));
  command.EnableReturnValue(true);
  return host::Ok();
}

XSI::CStatus RecordPointCache_Execute(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  RecordArguments a;
  const std::wstring badArgument = ReadRecordArguments(ctxt.GetAttribute(L"Arguments"), a);

  // The object comes first: a missing object is the caller's error even
  // when the path is missing too.
  Application app;
  const CStringArray anyFamily;
  X3DObject object = app.GetActiveSceneRoot().FindChild(a.objectName, CString(), anyFamily, true);
  if (!object.IsValid()) {
    host::LogError(NotRecorded(
        a.pathText,
        L"there is no object " + Quoted(a.objectName.GetWideString()) + L" in the scene"));
    return host::InvalidArgument();
  }

  char path[kPathBufferSize] = {};
  const bool converted = ConvertWidePath(a.path.GetWideString(), path);
  PointCacheCore cache;
  if (converted && path[0] == '\0') return Refuse(ctxt, L"RO_Rezed: no point cache file specified");
  if (!converted) {
    return Refuse(ctxt, L"RO_Rezed: the point cache file path " + Quoted(a.pathText) +
                            L" is too long or cannot be encoded in the current locale; nothing "
                            L"was written");
  }
  // Nothing is written for arguments that make no cache that plays: any
  // earlier file of that name stays as it was, and the command says why.
  if (!badArgument.empty()) return Refuse(ctxt, NotRecorded(a.pathText, badArgument));
  const std::wstring badRange = RecordRangeProblem(a);
  if (!badRange.empty()) return Refuse(ctxt, NotRecorded(a.pathText, badRange));

  a.endFrame = WidenedEndFrame(a.startFrame, a.endFrame);
  const int numSamples = CountRecordSamples(a.startFrame, a.endFrame, a.step);
  const std::wstring ptsStep = PtsStepWarning(a);
  if (!ptsStep.empty()) host::LogWarning(ptsStep);

  int numPoints = 0;
  std::unique_ptr<float[]> values;  // one sample as the file stores it
  double time = a.startFrame;
  for (int sample = 0; sample < numSamples; ++sample) {
    object.EvaluateAt(time);
    Geometry geometry = object.GetActivePrimitive(time).GetGeometry(time);
    const CTransformation global = object.GetKinematics().GetGlobal().GetTransform(time);
    const CVector3Array positions = geometry.GetPoints().GetPositionArray();
    const int count = positions.GetCount();

    // The file is created only once the first sample says how many points
    // every sample must hold.
    if (sample == 0) {
      numPoints = count;
      if (cache.WriteCache(path, numPoints, static_cast<float>(a.startFrame),
                           static_cast<float>(a.step), numSamples, a.pcType) < 0) {
        return Refuse(ctxt, NotWritten(a.pathText, cache));
      }
      values.reset(new (std::nothrow) float[3 * static_cast<std::size_t>(numPoints)]);
      if (!values) {
        cache.DiscardWrite();
        return Refuse(ctxt, L"RO_Rezed: not enough memory to record " + NumberText(numPoints) +
                                L" points; " + WhatBecameOf(a.pathText, cache));
      }
    } else if (count != numPoints) {
      // A sample of another size would no longer match the header.
      cache.DiscardWrite();
      return Refuse(ctxt, L"RO_Rezed: the point count of " + Quoted(a.objectName.GetWideString()) +
                              L" changed from " + NumberText(numPoints) + L" to " +
                              NumberText(count) + L" at frame " + NumberText(time) +
                              L"; recording stopped and " + WhatBecameOf(a.pathText, cache));
    }

    // Scene (x, y, z) is stored as (x, -z, y): the cache is Z-up. The whole
    // sample goes to the file in one write.
    float* stored = values.get();
    if (a.worldSpace) {
      for (int j = 0; j < count; ++j, stored += 3) {
        const host::Xyz v = host::Coordinates(MapObjectPositionToWorldSpace(global, positions[j]));
        stored[0] = static_cast<float>(v.x);
        stored[1] = static_cast<float>(-v.z);
        stored[2] = static_cast<float>(v.y);
      }
    } else {
      const double* xyz = host::ReadableValues(positions);
      for (int j = 0; j < count; ++j, xyz += 3, stored += 3) {
        stored[0] = static_cast<float>(xyz[0]);
        stored[1] = static_cast<float>(-xyz[2]);
        stored[2] = static_cast<float>(xyz[1]);
      }
    }
    cache.WriteFloats(values.get(), 3 * std::int64_t{count});
    if (cache.HasWriteError()) {
      const std::wstring message = NotWritten(a.pathText, cache);
      cache.DiscardWrite();
      return Refuse(ctxt, message);
    }
    // Sample times are a running sum of the steps, so that each sample lies
    // one step after the one before as the host evaluates it; start + k *
    // step rounds differently for steps such as 0.1.
    time += a.step;
  }

  cache.Close();
  if (cache.HasWriteError()) return Refuse(ctxt, NotWritten(a.pathText, cache));
  ctxt.PutAttribute(L"ReturnValue", CValue(true));
  return host::Ok();
}

// The command holds nothing between runs, so these have nothing to release.
XSI::CStatus RecordPointCache_Term(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return host::Ok();
}

XSI::CStatus RecordPointCache_Unload(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return host::Ok();
}

XSI::CStatus RecordPointCache_Reload(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return host::Ok();
}
