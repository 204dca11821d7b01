#pragma once

// The names the host and its users see of the plug-in's commands and menus,
// written once: registration reads them, the callbacks' messages name the
// commands by their script names. Callback names follow the host's rule (a
// command's name without its spaces, a menu's name with "_Init"), so they
// are spelled again where PluginExports.h declares them.

struct CommandName {
  const wchar_t* name;
  const wchar_t* scriptName;
};

constexpr CommandName kRecordCommand = {L"Record Point Cache", L"ZR_PC_Record"};
// Every selected (or named) object, in one pass over time, a file each.
constexpr CommandName kRecordManyCommand = {L"Record Point Caches", L"ZR_PC_RecordMany"};
// The operator on every selected (or named) object, playing its file of a
// folder.
constexpr CommandName kApplyFromFolderCommand = {L"Apply Point Caches From Folder",
                                                 L"ZR_PC_ApplyFromFolder"};

// The anchor number of the host menu that carries the apply entries.
constexpr int kApplyMenuAnchor = 216;
constexpr const wchar_t kApplyMenu[] = L"ApplyZE_VazarErore_Menu";
constexpr const wchar_t kApplyCallback[] = L"ApplyZE_VazarErore";
// Its own menu, so that the first one stays as it always was.
constexpr const wchar_t kApplyFolderMenu[] = L"ApplyZE_VazarEroreFolder_Menu";
constexpr const wchar_t kApplyFolderEntry[] = L"ZE_VazarErore from Folder...";
constexpr const wchar_t kApplyFolderCallback[] = L"ApplyZE_VazarEroreFromFolder";
