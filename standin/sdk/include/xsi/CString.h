#pragma once

#include <string>
#include <vector>

#include "xsi/Export.h"

namespace XSI {

// The host's text: a wide string. Narrow text handed to it is read as UTF-8.
class XSI_SDK_API CString {
 public:
  CString() = default;
  CString(const wchar_t* text) : text_(text ? text : L"") {}
  CString(const char* utf8);
  explicit CString(std::wstring text) : text_(std::move(text)) {}

  const wchar_t* GetWideString() const { return text_.c_str(); }
  const std::wstring& GetStdWString() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  unsigned Length() const { return static_cast<unsigned>(text_.size()); }

  bool operator==(const CString& other) const { return text_ == other.text_; }
  bool operator!=(const CString& other) const { return text_ != other.text_; }
  bool operator<(const CString& other) const { return text_ < other.text_; }
  bool operator==(const wchar_t* other) const { return text_.compare(other ? other : L"") == 0; }
  bool operator!=(const wchar_t* other) const { return !(*this == other); }
  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  CString operator+(const CString& other) const {
    CString sum(*this);
    sum += other;
    return sum;
  }

 private:
  std::wstring text_;
};

// UTF-8 form of a host string, for printing and for narrow APIs.
XSI_SDK_API std::string ToUtf8(const CString& text);
// Host string from UTF-8; invalid sequences become U+FFFD.
XSI_SDK_API CString FromUtf8(const std::string& utf8);

class XSI_SDK_API CStringArray {
 public:
  CStringArray(int count = 0) : items_(count > 0 ? static_cast<size_t>(count) : 0) {}

  int GetCount() const { return static_cast<int>(items_.size()); }
  CString& operator[](int index) { return items_[static_cast<size_t>(index)]; }
  const CString& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  void Add(const CString& item) { items_.push_back(item); }
  void Clear() { items_.clear(); }

 private:
  std::vector<CString> items_;
};

}  // namespace XSI
