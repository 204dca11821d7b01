#pragma once

// The names of the operator that the host and its users see, written once:
// its own (registered, applied by the menu, named in warnings), its
// parameters' script names (Define declares them, DefineLayout lays them
// out, Update reads them), the item of the host's own "Mute", and the labels
// of the load options. The curves' labels are playback's (kCurveLabels).

constexpr const wchar_t kOperatorName[] = L"ZE_VazarErore";

enum class OperatorParameter : int {
  kFileName,
  kOffset,
  kInfluence,
  kTimeWarp,
  kUseCustomPlayback,
  kCustomFrame,
  kLoadOption,
  kUseYUp,
  kInterpolation,
  kHermiteTension,
  kHermiteBias,
};
constexpr int kOperatorParameterCount = 11;

// By OperatorParameter, in the order Define creates them.
constexpr const wchar_t* kParameterNames[kOperatorParameterCount] = {
    L"FileName",          L"Offset",         L"Influence",  L"TimeWarp",
    L"UseCustomPlayback", L"customFrame",    L"LoadOption", L"UseYUp",
    L"Interpolation",     L"HermiteTension", L"HermiteBias"};

constexpr const wchar_t* ParameterName(OperatorParameter parameter) {
  return kParameterNames[static_cast<int>(parameter)];
}

// The host's own parameter, which the page shows first.
constexpr const wchar_t kMuteName[] = L"Mute";

// By pcformat::LoadOption.
constexpr const wchar_t* kLoadOptionLabels[] = {L"stream", L"frame", L"memory"};
constexpr int kLoadOptionCount = 3;
