// The operator's eleven parameters: the one place that fixes their types,
// flags, display names, defaults and ranges (their script names are the
// table's, OperatorNames.h). Each value keeps the kind it is written
// in (an integer 100 among doubles, a boolean minimum of true above integer
// maxima of 0), since the host keeps the kinds it is given.

#include "OperatorNames.h"
#include "PluginExports.h"
#include "PointCacheFormat.h"
#include "Sampling.h"

namespace {

using host::kParamAnimatablePersistable;
using host::kParamBoolean;
using host::kParamDouble;
using host::kParamInteger;
using host::kParamPersistable;
using host::kParamString;

using P = OperatorParameter;
// A constant pointer to the table lookup, so a row can write Name(P::kOffset) and get L"Offset",
// the same text that the property page asks for.
constexpr auto Name = ParameterName;

// The arguments of one CreateParamDef call, in the order the call takes them. Rows are filled by
// position, so two swapped fields of the same type, such as minimum and maximum, would still
// compile.
struct ParameterRow {
  const wchar_t* scriptName;
  int dataType;
  int flags;
  const wchar_t* displayName;
  const wchar_t* description;
  // This value and the four limits are CValues so that each row can bring its own kind of value
  // along.
  XSI::CValue defaultValue;
  XSI::CValue minimum;
  XSI::CValue maximum;
  // The suggested range may be narrower than the permitted one: Offset accepts -9999 to 9999 but
  // suggests -100 to 100.
  XSI::CValue suggestedMinimum;
  XSI::CValue suggestedMaximum;
};

}  // namespace

// Builds the table on the stack at each call, then turns its rows into parameters one by one, in
// table order.
XSI::CStatus ZE_VazarErore_Define(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  XSI::CustomOperator op(ctxt.GetSource());
  // Asks the host to evaluate the operator even when none of its inputs changed.
  op.PutAlwaysEvaluate(true);

  // Fills all five value fields of the file name row, since a text has no range.
  const XSI::CValue none{XSI::CString()};
  // Keep the rows in the order of OperatorParameter. For the two lists of choices the limits are
  // the first and last choice, so a choice added at the end must also become the maximum here.
  const ParameterRow rows[] = {
      {Name(P::kFileName), kParamString, kParamAnimatablePersistable, L"FileName",
       L"specify cache file here", none, none, none, none, none},
      {Name(P::kOffset), kParamDouble, kParamAnimatablePersistable, L"Offset", L"",
       XSI::CValue(0.0), XSI::CValue(-9999.0), XSI::CValue(9999.0), XSI::CValue(-100.0),
       XSI::CValue(100)},
      {Name(P::kInfluence), kParamDouble, kParamAnimatablePersistable, L"Influence", L"",
       XSI::CValue(1.0), XSI::CValue(0.0), XSI::CValue(1.0), XSI::CValue(0.0), XSI::CValue(1.0)},
      {Name(P::kTimeWarp), kParamDouble, kParamAnimatablePersistable, L"Time Warp", L"",
       XSI::CValue(1.0), XSI::CValue(0.0), XSI::CValue(1000.0), XSI::CValue(0.0),
       XSI::CValue(10.0)},
      {Name(P::kUseCustomPlayback), kParamBoolean, kParamAnimatablePersistable,
       L"Use custom playback", L"", XSI::CValue(false), XSI::CValue(true), XSI::CValue(0),
       XSI::CValue(0), XSI::CValue(0)},
      {Name(P::kCustomFrame), kParamDouble, kParamAnimatablePersistable, L"frame", L"",
       XSI::CValue(0), XSI::CValue(0.0), XSI::CValue(99999999.0), XSI::CValue(0.0),
       XSI::CValue(1000.0)},
      {Name(P::kLoadOption), kParamInteger, kParamPersistable, L"LoadOption", L"",
       XSI::CValue(pcformat::kLoadStream), XSI::CValue(pcformat::kLoadStream),
       XSI::CValue(pcformat::kLoadMemory), XSI::CValue(pcformat::kLoadStream),
       XSI::CValue(pcformat::kLoadMemory)},
      {Name(P::kUseYUp), kParamBoolean, kParamPersistable, L"Use cached Y as scene up", L"",
       XSI::CValue(false), XSI::CValue(true), XSI::CValue(0), XSI::CValue(0), XSI::CValue(0)},
      {Name(P::kInterpolation), kParamInteger, kParamPersistable, L"Interpolation", L"Type",
       XSI::CValue(kInterpolateLinear), XSI::CValue(kInterpolateLinear),
       XSI::CValue(kInterpolateBezier), XSI::CValue(kInterpolateLinear),
       XSI::CValue(kInterpolateBezier)},
      {Name(P::kHermiteTension), kParamDouble, kParamAnimatablePersistable, L"HermiteTension", L"",
       XSI::CValue(0.0), XSI::CValue(-1.0), XSI::CValue(1.0), XSI::CValue(-1.0), XSI::CValue(1.0)},
      {Name(P::kHermiteBias), kParamDouble, kParamAnimatablePersistable, L"HermiteBias", L"",
       XSI::CValue(0.0), XSI::CValue(-1.0), XSI::CValue(1.0), XSI::CValue(-1.0), XSI::CValue(1.0)},
  };

  // Catches a missing or surplus row, but not two rows in the wrong order.
  static_assert(sizeof rows / sizeof rows[0] == kOperatorParameterCount, "a row per parameter");

  for (const ParameterRow& row : rows) {
    XSI::Application app;
    XSI::Factory factory = app.GetFactory();
    XSI::CRef paramDef = factory.CreateParamDef(
        row.scriptName, row.dataType, row.flags, row.displayName, row.description, row.defaultValue,
        row.minimum, row.maximum, row.suggestedMinimum, row.suggestedMaximum, nullptr);
    // Receives the new parameter from AddParameter. Nothing here uses it.
    XSI::Parameter parameter;
    op.AddParameter(paramDef, parameter);
  }
  return host::Ok();
}
