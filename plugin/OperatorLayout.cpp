// The operator's property page: "Mute" on top, then five framed groups. The
// layout is cleared first, so asking again yields the same page.

#include <initializer_list>

#include "PluginExports.h"
#include "PointCacheFormat.h"
#include "Sampling.h"

namespace {

const wchar_t kFileFilter[] =
    L"pc2 files (*.pc2)|*.pc2|pts files (*.pts)|*.pts|All Files (*.*)|*.*||";

struct Choice {
  const wchar_t* label;
  int value;
};

// Label, value, label, value, ...: the form the host's drop-down lists take.
XSI::CValueArray Choices(std::initializer_list<Choice> choices) {
  XSI::CValueArray items(static_cast<int>(2 * choices.size()));
  int at = 0;
  for (const Choice& choice : choices) {
    items[at++] = XSI::CValue(choice.label);
    items[at++] = XSI::CValue(choice.value);
  }
  return items;
}

}  // namespace

XSI::CStatus ZE_VazarErore_DefineLayout(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  XSI::PPGLayout layout(ctxt.GetSource());
  const XSI::CString none;

  layout.Clear();
  layout.AddItem(L"Mute", none, none);

  layout.AddGroup(L"Main", true, 0);
  layout.AddRow();
  XSI::PPGItem file = layout.AddItem(L"FileName", L"FileName", L"FilePath");
  file.PutAttribute(L"FileFilter", XSI::CValue(kFileFilter));
  file.PutAttribute(L"OpenFile", XSI::CValue(true));
  file.PutAttribute(L"InitialDir", XSI::CValue(L"project"));
  file.PutAttribute(L"MustExist", XSI::CValue(true));
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Attributes", true, 0);
  layout.AddRow();
  layout.AddItem(L"Offset", none, none);
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(L"Influence", none, none);
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(L"TimeWarp", none, none);
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Custom Playback", true, 0);
  layout.AddRow();
  layout.AddItem(L"UseCustomPlayback", none, none);
  layout.AddItem(L"customFrame", none, none);
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Interpolation", true, 0);
  layout.AddRow();
  const XSI::CValueArray curves = Choices({{L"linear", kInterpolateLinear},
                                           {L"cosine", kInterpolateCosine},
                                           {L"cubic", kInterpolateCubic},
                                           {L"hermite", kInterpolateHermite},
                                           {L"bezier", kInterpolateBezier}});
  layout.AddEnumControl(L"Interpolation", curves, none, L"Combo");
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(L"HermiteTension", none, none);
  layout.AddItem(L"HermiteBias", none, none);
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Cache Handling", true, 0);
  layout.AddRow();
  const XSI::CValueArray loadOptions = Choices({{L"stream", pcformat::kLoadStream},
                                                {L"frame", pcformat::kLoadFrame},
                                                {L"memory", pcformat::kLoadMemory}});
  layout.AddEnumControl(L"LoadOption", loadOptions, none, L"Combo");
  layout.AddItem(L"UseYUp", none, none);
  layout.EndRow();
  layout.EndGroup();

  return host::Ok();
}
