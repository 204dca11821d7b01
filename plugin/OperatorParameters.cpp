// The operator's eleven parameters: the one place that fixes their names,
// types, flags, defaults and ranges. Each value keeps the kind it is written
// in (an integer 100 among doubles, a boolean minimum of true above integer
// maxima of 0), since the host keeps the kinds it is given.

#include "PluginExports.h"

namespace {

// The host's data type codes and parameter flags.
constexpr int kTypeInteger = 3;
constexpr int kTypeDouble = 5;
constexpr int kTypeString = 8;
constexpr int kTypeBoolean = 11;
constexpr int kAnimatablePersistable = 5;
constexpr int kPersistable = 4;

struct ParameterRow {
  const wchar_t* scriptName;
  int dataType;
  int flags;
  const wchar_t* displayName;
  const wchar_t* description;
  XSI::CValue defaultValue;
  XSI::CValue minimum;
  XSI::CValue maximum;
  XSI::CValue suggestedMinimum;
  XSI::CValue suggestedMaximum;
};

}  // namespace

XSI::CStatus ZE_VazarErore_Define(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  XSI::CustomOperator op(ctxt.GetSource());
  op.PutAlwaysEvaluate(true);

  const XSI::CValue none{XSI::CString()};
  const ParameterRow rows[] = {
      {L"FileName", kTypeString, kAnimatablePersistable, L"FileName", L"specify cache file here",
       none, none, none, none, none},
      {L"Offset", kTypeDouble, kAnimatablePersistable, L"Offset", L"", XSI::CValue(0.0),
       XSI::CValue(-9999.0), XSI::CValue(9999.0), XSI::CValue(-100.0), XSI::CValue(100)},
      {L"Influence", kTypeDouble, kAnimatablePersistable, L"Influence", L"", XSI::CValue(1.0),
       XSI::CValue(0.0), XSI::CValue(1.0), XSI::CValue(0.0), XSI::CValue(1.0)},
      {L"TimeWarp", kTypeDouble, kAnimatablePersistable, L"Time Warp", L"", XSI::CValue(1.0),
       XSI::CValue(0.0), XSI::CValue(1000.0), XSI::CValue(0.0), XSI::CValue(10.0)},
      {L"UseCustomPlayback", kTypeBoolean, kAnimatablePersistable, L"Use custom playback", L"",
       XSI::CValue(false), XSI::CValue(true), XSI::CValue(0), XSI::CValue(0), XSI::CValue(0)},
      {L"customFrame", kTypeDouble, kAnimatablePersistable, L"frame", L"", XSI::CValue(0),
       XSI::CValue(0.0), XSI::CValue(99999999.0), XSI::CValue(0.0), XSI::CValue(1000.0)},
      {L"LoadOption", kTypeInteger, kPersistable, L"LoadOption", L"", XSI::CValue(0),
       XSI::CValue(0), XSI::CValue(2), XSI::CValue(0), XSI::CValue(2)},
      {L"UseYUp", kTypeBoolean, kPersistable, L"Use cached Y as scene up", L"", XSI::CValue(false),
       XSI::CValue(true), XSI::CValue(0), XSI::CValue(0), XSI::CValue(0)},
      {L"Interpolation", kTypeInteger, kPersistable, L"Interpolation", L"Type", XSI::CValue(0),
       XSI::CValue(0), XSI::CValue(4), XSI::CValue(0), XSI::CValue(4)},
      {L"HermiteTension", kTypeDouble, kAnimatablePersistable, L"HermiteTension", L"",
       XSI::CValue(0.0), XSI::CValue(-1.0), XSI::CValue(1.0), XSI::CValue(-1.0), XSI::CValue(1.0)},
      {L"HermiteBias", kTypeDouble, kAnimatablePersistable, L"HermiteBias", L"", XSI::CValue(0.0),
       XSI::CValue(-1.0), XSI::CValue(1.0), XSI::CValue(-1.0), XSI::CValue(1.0)},
  };

  for (const ParameterRow& row : rows) {
    XSI::Application app;
    XSI::Factory factory = app.GetFactory();
    XSI::CRef paramDef = factory.CreateParamDef(
        row.scriptName, row.dataType, row.flags, row.displayName, row.description, row.defaultValue,
        row.minimum, row.maximum, row.suggestedMinimum, row.suggestedMaximum, nullptr);
    XSI::Parameter parameter;
    op.AddParameter(paramDef, parameter);
  }
  return XSI::CStatus::OK;
}
