/*
 * Turns the arguments of a record command into a RecordArguments and finds the reasons to refuse
 * or warn about them. ReadRecordArguments fills in defaults and converts each value, and
 * RecordRangeProblem then checks the numbers it stored. Both return an empty string when all is
 * well and otherwise the words of the problem. The three warning functions follow the same
 * convention, but describe recordings that go ahead with something the caller may not expect.
 */
#include "RecordArguments.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "LayoutTable.h"
#include "MessageText.h"
#include "PointCacheFormat.h"
#include "RecordSampling.h"

using XSI::CValue;
using XSI::CValueArray;

namespace {

// A caller may pass fewer arguments than the table lists: those past the end of the array take the
// table's default, and then go through the same reading as given ones.
CValue ArgumentAt(const CValueArray& args, const RecordArgumentTable& table,
                  RecordArgument argument) {
  const int position = static_cast<int>(argument);
  return position < args.GetCount() ? args[position] : DefaultRecordArgument(table, position);
}

std::wstring TextOf(const CValue& value) {
  return value.GetAsText().GetWideString();
}

// Spaces and tabs around a word do not count.
std::wstring Trimmed(const std::wstring& text) {
  const std::size_t begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return std::wstring();
  return text.substr(begin, text.find_last_not_of(L" \t") - begin + 1);
}

// A number in C notation, whatever the locale ("1.5", "-2", "1e3", "inf",
// "nan"); false for anything else, a number beyond a double's range too.
bool NumberFromText(const std::wstring& text, double& value) {
  const std::wstring word = Trimmed(text);
  std::string narrow;
  for (const wchar_t c : word) {
    // The cast to unsigned turns a negative wchar_t into a large number, so it is refused here
    // along with the rest of non-ASCII.
    if (static_cast<unsigned long>(c) > 127) return false;
    narrow += static_cast<char>(c);
  }
  const char* first = narrow.data();
  const char* const last = first + narrow.size();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand:
  // "+5" reads as 5.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  const auto result = std::from_chars(first, last, value);
  // The whole word must be used up: "1.5x" parses as 1.5 but stops before the x, and is refused.
  return result.ec == std::errc() && result.ptr == last;
}

bool ReadNumber(const CValue& value, double& out) {
  switch (host::KindOf(value)) {
    case host::ValueKind::kNumber:
      out = value;
      return true;
    case host::ValueKind::kText:
      return NumberFromText(TextOf(value), out);
    default:
      return false;  // a boolean is no frame, a reference no number
  }
}

// Text may be true or false in any case, or a number, where zero is false and anything else true:
// "TRUE" and "2" give true, "0" gives false. Other words fail and leave `out` as it was.
bool ReadBoolean(const CValue& value, bool& out) {
  switch (host::KindOf(value)) {
    case host::ValueKind::kBoolean:
    case host::ValueKind::kNumber:
      out = value;
      return true;
    case host::ValueKind::kText: {
      std::wstring word = Trimmed(TextOf(value));
      for (wchar_t& c : word) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      }
      double number = 0.0;
      if (word == L"true" || word == L"false") {
        out = word == L"true";
      } else if (NumberFromText(word, number)) {
        out = number != 0.0;
      } else {
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// The value as the caller wrote it: text in quotes, numbers and booleans as
// they are.
std::wstring ValueText(const CValue& value) {
  switch (host::KindOf(value)) {
    case host::ValueKind::kText:
      return Quoted(TextOf(value));
    case host::ValueKind::kNumber:
      return NumberText(value);
    case host::ValueKind::kBoolean:
      return static_cast<bool>(value) ? L"true" : L"false";
    default:
      return L"a value of another kind";
  }
}

std::wstring ArgumentIs(const RecordArgumentTable& table, RecordArgument argument,
                        const CValue& value) {
  return std::wstring(L"the argument ") + table[static_cast<int>(argument)].name + L" is " +
         ValueText(value);
}

constexpr double kFloatMax = std::numeric_limits<float>::max();

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The layout whose extension the name ends in, in any case; null for none.
const pcformat::LayoutCodec* CodecOfWideName(const std::wstring& name) {
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    const std::wstring extension = codec->wideExtension;
    // Shorter names are passed over first, because the unsigned subtraction below would wrap
    // around.
    if (name.size() < extension.size()) continue;
    const std::size_t at = name.size() - extension.size();
    bool same = true;
    for (std::size_t i = 0; i < extension.size() && same; ++i) {
      // Only the name is lowered, so the extensions in the table have to be lower case to match.
      // For "a.PC2" and ".pc2" the comparison starts at index 1.
      same = Lower(name[at + i]) == extension[i];
    }
    if (same) return codec;
  }
  return nullptr;
}

}  // namespace

// `position` must be a valid index into the table. The value is built with the type of its kind,
// because ReadNumber and ReadBoolean choose their conversion by that type; a text argument
// defaults to empty and ignores defaultValue.
CValue DefaultRecordArgument(const RecordArgumentTable& table, int position) {
  const RecordArgumentInfo& info = table[position];
  switch (info.kind) {
    case RecordArgumentInfo::Kind::kText:
      return CValue(XSI::CString());
    case RecordArgumentInfo::Kind::kInteger:
      return CValue(static_cast<int>(info.defaultValue));
    case RecordArgumentInfo::Kind::kBoolean:
      return CValue(info.defaultValue != 0.0);
    case RecordArgumentInfo::Kind::kNumber:
      break;
  }
  return CValue(info.defaultValue);
}

// Stops at the first argument that cannot be read, so after a non-empty return `out` is only
// partly filled. Infinite and NaN frames are accepted here, since "inf" and "nan" are numbers to
// ReadNumber; RecordRangeProblem refuses them.
std::wstring ReadRecordArguments(const CValueArray& args, const RecordArgumentTable& table,
                                 RecordArguments& out) {
  using A = RecordArgument;
  const auto at = [&](A argument) { return ArgumentAt(args, table, argument); };
  const auto is = [&](A argument, const CValue& value) {
    return ArgumentIs(table, argument, value);
  };
  out.path = at(A::kPcFile).GetAsText();
  out.objectName = at(A::kObjName).GetAsText();
  out.pathText = out.path.GetWideString();

  const struct {
    A argument;
    double* value;
  } numbers[] = {
      {A::kStartFrame, &out.startFrame}, {A::kEndFrame, &out.endFrame}, {A::kSampling, &out.step}};
  for (const auto& number : numbers) {
    const CValue value = at(number.argument);
    if (!ReadNumber(value, *number.value)) return is(number.argument, value) + L", not a number";
  }

  const CValue layout = at(A::kPcType);
  double layoutNumber = 0.0;
  if (!ReadNumber(layout, layoutNumber)) {
    return is(A::kPcType, layout) + L", not a layout type: 1 records PC2, 0 PTS";
  }
  // Scripts written for the layout type as it has always been read record
  // PC2 for 1 and PTS for any other whole number; LayoutTypeWarning says so.
  const bool whole = layoutNumber >= std::numeric_limits<int>::min() &&
                     layoutNumber <= std::numeric_limits<int>::max() &&
                     std::trunc(layoutNumber) == layoutNumber;
  if (!whole) return is(A::kPcType, layout) + L", neither 1 (PC2) nor 0 (PTS)";
  out.givenPcType = static_cast<int>(layoutNumber);
  out.pcType = out.givenPcType == pcformat::kPc2 ? pcformat::kPc2 : pcformat::kPts;

  const CValue world = at(A::kGlobalCoords);
  if (!ReadBoolean(world, out.worldSpace)) {
    return is(A::kGlobalCoords, world) + L", neither true (world space) nor false (object space)";
  }
  return std::wstring();
}

// The order of the checks matters: the later ones compute with values that the earlier ones have
// shown to be finite, positive and within float range.
std::wstring RecordRangeProblem(const RecordArguments& a) {
  if (!std::isfinite(a.startFrame)) {
    return L"the start frame " + NumberText(a.startFrame) + L" is not a finite number";
  }
  if (!std::isfinite(a.endFrame)) {
    return L"the end frame " + NumberText(a.endFrame) + L" is not a finite number";
  }
  // A range shorter than one frame is widened to one; a range that runs
  // backwards is a slip, not a wish for two samples.
  if (a.endFrame < a.startFrame) {
    return L"the end frame " + NumberText(a.endFrame) + L" comes before the start frame " +
           NumberText(a.startFrame);
  }
  // Written as a negation so that a NaN step, which compares false with everything, is refused
  // together with zero and negative steps. That leaves only positive infinity for the next check.
  if (!(a.step > 0.0)) {
    return L"the step " + NumberText(a.step) +
           L" gives no samples: the step must be a positive number of frames";
  }
  if (!std::isfinite(a.step)) {
    return L"the step " + NumberText(a.step) + L" is not a finite number of frames";
  }
  // The header keeps the start frame and the step as 32-bit floats: beyond
  // their range they would be stored as infinite, which no player plays.
  if (std::fabs(a.startFrame) > kFloatMax || a.step > kFloatMax) {
    return L"the start frame " + NumberText(a.startFrame) + L" or the step " + NumberText(a.step) +
           L" lies beyond the 32-bit floats that a cache stores them in";
  }
  const double endFrame = WidenedEndFrame(a.startFrame, a.endFrame);
  // A count below 1 stands for too many samples here, as an empty or backward range was ruled out
  // above.
  if (CountRecordSamples(a.startFrame, endFrame, a.step) < 1) {
    return L"frames " + NumberText(a.startFrame) + L" to " + NumberText(endFrame) +
           L" in steps of " + NumberText(a.step) + L" take more samples than a cache counts (" +
           NumberText(std::numeric_limits<int>::max()) + L" at most)";
  }
  // The cast to float relies on the kFloatMax check above.
  if (a.pcType == pcformat::kPts && pcformat::PtsRateOfStep(static_cast<float>(a.step)) <= 0) {
    return L"the PTS layout stores the step as a whole number of frames, and a step of " +
           NumberText(a.step) +
           L" would be stored as 0, which cannot be played; record it as PC2 (pcType 1), which "
           L"stores any step";
  }
  return std::wstring();
}

// Speaks only for a PTS recording whose step the layout cannot hold exactly. The warning gives the
// spacing that playback will have: "per frame" for a stored 1, "per 2 frames" for a stored 2.
std::wstring PtsStepWarning(const RecordArguments& a) {
  if (a.pcType != pcformat::kPts || pcformat::PtsHoldsStep(a.step)) return std::wstring();
  const int stored = pcformat::PtsRateOfStep(static_cast<float>(a.step));
  if (stored <= 0) return std::wstring();  // refused, not recorded
  const std::wstring per = stored == 1 ? L"frame" : NumberText(stored) + L" frames";
  return L"the PTS layout stores the step as a whole number of frames: " + Quoted(a.pathText) +
         L" stores " + NumberText(stored) + L"; plays one sample per " + per + L", not per " +
         NumberText(a.step) + L" frames. Record it as PC2 (pcType 1) to keep the step";
}

// The two differ only when the caller gave something other than 1 or 0: 5 is kept in givenPcType
// while pcType becomes PTS.
std::wstring LayoutTypeWarning(const RecordArguments& a) {
  if (a.givenPcType == a.pcType) return std::wstring();
  return L"the argument pcType is " + NumberText(a.givenPcType) +
         L", neither 1 (PC2) nor 0 (PTS): " + Quoted(a.pathText) +
         L" is recorded as PTS, as every pcType but 1 is";
}

// "walk.pts" recorded with pcType 1 gets a warning that proposes the PC2 extension or pcType 0. A
// name with no known extension gets none.
std::wstring LayoutNameWarning(const RecordArguments& a) {
  const pcformat::LayoutCodec* named = CodecOfWideName(a.pathText);
  const pcformat::LayoutCodec* recorded = pcformat::FindCodec(a.pcType);
  // Codecs are compared by address, so FindCodec has to return the same objects that kLayoutCodecs
  // lists.
  if (named == nullptr || recorded == nullptr || named == recorded) return std::wstring();
  const std::wstring namedName = WideText(named->name);
  const std::wstring recordedName = WideText(recorded->name);
  return Quoted(a.pathText) + L" is named " + named->wideExtension + L", " +
         WideText(named->article) + L" " + namedName + L" file's name, but the argument pcType " +
         NumberText(a.givenPcType) + L" records it as " + recordedName +
         L": a player that goes by the name will not read it. Name it " + recorded->wideExtension +
         (named->code == pcformat::kPc2   ? L", or record PC2 with pcType 1"
          : named->code == pcformat::kPts ? L", or record PTS with pcType 0"
                                          : L"");
}

// Without a path there is no file to name, so the sentence falls back to a general form instead of
// quoting an empty name.
std::wstring NotRecorded(const std::wstring& path, const std::wstring& cause) {
  if (path.empty()) return L"nothing was recorded: " + cause;
  return L"the point cache file " + Quoted(path) + L" was not recorded: " + cause;
}
