#pragma once

#include "xsi/Export.h"

namespace XSI {

// A time. The stand-in host counts time in frames only, so every unit asks
// for frames.
class XSI_SDK_API CTime {
 public:
  CTime(double frame = 0) : frame_(frame) {}

  double GetTime(int unit = 0) const {
    (void)unit;
    return frame_;
  }
  void PutTime(double frame) { frame_ = frame; }

 private:
  double frame_;
};

}  // namespace XSI
