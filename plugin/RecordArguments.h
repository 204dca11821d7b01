#pragma once

// The record commands' seven arguments, read by position, and the checks
// that refuse a recording before any file is touched: an argument that is
// not of its kind, a range and step that give no sample, a PTS step that
// would be stored as 0. Each refusal is a sentence that names the argument
// and its value, for the error the command logs. ZR_PC_Record and
// ZR_PC_RecordMany take the same frames, step, layout and space; the first
// two arguments name one file and one object, or the files and objects of
// a recording of many.

#include <string>

#include "host_sdk.h"

// The command's arguments by position: callers pass them in this order, so
// the order is the interface.
enum class RecordArgument : int {
  kPcFile,
  kObjName,
  kStartFrame,
  kEndFrame,
  kSampling,
  kPcType,
  kGlobalCoords,
};
constexpr int kRecordArgumentCount = 7;

// Each argument's name and the kind and value it takes when left out, as
// RecordPointCache_Init declares it: written once, read by Init, by the
// reading of a run's arguments and by the messages that name them.
struct RecordArgumentInfo {
  enum class Kind { kText, kNumber, kInteger, kBoolean };
  const wchar_t* name;
  Kind kind;
  double defaultValue;  // text defaults to the empty string
};
using RecordArgumentTable = RecordArgumentInfo[kRecordArgumentCount];
constexpr RecordArgumentTable kRecordArguments = {
    {L"pcFile", RecordArgumentInfo::Kind::kText, 0.0},
    {L"objName", RecordArgumentInfo::Kind::kText, 0.0},
    {L"startFrame", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"endFrame", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"sampling", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"pcType", RecordArgumentInfo::Kind::kInteger, 0.0},  // 0: the PTS layout
    {L"globalCoords", RecordArgumentInfo::Kind::kBoolean, 1.0},
};
// ZR_PC_RecordMany: the folder (or a pattern of file names with {object})
// and the object names, separated by commas (none: the selection); PC2
// unless told otherwise, as its files are named .pc2.
constexpr RecordArgumentTable kRecordManyArguments = {
    {L"pcFiles", RecordArgumentInfo::Kind::kText, 0.0},
    {L"objNames", RecordArgumentInfo::Kind::kText, 0.0},
    {L"startFrame", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"endFrame", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"sampling", RecordArgumentInfo::Kind::kNumber, 0.0},
    {L"pcType", RecordArgumentInfo::Kind::kInteger, 1.0},  // 1: the PC2 layout
    {L"globalCoords", RecordArgumentInfo::Kind::kBoolean, 1.0},
};

// The declared default of the argument at `position`, of its kind.
XSI::CValue DefaultRecordArgument(const RecordArgumentTable& table, int position);
inline XSI::CValue DefaultRecordArgument(int position) {
  return DefaultRecordArgument(kRecordArguments, position);
}

struct RecordArguments {
  // ZR_PC_Record: the file and the object; ZR_PC_RecordMany: the folder or
  // pattern, and the names.
  XSI::CString path;
  XSI::CString objectName;
  std::wstring pathText;  // the path (folder, pattern) as the messages name it
  double startFrame = 0.0;
  double endFrame = 0.0;
  double step = 0.0;
  int pcType = 0;       // pcformat::kPc2 or kPts
  int givenPcType = 0;  // as given: any whole number, of which all but 1 record PTS
  bool worldSpace = true;
};

// Reads the arguments by position: pcFile and objName as text, startFrame,
// endFrame and sampling as numbers, pcType as 1 (PC2) or, for any other
// whole number, 0 (PTS),
// globalCoords as a boolean. A value of its kind is taken as the host
// converts it; text counts only when the whole of it reads as its kind (a
// number in C notation; true or false), so that a word never becomes 0. An
// argument left out takes its declared default. Returns why the first
// argument that is not of its kind is not; empty when all are.
std::wstring ReadRecordArguments(const XSI::CValueArray& args, const RecordArgumentTable& table,
                                 RecordArguments& out);
inline std::wstring ReadRecordArguments(const XSI::CValueArray& args, RecordArguments& out) {
  return ReadRecordArguments(args, kRecordArguments, out);
}

// Why the frames and step give no cache that plays, in the layout asked
// for: a start or end that is not a finite number, an end before the start,
// a step that is not a positive finite number, more samples than a header
// counts, a start or step beyond what the header's 32-bit floats hold, a PTS
// step stored as 0. Empty when they give one.
std::wstring RecordRangeProblem(const RecordArguments& a);

// For a PTS recording whose step is 1 or more but not whole: what the file
// stores instead and how it plays. Empty for every other recording.
std::wstring PtsStepWarning(const RecordArguments& a);

// For a pcType other than 1 and 0: that the file is recorded as PTS. Empty
// for every other recording.
std::wstring LayoutTypeWarning(const RecordArguments& a);

// For a file (or pattern) named with the extension of another layout than
// the one pcType records ("walk.pc2" recorded as PTS): that players going
// by the name will not read it. Empty when they agree or the name has no
// layout's extension.
std::wstring LayoutNameWarning(const RecordArguments& a);

// Every refusal: names the file (when there is one) that was not recorded,
// and the cause. Messages here are logged with the plug-in's prefix
// (PluginLog.h).
std::wstring NotRecorded(const std::wstring& path, const std::wstring& cause);
