#pragma once

// The plug-in's kinds of log message, each with the plug-in's prefix
// (kLogPrefix): errors for what refused to run, warnings for what ran but not
// as asked, and, from the commands that work on many objects, a line of
// information for each object they did what was asked for.

#include <string>

#include "MessageText.h"
#include "host_sdk.h"

inline void LogError(const std::wstring& message) {
  host::LogError(kLogPrefix + message);
}

inline void LogWarning(const std::wstring& message) {
  host::LogWarning(kLogPrefix + message);
}

inline void LogInfo(const std::wstring& message) {
  host::LogInfo(kLogPrefix + message);
}
