#include <string>

#include "MessageText.h"
#include "ObjectRecording.h"
#include "PathConversion.h"
#include "PluginExports.h"
#include "PluginLog.h"
#include "RecordArguments.h"
#include "RecordSampling.h"

using namespace XSI;

namespace {

// Fails the run: logs why, and the command answers false.
CStatus Refuse(Context& ctxt, const std::wstring& message) {
  LogError(message);
  ctxt.PutAttribute(L"ReturnValue", CValue(false));
  return host::Ok();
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

  std::string path;
  const std::wstring badPath = ConvertWidePath(a.path.GetWideString(), path);
  if (!badPath.empty()) {
    return Refuse(ctxt, L"the point cache file path " + Quoted(a.pathText) +
                            L" has no file name on "
                            L"this system: " +
                            badPath + L"; nothing was written");
  }
  if (path.empty()) return Refuse(ctxt, L"no point cache file specified");
  // Nothing is written for arguments that make no cache that plays: any
  // earlier file of that name stays as it was, and the command says why.
  if (!badArgument.empty()) return Refuse(ctxt, NotRecorded(a.pathText, badArgument));
  const std::wstring badRange = RecordRangeProblem(a);
  if (!badRange.empty()) return Refuse(ctxt, NotRecorded(a.pathText, badRange));

  a.endFrame = WidenedEndFrame(a.startFrame, a.endFrame);
  const int numSamples = CountRecordSamples(a.startFrame, a.endFrame, a.step);
  const std::wstring layoutType = LayoutTypeWarning(a);
  if (!layoutType.empty()) LogWarning(layoutType);
  const std::wstring layoutName = LayoutNameWarning(a);
  if (!layoutName.empty()) LogWarning(layoutName);
  const std::wstring ptsStep = PtsStepWarning(a);
  if (!ptsStep.empty()) LogWarning(ptsStep);

  ObjectRecording recording(object, a.objectName.GetWideString(), path, a.pathText);
  SampleScratch scratch;
  const bool taken =
      ForEachSampleTime(a.startFrame, a.step, numSamples, [&](int sample, double time) {
        object.EvaluateAt(time);
        return recording.TakeSample(a, sample, numSamples, time, scratch);
      });
  if (!taken) return Refuse(ctxt, recording.Failure());
  if (!recording.Finish()) return Refuse(ctxt, recording.Failure());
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
