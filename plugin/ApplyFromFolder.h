#pragma once

// The operator put on many objects at once, each playing its own cache of a
// folder: the file that bears the object's name, as ZR_PC_RecordMany names
// them. Used by the menu entry "ZE_VazarErore from Folder..." and by the
// command ZR_PC_ApplyFromFolder.

#include <string>

#include "NamedObjects.h"

// ZR_PC_ApplyFromFolder's arguments, by position: the folder (or a pattern
// of file names with {object}) and the object names, separated by commas
// (none: the selection).
struct ApplyArgumentInfo {
  const wchar_t* name;
};
constexpr ApplyArgumentInfo kApplyArguments[] = {{L"folder"}, {L"objNames"}};
constexpr int kApplyArgumentCount = 2;

// For each object of `named`, the file `given` holds for it: a pattern's
// own, or in a folder the first of NAME.pc2, NAME.pts and NAME.mdd that
// exists (kPlayedExtensions), NAME made safe as ZR_PC_RecordMany makes it.
// An object that has one of the plug-in's operators gets that operator's
// FileName changed (the last applied, whose result shows); any other gets a
// new operator playing the file. Objects with no such file, or a file that
// does not open or holds another point count, get nothing and are listed in
// one warning; each that got its cache is told in a line of its own. True
// when every object got its cache.
bool ApplyCachesFrom(const std::wstring& given, const NamedObjects& named);
