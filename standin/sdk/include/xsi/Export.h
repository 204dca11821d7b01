#pragma once

// Marks the SDK's public API. The SDK is a shared library that the host
// program and every plug-in link, so on Windows its classes are exported
// while it is built and imported by everyone else.
#if defined(_WIN32)
#if defined(XSI_SDK_BUILDING)
#define XSI_SDK_API __declspec(dllexport)
#else
#define XSI_SDK_API __declspec(dllimport)
#endif
#else
#define XSI_SDK_API __attribute__((visibility("default")))
#endif
