// The operator instance's life: one OperatorInstance (its cache reader) per
// instance, created at Init, asked for positions at every Update, closed and
// freed at Term. What keeps a cache from playing is logged once, as a
// warning, when it changes (PlaybackWarnings).

#include <cfloat>
#include <cstring>
#include <string>

#include "FrameSampling.h"
#include "OperatorInstance.h"
#include "PathConversion.h"
#include "PluginExports.h"

namespace {

OperatorInstance* InstanceOf(const XSI::Context& ctxt) {
  return static_cast<OperatorInstance*>(static_cast<void*>(ctxt.GetUserData()));
}

// The names an evaluation reads, made once: making each from its literal at
// every evaluation costs more than sampling a small mesh.
struct ParameterNames {
  XSI::CString fileName{L"FileName"};
  XSI::CString influence{L"Influence"};
  XSI::CString timeWarp{L"TimeWarp"};
  XSI::CString offset{L"Offset"};
  XSI::CString customFrame{L"customFrame"};
  XSI::CString useCustomPlayback{L"UseCustomPlayback"};
  XSI::CString loadOption{L"LoadOption"};
  XSI::CString useYUp{L"UseYUp"};
  XSI::CString interpolation{L"Interpolation"};
  XSI::CString hermiteTension{L"HermiteTension"};
  XSI::CString hermiteBias{L"HermiteBias"};
};

const ParameterNames& Names() {
  static const ParameterNames names;
  return names;
}

}  // namespace

XSI::CStatus ZE_VazarErore_Init(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  ctxt.PutUserData(XSI::CValue(static_cast<void*>(new OperatorInstance())));
  return host::Ok();
}

XSI::CStatus ZE_VazarErore_Update(XSI::CRef& in_ctxt) {
  XSI::OperatorContext ctxt(in_ctxt);
  XSI::Primitive input(static_cast<XSI::CRef>(ctxt.GetInputValue(0, 0, 0)));
  XSI::Geometry geometry = input.GetGeometry(DBL_MAX);
  if (!geometry.IsValid()) return host::InvalidArgument();

  const ParameterNames& name = Names();
  const XSI::CString fileName = ctxt.GetParameterValue(name.fileName);
  const double influence = ctxt.GetParameterValue(name.influence);
  const double timeWarp = ctxt.GetParameterValue(name.timeWarp);
  double time = ctxt.GetTime().GetTime(0);
  const int offset = ctxt.GetParameterValue(name.offset);
  const double customFrame = ctxt.GetParameterValue(name.customFrame);
  const bool useCustomPlayback = ctxt.GetParameterValue(name.useCustomPlayback);
  const int loadOption = ctxt.GetParameterValue(name.loadOption);
  const bool useYUp = ctxt.GetParameterValue(name.useYUp);
  const int mode = ctxt.GetParameterValue(name.interpolation);
  const double tension = ctxt.GetParameterValue(name.hermiteTension);
  const double bias = ctxt.GetParameterValue(name.hermiteBias);

  OperatorInstance* instance = InstanceOf(ctxt);
  XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();

  // A path that cannot be converted whole is a file that cannot be opened:
  // a shortened name could open some other file.
  if (instance != nullptr) {
    PointCacheCore& cache = instance->cache;
    const wchar_t* const file = fileName.GetWideString();
    std::wstring fault;
    char path[kPathBufferSize];
    bool played = false;
    if (!ConvertWidePath(file, path)) {
      fault = PathFault(file);
    } else {
      // Another cache: the output kept for the last one goes.
      if (std::strcmp(path, cache.GetFileName()) != 0) instance->positions.Release();
      if (cache.OpenCache(path, loadOption) < 0) {
        // No file chosen yet is the state of every new operator, not a fault.
        if (cache.GetOpenReason() != OpenReason::kNoFileName) fault = OpenFault(file, cache);
      } else {
        if (useCustomPlayback) time = customFrame;
        fault = PlaybackFault(file, cache, positions.GetCount(), time, timeWarp, offset, mode);
        CalculatePosArray(&cache, time, timeWarp, offset, influence, geometry, positions, useYUp,
                          mode, tension, bias, &instance->positions);
        played = true;
        // "frame": the file is open only while an evaluation reads it.
        if (loadOption == pcformat::kLoadFrame) cache.Close();
      }
    }
    // Without a cache the input passes through: nothing to keep for it.
    if (!played) instance->positions.Release();
    instance->warnings.Note(fault, ctxt);
  }

  // The output always receives a full array: the input passes through when
  // nothing could be read.
  XSI::Primitive output(static_cast<XSI::CRef>(ctxt.GetOutputTarget()));
  XSI::CStatus written = output.GetGeometry(DBL_MAX).GetPoints().PutPositionArray(positions);
  if (instance != nullptr) instance->positions.Keep(positions);
  if (!host::Succeeded(written)) return written;
  return host::Ok();
}

XSI::CStatus ZE_VazarErore_Term(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  OperatorInstance* instance = InstanceOf(ctxt);
  if (instance != nullptr) {
    instance->cache.Close();
    delete instance;
  }
  return host::Ok();
}
