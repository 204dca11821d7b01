#pragma once

// The record command's seven arguments, read by position, and the checks
// that refuse a recording before any file is touched: an argument that is
// not of its kind, a range and step that give no sample, a PTS step that
// would be stored as 0. Each refusal is a sentence that names the argument
// and its value, for the error the command logs.

#include <string>

#include "host_sdk.h"

struct RecordArguments {
  XSI::CString path;
  XSI::CString objectName;
  std::wstring pathText;  // the path as the messages name it
  double startFrame = 0.0;
  double endFrame = 0.0;
  double step = 0.0;
  int pcType = 0;
  bool worldSpace = true;
};

// Reads the arguments by position: pcFile and objName as text, startFrame,
// endFrame and sampling as numbers, pcType as 1 (PC2) or 0 (PTS),
// globalCoords as a boolean. A value of its kind is taken as the host
// converts it; text counts only when the whole of it reads as its kind (a
// number in C notation; true or false), so that a word never becomes 0. An
// argument left out takes its declared default. Returns why the first
// argument that is not of its kind is not; empty when all are.
std::wstring ReadRecordArguments(const XSI::CValueArray& args, RecordArguments& out);

// Why the frames and step give no cache that plays, in the layout asked
// for: a start or end that is not a finite number, a step that is not a
// positive finite number, more samples than a header counts, a start or
// step beyond what the header's 32-bit floats hold, a PTS step stored as 0.
// Empty when they give one.
std::wstring RecordRangeProblem(const RecordArguments& a);

// For a PTS recording whose step is 1 or more but not whole: what the file
// stores instead and how it plays. Empty for every other recording.
std::wstring PtsStepWarning(const RecordArguments& a);

// The start of every refusal: names the file (when there is one) that was
// not recorded, and the cause.
std::wstring NotRecorded(const std::wstring& path, const std::wstring& cause);
