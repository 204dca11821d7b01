#pragma once

// Everything the plug-in library exports, listed once: the host finds each
// callback by this exact name, and every other symbol of the library is
// hidden. The build reads the names from the ZR_EXPORT lines below (one
// declaration a line) to make the Linux version script and the export check.

#include "host_sdk.h"

#if defined(_WIN32)
#define ZR_EXPORT extern "C" __declspec(dllexport)
// The Windows builds keep RecordPointCache_Reload but do not export it.
#define ZR_EXPORT_LINUX_ONLY extern "C"
#else
#define ZR_EXPORT extern "C" __attribute__((visibility("default")))
#define ZR_EXPORT_LINUX_ONLY ZR_EXPORT
#endif

ZR_EXPORT XSI::CStatus XSILoadPlugin(XSI::PluginRegistrar& in_reg);
ZR_EXPORT XSI::CStatus XSIUnloadPlugin(const XSI::PluginRegistrar& in_reg);

ZR_EXPORT XSI::CStatus ZE_VazarErore_Define(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ZE_VazarErore_DefineLayout(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ZE_VazarErore_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ZE_VazarErore_Update(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ZE_VazarErore_Term(XSI::CRef& in_ctxt);

ZR_EXPORT XSI::CStatus ApplyZE_VazarErore_Menu_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ApplyZE_VazarErore(XSI::CRef& in_ctxt);

ZR_EXPORT XSI::CStatus RecordPointCache_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus RecordPointCache_Execute(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus RecordPointCache_Term(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus RecordPointCache_Unload(XSI::CRef& in_ctxt);
ZR_EXPORT_LINUX_ONLY XSI::CStatus RecordPointCache_Reload(XSI::CRef& in_ctxt);

// The commands and the menu that work on many objects at once. The commands
// hold nothing between runs, and the host calls a command's Term and Unload
// only where they are exported.
ZR_EXPORT XSI::CStatus ApplyZE_VazarEroreFolder_Menu_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ApplyZE_VazarEroreFromFolder(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus RecordPointCaches_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus RecordPointCaches_Execute(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ApplyPointCachesFromFolder_Init(XSI::CRef& in_ctxt);
ZR_EXPORT XSI::CStatus ApplyPointCachesFromFolder_Execute(XSI::CRef& in_ctxt);
