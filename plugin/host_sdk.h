#pragma once

// The one door from plug-in code to the host's SDK. Every plug-in source
// reaches the host through this header, and the few things the plug-in needs
// of the SDK beyond the calls its callbacks document are wrapped here, so
// that building against another SDK changes this file and the build only.
//
// Porting notes: what the plug-in assumes of the SDK beyond those calls.
//  1. Headers and libraries: the whole SDK comes in through <xsi/sdk.h>; the
//     plug-in links the SDK's libraries (the stand-in's standin_sdk here).
//  2. Callbacks: exported C functions that take XSI::CRef& (the entry points
//     an XSI::PluginRegistrar&) and return XSI::CStatus by value; the export
//     macros are in PluginExports.h.
//  3. Status: XSI::CStatus is made from the named codes CStatus::OK (0) and
//     CStatus::InvalidArgument (0x80070057) and compared with ==. Ok(),
//     InvalidArgument() and Succeeded() below are the only uses.
//  4. Text: CString and CValue convert implicitly from a zero-terminated wide
//     string (const wchar_t*), CString() is the empty string, and
//     GetWideString() gives a zero-terminated wide string. The plug-in never
//     builds a CString from narrow text and never joins CStrings: messages
//     are composed as std::wstring and handed over through Text().
//  5. Log: Application::LogMessage(message, severity) with the severities
//     siErrorMsg (the documented code 2), siWarningMsg and siInfoMsg:
//     LogError(), LogWarning() and LogInfo().
//  6. Positions: CVector3 is three packed doubles x, y, z (checked below),
//     CVector3Array::GetArray() gives its elements one after another, the
//     const form without copying, the other after making the values the
//     array's own; CVector3::GetX, GetY and GetZ give the coordinates.
//     ReadableValues(), WritableValues() and Coordinates() are the only uses.
//  7. Copies of a CVector3Array may share their values until one is written
//     (the stand-in's do). ValuesToOverwrite() notices a shared block by
//     comparing GetArray() of the two arrays, and then writes into a new
//     array instead of copying values that are about to be replaced. Where
//     copies are deep it simply writes in place. KeptPositions goes further
//     where they share: the operator keeps the array it handed the host, and
//     once the host lets go of it (a stale result), writing it again copies
//     nothing; an evaluation that writes every value takes it (Take) whether
//     copies share or not, so the operator never fetches an output only to
//     overwrite it. It moves arrays (std::move), which a CVector3Array
//     without move operations does by copying: slower, never wrong.
//  8. References: CBase::GetRef() gives the reference a view was made from,
//     and X3DObject::GetActivePrimitive() without a time gives the active
//     primitive as it is now: ActivePrimitiveRef().
//  9. Parameter definitions: the SDK names the data type codes and flags that
//     Factory::CreateParamDef takes (siString, siDouble, siInt4, siBool,
//     siAnimatable, siPersistable) with the documented numbers (checked
//     below).
// 10. Empty values: CStringArray, CValueArray and CRefArray made without a
//     count hold nothing, and a CValue made without a value is empty.
// 11. Value kinds: CValue::GetType() names the kind a value holds, with
//     siString for text, siDouble and siInt4 for numbers and siBool for
//     booleans; KindOf() is the only use. Where the SDK has more numeric
//     kinds (other integer widths, floats), KindOf() lists them as numbers.
// 12. Owners: Primitive::GetParent() gives the object that owns the
//     primitive, SIObject::GetName() its name: OwnerName().
// 13. Frame rate: Application::GetFrameRate() gives the frames per second of
//     the scene, asked at every evaluation since a user may change it in
//     between (MDD caches keep their times in seconds). That is the
//     stand-in's call; another SDK's way of asking the scene's rate belongs
//     in SceneFrameRate() alone, which takes a rate that is not a positive
//     finite number as the caller's default.
// 14. Evaluating the scene: ProjectItem::EvaluateAt on the scene root
//     (Application::GetActiveSceneRoot) evaluates every object of the scene
//     at that time, and each object's GetActivePrimitive(time),
//     GetGeometry(time) and global transform at that time then give what
//     that one evaluation computed, as they do after the object's own
//     EvaluateAt: EvaluateScene(). A recording of many objects asks it once
//     per sample time.
// 15. The selection: Selection::GetCount and operator[] give the selected
//     items in order; an item that is not a 3-D object makes an invalid
//     X3DObject view. Two references to one object compare equal
//     (CRef::operator==), so an object named or selected twice is one.
// 16. Operators of an object: Primitive::GetOperators() gives the custom
//     operators on a primitive in the order applied, CustomOperator::GetType
//     their type's name, and CustomOperator::GetParameter(name).PutValue
//     sets an instance's parameter (the host evaluates it again):
//     OperatorsOf(). After "AddCustomOp" the new operator is the last of
//     them, so the command's return value is not needed.
// 17. A folder dialog: Application::PickFolder(title, folder) asks the user
//     for a folder, OK with the folder, another status when cancelled:
//     AskForFolder(). Where the SDK has another dialog for it, only that
//     function changes.
// 18. Commands' optional callbacks: the host calls a command's Term and
//     Unload only where the plug-in exports them, so the commands that hold
//     nothing between runs (ZR_PC_RecordMany, ZR_PC_ApplyFromFolder) export
//     Init and Execute alone.
// 19. Paths: the host hands every path (a FileName, a recorder's file or
//     pattern, a folder to apply from) as a wide string of the whole name,
//     never a name already narrowed to a code page. wchar_t is UTF-32 on
//     Linux and UTF-16 on Windows; PathConversion.h makes the core's narrow
//     name of it: on Linux the current C locale's form where it has one (a
//     scene made under another multibyte locale opens what it always did),
//     else UTF-8, the encoding of current Linux systems' file names; on
//     Windows UTF-8 always (surrogate pairs combined), which the core turns
//     into UTF-16 again at the system call, in the extended \\?\ form
//     past 260 characters, so any name the host holds plays. A wide string
//     that holds no text (a lone surrogate, a value past U+10FFFF) names no
//     file and is refused. Names run to 4095 bytes on Linux (PATH_MAX) and
//     to 32767 UTF-16 units on Windows, whose UTF-8 the plug-in holds on the
//     heap, since a Windows thread's stack is 1 MB.
// 20. Evaluation order: the host calls the operator's Update for one
//     instance at a time, on one thread (the stand-in's host runs every
//     callback on the thread of its script and starts no thread), so every
//     instance reads its cache into one scratch that they share
//     (SharedReadScratch in OperatorEvaluate.cpp). Should a host call Update
//     for two instances at once, the one that finds the scratch taken reads
//     into a scratch of its own: the same positions, with the memory of a
//     scratch per instance that evaluates meanwhile.

#include <xsi/sdk.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

namespace host {

// --- Status
inline XSI::CStatus Ok() {
  return XSI::CStatus::OK;
}
inline XSI::CStatus InvalidArgument() {
  return XSI::CStatus::InvalidArgument;
}
inline bool Succeeded(const XSI::CStatus& status) {
  return status == XSI::CStatus::OK;
}

// --- Text and the log
inline XSI::CString Text(const std::wstring& text) {
  return XSI::CString(text.c_str());
}

static_assert(XSI::siErrorMsg == 2, "the log's error severity");
inline void LogError(const std::wstring& message) {
  XSI::Application().LogMessage(Text(message), XSI::siErrorMsg);
}
inline void LogWarning(const std::wstring& message) {
  XSI::Application().LogMessage(Text(message), XSI::siWarningMsg);
}
inline void LogInfo(const std::wstring& message) {
  XSI::Application().LogMessage(Text(message), XSI::siInfoMsg);
}

// --- Positions as packed doubles: x, y, z of each point, one triple after
// another.
static_assert(sizeof(XSI::MATH::CVector3) == 3 * sizeof(double),
              "CVector3 must be three packed doubles");
static_assert(std::is_standard_layout<XSI::MATH::CVector3>::value,
              "CVector3 must be three packed doubles");

// Read-only: an array that shares its values with another stays shared.
inline const double* ReadableValues(const XSI::MATH::CVector3Array& positions) {
  return reinterpret_cast<const double*>(positions.GetArray());
}

inline double* WritableValues(XSI::MATH::CVector3Array& positions) {
  return reinterpret_cast<double*>(positions.GetArray());
}

// For a write that replaces every value of `positions`, computed from
// `source`, which stays readable. Where the two still share their values, a
// new array takes the result instead of a private copy of values that are
// about to be replaced.
inline double* ValuesToOverwrite(XSI::MATH::CVector3Array& positions,
                                 const XSI::MATH::CVector3Array& source) {
  const XSI::MATH::CVector3Array& current = positions;
  if (&positions != &source && current.GetArray() != nullptr &&
      current.GetArray() == source.GetArray()) {
    positions = XSI::MATH::CVector3Array(positions.GetCount());
  }
  return WritableValues(positions);
}

// The positions an operator instance handed the host, kept from one
// evaluation to the next so that the next result is written into memory it
// holds already, not into a new array: at a million points a new array costs
// more than the evaluation. Only a host whose copies share their values asks
// for it; with deep copies the positions are the operator's own anyway.
class KeptPositions {
 public:
  // As ValuesToOverwrite: where `positions` still shares its values with
  // `source`, it takes the kept array (a new one when the count changed).
  // Should the host still hold that array, the write copies it first, so
  // nothing the host holds ever changes.
  double* Overwrite(XSI::MATH::CVector3Array& positions, const XSI::MATH::CVector3Array& source) {
    const XSI::MATH::CVector3Array& current = positions;
    if (&positions == &source || current.GetArray() == nullptr ||
        current.GetArray() != source.GetArray()) {
      return WritableValues(positions);
    }
    if (kept.GetCount() != positions.GetCount()) {
      kept = XSI::MATH::CVector3Array();  // gone before its successor is made
      kept = XSI::MATH::CVector3Array(positions.GetCount());
    }
    positions = std::move(kept);
    kept = XSI::MATH::CVector3Array();
    lent = true;
    return WritableValues(positions);
  }
  // The kept array for a result that is about to be written whole (a new
  // one when the count changed), where the host's copies share their values
  // or not: an operator that reads no incoming position fetches none.
  XSI::MATH::CVector3Array Take(int count) {
    if (kept.GetCount() != count) {
      kept = XSI::MATH::CVector3Array();  // gone before its successor is made
      kept = XSI::MATH::CVector3Array(count);
    }
    XSI::MATH::CVector3Array taken = std::move(kept);
    kept = XSI::MATH::CVector3Array();
    lent = true;
    return taken;
  }
  // After the host took `positions`: keeps them when they are the kept
  // array, for the next Overwrite or Take.
  void Keep(XSI::MATH::CVector3Array& positions) {
    if (!lent) return;
    kept = std::move(positions);
    lent = false;
  }
  void Release() {
    kept = XSI::MATH::CVector3Array();
    lent = false;
  }

 private:
  XSI::MATH::CVector3Array kept;
  bool lent = false;
};

struct Xyz {
  double x, y, z;
};
inline Xyz Coordinates(const XSI::MATH::CVector3& v) {
  return {v.GetX(), v.GetY(), v.GetZ()};
}

// --- Values: what kind of value a caller passed, before the SDK's
// conversions turn text that is no number into 0.
enum class ValueKind { kText, kNumber, kBoolean, kOther };
inline ValueKind KindOf(const XSI::CValue& value) {
  switch (value.GetType()) {
    case XSI::CValue::siString:
      return ValueKind::kText;
    case XSI::CValue::siDouble:
    case XSI::CValue::siInt4:
      return ValueKind::kNumber;
    case XSI::CValue::siBool:
      return ValueKind::kBoolean;
    default:
      return ValueKind::kOther;
  }
}

// --- References
inline XSI::CRef ActivePrimitiveRef(const XSI::X3DObject& object) {
  return object.GetActivePrimitive().GetRef();
}

// The name of the object that owns `primitive`; empty when there is none.
inline std::wstring OwnerName(const XSI::Primitive& primitive) {
  const XSI::X3DObject owner = primitive.GetParent();
  if (!owner.IsValid()) return std::wstring();
  return owner.GetName().GetWideString();
}

// --- The scene, its operators, a folder dialog
inline void EvaluateScene(double frame) {
  XSI::Application().GetActiveSceneRoot().EvaluateAt(frame);
}

inline XSI::CRefArray OperatorsOf(const XSI::Primitive& primitive) {
  return primitive.GetOperators();
}

// False when the user cancelled; `folder` then stays empty.
inline bool AskForFolder(const std::wstring& title, std::wstring& folder) {
  XSI::CString chosen;
  folder.clear();
  if (!Succeeded(XSI::Application().PickFolder(Text(title), chosen))) return false;
  folder = chosen.GetWideString();
  return !folder.empty();
}

// --- Time
inline double SceneFrameRate(double fallback) {
  const double rate = XSI::Application().GetFrameRate();
  return rate > 0.0 && std::isfinite(rate) ? rate : fallback;
}

// --- Parameter definitions
constexpr int kParamString = XSI::siString;
constexpr int kParamDouble = XSI::siDouble;
constexpr int kParamInteger = XSI::siInt4;
constexpr int kParamBoolean = XSI::siBool;
constexpr int kParamPersistable = XSI::siPersistable;
constexpr int kParamAnimatablePersistable = XSI::siAnimatable | XSI::siPersistable;
static_assert(kParamString == 8 && kParamDouble == 5 && kParamInteger == 3 && kParamBoolean == 11,
              "the documented data type codes");
static_assert(kParamPersistable == 4 && kParamAnimatablePersistable == 5,
              "the documented parameter flags");

}  // namespace host
