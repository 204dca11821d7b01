#pragma once

// Where the cache of each object lies when many are recorded at once, and
// where applying caches from a folder looks for them: a pattern of file
// names in which {object} stands for the object's name, made safe as a file
// name. Host-free, so that tests call it directly.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "LayoutTable.h"

// What stands for the object's name in a pattern.
constexpr const wchar_t kObjectPlaceholder[] = L"{object}";

// The file name extension of a layout that the recorder writes (1 PC2, 0
// PTS): ".pc2", ".pts"; empty for a code that no layout has.
const wchar_t* LayoutExtension(int pcType);

// The extensions of the layouts the operator plays, in the order applying
// from a folder prefers them when an object has a file of several: PC2
// first (it keeps any start frame and step), then PTS, then MDD.
extern const std::array<const wchar_t*, pcformat::kLayoutCount> kPlayedExtensions;

// `given` as a pattern: a text that holds {object} is one already; any other
// is a folder, whose pattern is FOLDER/{object} followed by `extension`.
// Empty for an empty `given`.
std::wstring CachePattern(const std::wstring& given, const wchar_t* extension);

// `name` as a file name that Linux and Windows both take, the same every
// time: a character no file name may hold there (a control character, / \ :
// * ? " < > |) becomes '_', as does each dot or space at its end; a name
// that Windows keeps for a device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0
// to LPT9, in any case, with or without an extension) is preceded by '_';
// an empty name is "_". Any other name is kept as it is.
std::wstring SafeFileName(const std::wstring& name);

// The pattern with every {object} replaced by SafeFileName(objectName).
std::wstring CacheFileFor(const std::wstring& pattern, const std::wstring& objectName);

// What two paths that name one file have in common on every system the
// caches travel to: the path with its letters in one case, since Windows
// takes "Arm.pc2" and "arm.pc2" for one file, and so "\uFF21rm" and
// "\uFF41rm" (fullwidth) or Armenian "\u0531" and "\u0561". Every letter of
// every script is folded by Unicode's simple case folding (CaseFolding.h),
// the same in every locale.
std::wstring SameFileKey(const std::wstring& path);

// The paths of `paths` that are one file by SameFileKey, as pairs of their
// positions: each against the first of its file, in the order of the first
// then the other.
std::vector<std::pair<std::size_t, std::size_t>> OneFilePairs(
    const std::vector<std::wstring>& paths);

// The folder part of a path, its last separator included ('/', and on
// Windows '\' and a drive's ':'); empty for a name in the current folder.
std::wstring FolderOf(const std::wstring& path);

// `names` split at its commas, each without the spaces around it; empty
// items are left out.
std::vector<std::wstring> SplitNames(const std::wstring& names);
