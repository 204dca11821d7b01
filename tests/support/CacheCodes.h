#pragma once

// The core's codes as tests loop over them.

#include <string>

#include "PointCacheFormat.h"

namespace zrtest {

constexpr int kLoadOptions[] = {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory};

// "stream", "frame" or "memory": for test names and messages.
inline std::string LoadOptionName(int option) {
  switch (option) {
    case pcformat::kLoadStream:
      return "stream";
    case pcformat::kLoadFrame:
      return "frame";
    case pcformat::kLoadMemory:
      return "memory";
    default:
      return "option" + std::to_string(option);
  }
}

}  // namespace zrtest
