#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "MessageText.h"
#include "PathConversion.h"
#include "PluginExports.h"
#include "PluginLog.h"
#include "PointCacheCore.h"
#include "RecordArguments.h"
#include "RecordSampling.h"
#include "SceneAxes.h"

using namespace XSI;
using namespace XSI::MATH;

namespace {

// Fails the run: logs why, and the command answers false.
CStatus Refuse(Context& ctxt, const std::wstring& message) {
  LogError(message);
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
  if (cache.LostEarlierContent()) return WhatBecameOf(path, cache);
  return L"the point cache file " + Quoted(path) + L" was not written (" +
         WideText(cache.GetErrorText()) + L")";
}

// A stored value that is no finite number: the scene's own (NaN or
// infinity), or one beyond the 32-bit floats a cache holds. Said once the
// write was given up, with what became of the file.
std::wstring NotFinite(const RecordArguments& a, double time, int point, const Triple<double>& p,
                       const PointCacheCore& cache) {
  const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  return L"point " + NumberText(point) + L" of " + Quoted(a.objectName.GetWideString()) +
         L" lies at (" + NumberText(p.x) + L", " + NumberText(p.y) + L", " + NumberText(p.z) +
         L") at frame " + NumberText(time) +
         (finite ? L", beyond the 32-bit floats a cache stores"
                 : L", which is not a finite position") +
         L"; recording stopped and " + WhatBecameOf(a.pathText, cache);
}

// Stores a scene position in the cache's axes (SceneAxes.h) as float32; false
// when a stored value is no finite number. The sum, in doubles, overflows
// for no float, so one test serves the three.
inline bool StoreFinite(const Triple<double>& scene, float* stored) {
  const Triple<double> cached = CacheFromScene(scene);
  stored[0] = static_cast<float>(cached.x);
  stored[1] = static_cast<float>(cached.y);
  stored[2] = static_cast<float>(cached.z);
  return std::isfinite(static_cast<double>(stored[0]) + stored[1] + stored[2]);
}

}  // namespace

XSI::CStatus RecordPointCache_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Command command(ctxt.GetSource());
  // Callers pass arguments by position, so the order is the interface; an
  // argument left out takes its default, of the kind given here.
  ArgumentArray args = command.GetArguments();
  for (int position = 0; position < kRecordArgumentCount; ++position) {
    args.Add(kRecordArguments[position].name, DefaultRecordArgument(position));
  }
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
    LogError(NotRecorded(a.pathText, L"there is no object " + Quoted(a.objectName.GetWideString()) +
                                         L" in the scene"));
    return host::InvalidArgument();
  }

  char path[kPathBufferSize] = {};
  const bool converted = ConvertWidePath(a.path.GetWideString(), path);
  PointCacheCore cache;
  if (converted && path[0] == '\0') return Refuse(ctxt, L"no point cache file specified");
  if (!converted) {
    return Refuse(ctxt, L"the point cache file path " + Quoted(a.pathText) +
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
  if (!ptsStep.empty()) LogWarning(ptsStep);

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
      // A cache of no points holds nothing to play; an earlier one stays.
      if (numPoints == 0) {
        return Refuse(ctxt,
                      NotRecorded(a.pathText, Quoted(a.objectName.GetWideString()) +
                                                  L" has no points at frame " + NumberText(time)));
      }
      if (cache.WriteCache(path, numPoints, static_cast<float>(a.startFrame),
                           static_cast<float>(a.step), numSamples, a.pcType) < 0) {
        return Refuse(ctxt, NotWritten(a.pathText, cache));
      }
      values.reset(new (std::nothrow) float[3 * static_cast<std::size_t>(numPoints)]);
      if (!values) {
        cache.DiscardWrite();
        return Refuse(ctxt, L"not enough memory to record " + NumberText(numPoints) + L" points; " +
                                WhatBecameOf(a.pathText, cache));
      }
    } else if (count != numPoints) {
      // A sample of another size would no longer match the header.
      cache.DiscardWrite();
      return Refuse(ctxt, L"the point count of " + Quoted(a.objectName.GetWideString()) +
                              L" changed from " + NumberText(numPoints) + L" to " +
                              NumberText(count) + L" at frame " + NumberText(time) +
                              L"; recording stopped and " + WhatBecameOf(a.pathText, cache));
    }

    // The whole sample goes to the file in one write, once every value of it
    // is a finite float: a cache that holds no number where a point should
    // be plays that point nowhere.
    float* stored = values.get();
    bool finite = true;
    if (a.worldSpace) {
      for (int j = 0; j < count; ++j, stored += 3) {
        const host::Xyz v = host::Coordinates(MapObjectPositionToWorldSpace(global, positions[j]));
        finite &= StoreFinite({v.x, v.y, v.z}, stored);
      }
    } else {
      const double* xyz = host::ReadableValues(positions);
      for (int j = 0; j < count; ++j, xyz += 3, stored += 3) {
        finite &= StoreFinite({xyz[0], xyz[1], xyz[2]}, stored);
      }
    }
    if (!finite) {
      for (int j = 0; j < count; ++j) {
        const float* v = values.get() + 3 * static_cast<std::size_t>(j);
        if (std::isfinite(static_cast<double>(v[0]) + v[1] + v[2])) continue;
        // The position as the object holds it when that is already no finite
        // number, else the one stored.
        host::Xyz p = host::Coordinates(positions[j]);
        if (a.worldSpace && std::isfinite(p.x + p.y + p.z)) {
          p = host::Coordinates(MapObjectPositionToWorldSpace(global, positions[j]));
        }
        cache.DiscardWrite();
        return Refuse(ctxt, NotFinite(a, time, j, {p.x, p.y, p.z}, cache));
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
