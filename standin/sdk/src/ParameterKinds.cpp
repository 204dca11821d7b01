// Parameter values keep the kind their parameter was declared with.

#include <charconv>
#include <cmath>

#include "HostState.h"

namespace standin {
namespace {

// The whole text must be one number, apart from spaces and tabs around it: " +2.5 " gives 2.5,
// while "2.5m" and blank text fail. The leading plus is dropped because std::from_chars does not
// accept one.
bool ParseNumber(const XSI::CString& text, double& out) {
  std::string s = Utf8(text);
  const size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  s = s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// An empty value counts as 0, so it becomes 0 or false for the numeric kinds, while an empty or
// blank string is refused by ParseNumber.
bool AsNumber(const XSI::CValue& value, double& out) {
  switch (value.GetType()) {
    case XSI::CValue::siEmpty:
      out = 0.0;
      return true;
    case XSI::CValue::siDouble:
    case XSI::CValue::siInt4:
    case XSI::CValue::siBool:
      out = static_cast<double>(value);
      return true;
    case XSI::CValue::siString:
      return ParseNumber(*value.GetString(), out);
    default:
      return false;
  }
}

}  // namespace

std::string DataTypeName(int dataType) {
  switch (dataType) {
    case XSI::siString:
      return "string";
    case XSI::siDouble:
      return "double";
    case XSI::siInt4:
      return "int";
    case XSI::siBool:
      return "bool";
    default:
      return "type " + std::to_string(dataType);
  }
}

// On failure out is left untouched, which GetValue and PutValue rely on. Data types without a case
// of their own take the value as it is.
bool ConvertToKind(const XSI::CValue& value, int dataType, XSI::CValue& out) {
  double number = 0.0;
  switch (dataType) {
    case XSI::siString:
      out = XSI::CValue(value.GetAsText());
      return true;
    case XSI::siDouble:
      if (!AsNumber(value, number)) return false;
      out = XSI::CValue(number);
      return true;
    case XSI::siInt4:
      // std::from_chars also reads "inf" and "nan", and neither has an integer to round to.
      if (!AsNumber(value, number) || !std::isfinite(number)) return false;
      out = XSI::CValue(XSI::CValue::RoundToInt(number));
      return true;
    case XSI::siBool:
      // The exact lower-case words are tried first; other text must be a number, so "2" gives
      // true, "0" gives false and "True" is refused.
      if (const XSI::CString* text = value.GetString()) {
        if (*text == L"true") return out = XSI::CValue(true), true;
        if (*text == L"false") return out = XSI::CValue(false), true;
      }
      if (!AsNumber(value, number)) return false;
      out = XSI::CValue(number != 0.0);
      return true;
    default:
      out = value;
      return true;
  }
}

}  // namespace standin
