// The operator instance's life: one OperatorInstance (its cache reader) per
// instance, created at Init, asked for positions at every Update, closed and
// freed at Term. What keeps a cache from playing is logged once, as a
// warning, when it changes (PlaybackWarnings).

#include <cfloat>
#include <string>

#include "FrameSampling.h"
#include "OperatorInstance.h"
#include "PathConversion.h"
#include "PluginExports.h"

namespace {

OperatorInstance* InstanceOf(const XSI::Context& ctxt) {
  return static_cast<OperatorInstance*>(static_cast<void*>(ctxt.GetUserData()));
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

  const XSI::CString fileName = ctxt.GetParameterValue(L"FileName");
  const double influence = ctxt.GetParameterValue(L"Influence");
  const double timeWarp = ctxt.GetParameterValue(L"TimeWarp");
  double time = ctxt.GetTime().GetTime(0);
  const int offset = ctxt.GetParameterValue(L"Offset");
  const double customFrame = ctxt.GetParameterValue(L"customFrame");
  const bool useCustomPlayback = ctxt.GetParameterValue(L"UseCustomPlayback");
  const int loadOption = ctxt.GetParameterValue(L"LoadOption");
  const bool useYUp = ctxt.GetParameterValue(L"UseYUp");
  const int mode = ctxt.GetParameterValue(L"Interpolation");
  const double tension = ctxt.GetParameterValue(L"HermiteTension");
  const double bias = ctxt.GetParameterValue(L"HermiteBias");

  OperatorInstance* instance = InstanceOf(ctxt);
  XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();

  // A path that cannot be converted whole is a file that cannot be opened:
  // a shortened name could open some other file.
  if (instance != nullptr) {
    PointCacheCore& cache = instance->cache;
    const wchar_t* const file = fileName.GetWideString();
    std::wstring fault;
    char path[kPathBufferSize];
    if (!ConvertWidePath(file, path)) {
      fault = PathFault(file);
    } else if (cache.OpenCache(path, loadOption) < 0) {
      // No file chosen yet is the state of every new operator, not a fault.
      if (cache.GetOpenReason() != OpenReason::kNoFileName) fault = OpenFault(file, cache);
    } else {
      if (useCustomPlayback) time = customFrame;
      fault = PlaybackFault(file, cache, positions.GetCount(), time, timeWarp, offset, mode);
      CalculatePosArray(&cache, time, timeWarp, offset, influence, geometry, positions, useYUp,
                        mode, tension, bias);
      // "frame": the file is open only while an evaluation reads it.
      if (loadOption == pcformat::kLoadFrame) cache.Close();
    }
    instance->warnings.Note(fault, ctxt);
  }

  // The output always receives a full array: the input passes through when
  // nothing could be read.
  XSI::Primitive output(static_cast<XSI::CRef>(ctxt.GetOutputTarget()));
  XSI::CStatus written = output.GetGeometry(DBL_MAX).GetPoints().PutPositionArray(positions);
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
