// CValue (xsi/CValue.h): values of every kind and their conversions.

#include "xsi/CValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace XSI {
namespace {

// Converts a CValue from the kind it holds to the kind a caller asks for, and compares two values.
// Conversions look at the stored alternative and fall back to an empty, zero or false result
// instead of reporting an error. Text is trimmed before parsing, and arrays are converted, printed
// and compared element by element, recursing through CValue. The switches use value_.index() as
// the kind, so the order of the variant's alternatives must agree with the case constants.
std::string ShortestText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double, so 0.1 gives "0.1". It adds no terminating null, hence the string built from
  // result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::wstring Trimmed(const CString& text) {
  const std::wstring& s = text.GetStdWString();
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && std::iswspace(s[begin])) ++begin;
  while (end > begin && std::iswspace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

double CValue::ParseDouble(const CString& text) {
  const std::wstring s = Trimmed(text);
  if (s == L"true") return 1.0;
  if (s == L"false") return 0.0;
  // Numbers in scripts use a decimal point whatever the user's locale, so
  // parse the narrow form with the locale-independent parser.
  const std::string narrow = ToUtf8(CString(s));
  double value = 0.0;
  const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // The whole text must be a number in range: "12abc", "1e999" and empty text all give 0, the same
  // result as a real "0".
  if (result.ec != std::errc() || result.ptr != narrow.data() + narrow.size()) return 0.0;
  return value;
}

bool CValue::ParseBool(const CString& text) {
  const std::wstring s = Trimmed(text);
  if (s == L"true") return true;
  if (s == L"false" || s.empty()) return false;
  // Any nonzero number is true, so "0.5" gives true. A word such as "yes" fails to parse, counts
  // as 0 and gives false.
  return ParseDouble(CString(s)) != 0.0;
}

CValue::operator CString() const& {
  return GetAsText();
}

CValue::operator CString() && {
  // Called on a value about to expire, so its string can be moved out instead of copied. The other
  // kinds still go through GetAsText.
  if (CString* text = std::get_if<CString>(&value_)) return std::move(*text);
  return GetAsText();
}

CValue::operator CRef() const {
  if (const CRef* ref = std::get_if<CRef>(&value_)) return *ref;
  if (const CRefArray* refs = std::get_if<CRefArray>(&value_)) {
    // An array of references converts to its first one; an empty array gives an empty reference.
    return refs->GetCount() > 0 ? (*refs)[0] : CRef();
  }
  return CRef();
}

CValue::operator CRefArray() const {
  if (const CRefArray* refs = std::get_if<CRefArray>(&value_)) return *refs;
  CRefArray refs;
  if (const CRef* ref = std::get_if<CRef>(&value_)) refs.Add(*ref);
  if (const CValueArray* values = std::get_if<CValueArray>(&value_)) {
    // An element that holds no reference adds an empty CRef, so the result keeps the length and
    // the indices of the source.
    for (int i = 0; i < values->GetCount(); ++i) refs.Add(static_cast<CRef>((*values)[i]));
  }
  return refs;
}

CValue::operator CValueArray() const {
  if (const CValueArray* values = std::get_if<CValueArray>(&value_)) return *values;
  // Only the two array kinds give elements. A single reference or number yields an empty array,
  // unlike the CRefArray conversion, which wraps a single reference.
  CValueArray values;
  if (const CRefArray* refs = std::get_if<CRefArray>(&value_)) {
    for (int i = 0; i < refs->GetCount(); ++i) values.Add(CValue((*refs)[i]));
  }
  return values;
}

CString CValue::GetAsText() const {
  switch (value_.index()) {
    case siString:
      return std::get<CString>(value_);
    case siDouble:
      return CString(ShortestText(std::get<double>(value_)).c_str());
    case siInt4:
      return CString(std::to_string(std::get<int>(value_)).c_str());
    case siBool:
      return CString(std::get<bool>(value_) ? L"true" : L"false");
    case siPtr: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%p", std::get<void*>(value_));
      return CString(buffer);
    }
    case siArray: {
      const CValueArray& values = std::get<CValueArray>(value_);
      CString text;
      // The elements 1, true and "a" give "1,true,a". Nested arrays flatten and commas inside
      // strings aren't escaped, so the text can't reliably be split back into the array.
      for (int i = 0; i < values.GetCount(); ++i) {
        if (i > 0) text += L",";
        text += values[i].GetAsText();
      }
      return text;
    }
    // Empty values, references and arrays of references have no text form.
    default:
      return CString();
  }
}

bool CValue::operator==(const CValue& other) const {
  // Kinds must match before values are compared, with no conversion: the integer 1 and the double
  // 1.0 are unequal.
  if (value_.index() != other.value_.index()) return false;
  switch (value_.index()) {
    case siEmpty:
      return true;
    case siString:
      return std::get<CString>(value_) == std::get<CString>(other.value_);
    case siDouble:
      return std::get<double>(value_) == std::get<double>(other.value_);
    case siInt4:
      return std::get<int>(value_) == std::get<int>(other.value_);
    case siBool:
      return std::get<bool>(value_) == std::get<bool>(other.value_);
    case siPtr:
      return std::get<void*>(value_) == std::get<void*>(other.value_);
    case siRef:
      return std::get<CRef>(value_) == std::get<CRef>(other.value_);
    case siRefArray: {
      const CRefArray& a = std::get<CRefArray>(value_);
      const CRefArray& b = std::get<CRefArray>(other.value_);
      if (a.GetCount() != b.GetCount()) return false;
      for (int i = 0; i < a.GetCount(); ++i) {
        if (a[i] != b[i]) return false;
      }
      return true;
    }
    // Relies on CValueArray being the one kind without a case above; std::get throws if the value
    // holds another kind. A kind added to the variant therefore needs its own case.
    default: {
      const CValueArray& a = std::get<CValueArray>(value_);
      const CValueArray& b = std::get<CValueArray>(other.value_);
      if (a.GetCount() != b.GetCount()) return false;
      for (int i = 0; i < a.GetCount(); ++i) {
        if (a[i] != b[i]) return false;
      }
      return true;
    }
  }
}

}  // namespace XSI
