#include <string>

#include "PathConversion.h"
#include "PluginExports.h"
#include "PointCacheCore.h"
#include "RecordSampling.h"

using namespace XSI;
using namespace XSI::MATH;

namespace {

// Everything one run of the command reads from its arguments.
struct RecordArguments {
  CString path;
  CString objectName;
  double startFrame = 0.0;
  double endFrame = 0.0;
  double step = 0.0;
  int pcType = 0;
  bool worldSpace = true;
};

RecordArguments ReadArguments(const Context& ctxt) {
  const CValueArray args = ctxt.GetAttribute(L"Arguments");
  RecordArguments a;
  a.path = args[0].GetAsText();
  a.objectName = args[1].GetAsText();
  a.startFrame = args[2];
  a.endFrame = args[3];
  a.step = args[4];
  a.pcType = args[5];
  a.worldSpace = args[6];
  return a;
}

CString Quoted(const CString& text) {
  CString quoted(L"\"");
  quoted += text;
  quoted += L"\"";
  return quoted;
}

CString Number(double value) {
  return CValue(value).GetAsText();
}

void LogError(const CString& message) {
  Application().LogMessage(message, siErrorMsg);
}

// Fails the run: logs why, and the command answers false.
CStatus Refuse(Context& ctxt, const CString& message) {
  LogError(message);
  ctxt.PutAttribute(L"ReturnValue", CValue(false));
  return CStatus::OK;
}

// Names the file and the reason; the core leaves any earlier file of that
// name as it was.
CString NotWritten(const CString& path, const PointCacheCore& cache) {
  CString message(L"RO_Rezed: the point cache file ");
  message += Quoted(path);
  message += L" was not written (";
  message += CString(cache.GetErrorText());
  message += L")";
  return message;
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
  return CStatus::OK;
}

XSI::CStatus RecordPointCache_Execute(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  RecordArguments a = ReadArguments(ctxt);
  a.endFrame = WidenedEndFrame(a.startFrame, a.endFrame);

  // The object comes first: a missing object is the caller's error even
  // when the path is missing too.
  Application app;
  const CStringArray anyFamily;
  X3DObject object = app.GetActiveSceneRoot().FindChild(a.objectName, CString(), anyFamily, true);
  if (!object.IsValid()) return CStatus::InvalidArgument;

  char path[kPathBufferSize] = {};
  const bool converted = ConvertWidePath(a.path.GetWideString(), path);
  PointCacheCore cache;
  if (converted && path[0] == '\0') return Refuse(ctxt, L"RO_Rezed: no point cache file specified");
  if (!converted) {
    CString message(L"RO_Rezed: the point cache file path ");
    message += Quoted(a.path);
    message += L" is too long or cannot be encoded in the current locale; nothing was written";
    return Refuse(ctxt, message);
  }

  const int numSamples = CountRecordSamples(a.startFrame, a.endFrame, a.step);
  if (numSamples > 0 && a.pcType == pcformat::kPts && !pcformat::PtsHoldsStep(a.step)) {
    CString message(L"RO_Rezed: the PTS layout stores whole-frame steps only; ");
    message += Quoted(a.path);
    message += L" is recorded with a step of ";
    message += Number(a.step);
    message += L" frames and will play back with different timing";
    app.LogMessage(message, siWarningMsg);
  }

  int numPoints = 0;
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
        return Refuse(ctxt, NotWritten(a.path, cache));
      }
    } else if (count != numPoints) {
      // A sample of another size would no longer match the header.
      cache.DiscardWrite();
      CString message(L"RO_Rezed: the point count of ");
      message += Quoted(a.objectName);
      message += L" changed from ";
      message += Number(numPoints);
      message += L" to ";
      message += Number(count);
      message += L" at frame ";
      message += Number(time);
      message += L"; recording stopped and the point cache file ";
      message += Quoted(a.path);
      message += L" was not written";
      return Refuse(ctxt, message);
    }

    const CVector3* p = positions.GetArray();
    for (int j = 0; j < count; ++j) {
      const CVector3 v = a.worldSpace ? MapObjectPositionToWorldSpace(global, p[j]) : p[j];
      cache.Write(v.GetX());
      cache.Write(-v.GetZ());
      cache.Write(v.GetY());
    }
    if (cache.HasWriteError()) {
      const CString message = NotWritten(a.path, cache);
      cache.DiscardWrite();
      return Refuse(ctxt, message);
    }
    // A running sum rather than start + k * step, so that the sample times
    // stay those of caches recorded before.
    time += a.step;
  }

  cache.Close();
  if (cache.HasWriteError()) return Refuse(ctxt, NotWritten(a.path, cache));
  ctxt.PutAttribute(L"ReturnValue", CValue(true));
  return CStatus::OK;
}

// The command holds nothing between runs, so these have nothing to release.
XSI::CStatus RecordPointCache_Term(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return CStatus::OK;
}

XSI::CStatus RecordPointCache_Unload(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return CStatus::OK;
}

XSI::CStatus RecordPointCache_Reload(XSI::CRef& in_ctxt) {
  Command command(Context(in_ctxt).GetSource());
  return CStatus::OK;
}
