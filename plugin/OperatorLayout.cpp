// The operator's property page: "Mute" on top, then five framed groups. The
// layout is cleared first, so asking again yields the same page.

#include <string>

#include "MessageText.h"
#include "OperatorNames.h"
#include "PluginExports.h"
#include "PointCacheFormat.h"
#include "Sampling.h"

namespace {

using P = OperatorParameter;
constexpr auto Name = ParameterName;

// "pc2 files (*.pc2)|*.pc2|" for every layout the operator plays, then all
// files.
std::wstring FileFilter() {
  std::wstring filter;
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    const std::wstring extension = codec->wideExtension;
    filter += extension.substr(1) + L" files (*" + extension + L")|*" + extension + L"|";
  }
  return filter + L"All Files (*.*)|*.*||";
}

// The curves' labels are playback's, in ASCII; the load options' are ours.
std::wstring WideLabel(const char* label) {
  return WideFromAscii(label);
}
std::wstring WideLabel(const wchar_t* label) {
  return label;
}

// Label, value, label, value, ...: the form the host's drop-down lists take,
// for the choices 0 to count - 1.
template <typename Label>
XSI::CValueArray Choices(const Label* labels, int count) {
  XSI::CValueArray items(2 * count);
  for (int value = 0; value < count; ++value) {
    items[2 * value] = XSI::CValue(WideLabel(labels[value]).c_str());
    items[2 * value + 1] = XSI::CValue(value);
  }
  return items;
}

static_assert(kLoadOptionCount == pcformat::kLoadMemory + 1, "a label for every load option");

}  // namespace

XSI::CStatus ZE_VazarErore_DefineLayout(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  XSI::PPGLayout layout(ctxt.GetSource());
  const XSI::CString none;

  layout.Clear();
  layout.AddItem(kMuteName, none, none);

  layout.AddGroup(L"Main", true, 0);
  layout.AddRow();
  XSI::PPGItem file = layout.AddItem(Name(P::kFileName), L"FileName", L"FilePath");
  file.PutAttribute(L"FileFilter", XSI::CValue(FileFilter().c_str()));
  file.PutAttribute(L"OpenFile", XSI::CValue(true));
  file.PutAttribute(L"InitialDir", XSI::CValue(L"project"));
  file.PutAttribute(L"MustExist", XSI::CValue(true));
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Attributes", true, 0);
  layout.AddRow();
  layout.AddItem(Name(P::kOffset), none, none);
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(Name(P::kInfluence), none, none);
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(Name(P::kTimeWarp), none, none);
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Custom Playback", true, 0);
  layout.AddRow();
  layout.AddItem(Name(P::kUseCustomPlayback), none, none);
  layout.AddItem(Name(P::kCustomFrame), none, none);
  layout.EndRow();
  layout.EndGroup();

  // The group is captioned with the name of the list it holds.
  layout.AddGroup(Name(P::kInterpolation), true, 0);
  layout.AddRow();
  const XSI::CValueArray curves = Choices(kCurveLabels, kCurveCount);
  layout.AddEnumControl(Name(P::kInterpolation), curves, none, L"Combo");
  layout.EndRow();
  layout.AddRow();
  layout.AddItem(Name(P::kHermiteTension), none, none);
  layout.AddItem(Name(P::kHermiteBias), none, none);
  layout.EndRow();
  layout.EndGroup();

  layout.AddGroup(L"Cache Handling", true, 0);
  layout.AddRow();
  const XSI::CValueArray loadOptions = Choices(kLoadOptionLabels, kLoadOptionCount);
  layout.AddEnumControl(Name(P::kLoadOption), loadOptions, none, L"Combo");
  layout.AddItem(Name(P::kUseYUp), none, none);
  layout.EndRow();
  layout.EndGroup();

  return host::Ok();
}
