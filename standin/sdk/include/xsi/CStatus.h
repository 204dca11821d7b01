#pragma once

#include "xsi/Export.h"

namespace XSI {

// The result of a host call or a callback: a 32-bit code, 0 for success and
// failure codes with the high bit set.
class XSI_SDK_API CStatus {
 public:
  enum Code : unsigned {
    OK = 0,
    False = 1,
    NotImpl = 0x80004001,
    Fail = 0x80004005,
    Abort = 0x80004004,
    Unexpected = 0x8000FFFF,
    AccessDenied = 0x80070005,
    MemoryAllocationError = 0x8007000E,
    InvalidArgument = 0x80070057,
  };

  CStatus(unsigned code = OK) : code_(code) {}

  unsigned GetCode() const { return code_; }
  bool Succeeded() const { return (code_ & 0x80000000u) == 0; }
  bool operator==(unsigned code) const { return code_ == code; }
  bool operator!=(unsigned code) const { return code_ != code; }
  bool operator==(const CStatus& other) const { return code_ == other.code_; }
  bool operator!=(const CStatus& other) const { return code_ != other.code_; }

 private:
  unsigned code_;
};

}  // namespace XSI
