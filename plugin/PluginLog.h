#pragma once

// The plug-in's two kinds of log message, each with the plug-in's prefix
// (kLogPrefix): errors for what refused to run, warnings for what ran but not
// as asked.

#include <string>

#include "MessageText.h"
#include "host_sdk.h"

inline void LogError(const std::wstring& message) {
  host::LogError(kLogPrefix + message);
}

inline void LogWarning(const std::wstring& message) {
  host::LogWarning(kLogPrefix + message);
}
