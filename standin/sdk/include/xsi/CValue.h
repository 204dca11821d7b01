#pragma once

#include <cmath>
#include <variant>
#include <vector>

#include "xsi/CRef.h"
#include "xsi/CString.h"
#include "xsi/Export.h"

namespace XSI {

class CValue;

class XSI_SDK_API CValueArray {
 public:
  // Defined below, once CValue is complete.
  inline CValueArray(int count = 0);

  inline int GetCount() const;
  inline CValue& operator[](int index);
  inline const CValue& operator[](int index) const;
  inline void Add(const CValue& item);
  inline void Resize(int count);
  inline void Clear();

 private:
  std::vector<CValue> items_;
};

// A value of any of the host's kinds. Conversions between kinds follow the
// host's rules: numbers convert between one another (double to int rounds to
// the nearest integer, halves away from zero), text parses as a number or as
// true/false, and a kind that cannot convert gives the kind's zero value.
class XSI_SDK_API CValue {
 public:
  enum DataType {
    siEmpty = 0,
    siString,
    siDouble,
    siInt4,
    siBool,
    siPtr,
    siRef,
    siRefArray,
    siArray,
  };

  CValue() = default;
  CValue(const CString& value) : value_(value) {}
  CValue(const wchar_t* value) : value_(CString(value)) {}
  CValue(const char* value) : value_(CString(value)) {}
  CValue(double value) : value_(value) {}
  CValue(int value) : value_(value) {}
  CValue(bool value) : value_(value) {}
  CValue(void* value) : value_(value) {}
  CValue(const CRef& value) : value_(value) {}
  CValue(const CRefArray& value) : value_(value) {}
  CValue(const CValueArray& value) : value_(value) {}

  DataType GetType() const { return static_cast<DataType>(value_.index()); }
  bool IsEmpty() const { return value_.index() == siEmpty; }
  void Clear() { value_ = std::monostate(); }

  operator CString() const&;
  // A value about to go, as GetParameterValue's: its text is moved, not
  // copied.
  operator CString() &&;
  operator double() const {
    switch (value_.index()) {
      case siDouble:
        return std::get<double>(value_);
      case siInt4:
        return std::get<int>(value_);
      case siBool:
        return std::get<bool>(value_) ? 1.0 : 0.0;
      case siString:
        return ParseDouble(std::get<CString>(value_));
      default:
        return 0.0;
    }
  }
  operator int() const {
    switch (value_.index()) {
      case siInt4:
        return std::get<int>(value_);
      case siDouble:
        return RoundToInt(std::get<double>(value_));
      case siBool:
        return std::get<bool>(value_) ? 1 : 0;
      case siString:
        return RoundToInt(ParseDouble(std::get<CString>(value_)));
      default:
        return 0;
    }
  }
  operator bool() const {
    switch (value_.index()) {
      case siBool:
        return std::get<bool>(value_);
      case siInt4:
        return std::get<int>(value_) != 0;
      case siDouble:
        return std::get<double>(value_) != 0.0;
      case siString:
        return ParseBool(std::get<CString>(value_));
      case siPtr:
        return std::get<void*>(value_) != nullptr;
      case siRef:
        return std::get<CRef>(value_).IsValid();
      default:
        return false;
    }
  }
  operator void*() const { return value_.index() == siPtr ? std::get<void*>(value_) : nullptr; }
  operator CRef() const;
  operator CRefArray() const;
  operator CValueArray() const;

  // Text of the value: numbers in their shortest round-tripping form,
  // booleans as true/false.
  CString GetAsText() const;

  bool operator==(const CValue& other) const;
  bool operator!=(const CValue& other) const { return !(*this == other); }

  // Direct access without conversion, for the host's own use.
  const CString* GetString() const { return std::get_if<CString>(&value_); }
  const CValueArray* GetArray() const { return std::get_if<CValueArray>(&value_); }

  static int RoundToInt(double value) {
    if (!(value == value)) return 0;  // NaN
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(std::lround(value));
  }
  static double ParseDouble(const CString& text);
  static bool ParseBool(const CString& text);

 private:
  std::variant<std::monostate, CString, double, int, bool, void*, CRef, CRefArray, CValueArray>
      value_;
};

inline CValueArray::CValueArray(int count) : items_(count > 0 ? static_cast<size_t>(count) : 0) {}
inline int CValueArray::GetCount() const {
  return static_cast<int>(items_.size());
}
inline CValue& CValueArray::operator[](int index) {
  return items_[static_cast<size_t>(index)];
}
inline const CValue& CValueArray::operator[](int index) const {
  return items_[static_cast<size_t>(index)];
}
inline void CValueArray::Add(const CValue& item) {
  items_.push_back(item);
}
inline void CValueArray::Resize(int count) {
  items_.resize(count > 0 ? static_cast<size_t>(count) : 0);
}
inline void CValueArray::Clear() {
  items_.clear();
}

}  // namespace XSI
