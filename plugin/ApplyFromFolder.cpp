#include "ApplyFromFolder.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "CacheFile.h"
#include "CacheFileNames.h"
#include "CommandNames.h"
#include "MessageText.h"
#include "OperatorApplication.h"
#include "OperatorNames.h"
#include "PathConversion.h"
#include "PlaybackWarnings.h"
#include "PluginExports.h"
#include "PluginLog.h"
#include "PointCacheCore.h"

using namespace XSI;

namespace {

// An object's file among the candidates: the first that exists, those
// passed over for it, and what stands in the way of the others.
struct Choice {
  std::wstring file;
  std::vector<std::wstring> passedOver;
  std::vector<std::wstring> unreachable;  // each a candidate and why it is no file
  std::wstring problem;                   // why the object gets nothing; empty when it gets `file`
};

enum class Presence { kThere, kAbsent, kUnreachable, kUnconverted };

// Whether `file` names a file, its narrow form in `path`; `why` says what
// stands in the way when it is neither there nor simply absent. `tookUtf8`
// becomes true when the name had to be looked for by its UTF-8 form.
Presence Look(const std::wstring& file, std::string& path, std::wstring& why, bool& tookUtf8) {
  const std::wstring badPath = ConvertWidePath(file.c_str(), path, &tookUtf8);
  if (!badPath.empty()) {
    why = L"the path " + Quoted(file) + L" has no file name on this system: " + badPath;
    return Presence::kUnconverted;
  }
  FileIdentity identity;
  int error = 0;
  if (CacheFile::IdentifyPath(path.c_str(), identity, error)) return Presence::kThere;
  // EINVAL: on Windows, a name that no file may have.
  if (error == ENOENT || error == ENOTDIR || error == EINVAL) return Presence::kAbsent;
  why = Quoted(file) + (error == ELOOP
                            ? std::wstring(L" is a loop of symbolic links")
                            : L" cannot be looked at: " + WideText(CacheFile::ErrorText(error)));
  return Presence::kUnreachable;
}

// The candidates that are absent and those that lead nowhere, in one
// clause: "there is no "a.pc2" or "a.pts", and "a.mdd" is a loop of ...".
std::wstring NoneThere(const std::vector<std::wstring>& absent,
                       const std::vector<std::wstring>& unreachable) {
  std::wstring text;
  if (!absent.empty()) {
    text = L"there is no ";
    for (std::size_t i = 0; i < absent.size(); ++i) {
      if (i > 0) text += i + 1 == absent.size() ? L" or " : L", ";
      text += Quoted(absent[i]);
    }
  }
  for (const std::wstring& why : unreachable) text += (text.empty() ? L"" : L", and ") + why;
  return text;
}

Choice ChooseFile(const std::wstring& given, const std::wstring& name, int pointCount) {
  std::vector<std::wstring> candidates;
  if (given.find(kObjectPlaceholder) != std::wstring::npos) {
    candidates.push_back(CacheFileFor(given, name));
  } else {
    for (const wchar_t* extension : kPlayedExtensions) {
      candidates.push_back(CacheFileFor(CachePattern(given, extension), name));
    }
  }
  Choice choice;
  std::string path;
  std::vector<std::wstring> absent;
  bool tookUtf8 = false;  // for a name beyond the locale: none is looked for otherwise
  for (const std::wstring& candidate : candidates) {
    std::string narrow;
    std::wstring why;
    switch (Look(candidate, narrow, why, tookUtf8)) {
      case Presence::kUnconverted:
        choice.problem = why;
        return choice;
      case Presence::kAbsent:
        absent.push_back(candidate);
        continue;
      case Presence::kUnreachable:
        choice.unreachable.push_back(why);
        continue;
      case Presence::kThere:
        break;
    }
    if (choice.file.empty()) {
      choice.file = candidate;
      path = narrow;
    } else {
      choice.passedOver.push_back(candidate);
    }
  }
  if (choice.file.empty()) {
    choice.problem = NoneThere(absent, choice.unreachable) + (tookUtf8 ? kTakenAsUtf8Note : L"");
    return choice;
  }
  PointCacheCore cache;
  if (cache.OpenCache(path.c_str(), pcformat::kLoadFrame) < 0) {
    choice.problem = Quoted(choice.file) + L" cannot be opened: " + OpenReasonWords(cache);
    return choice;
  }
  int filePoints = 0;
  cache.GetNumPoints(filePoints);
  cache.Close();
  if (filePoints != pointCount) {
    choice.problem = L"it has " + NumberText(pointCount) + L" points, and " + Quoted(choice.file) +
                     L" holds " + NumberText(filePoints);
  }
  return choice;
}

// Puts `file` on the object: an operator of the plug-in that it has plays
// it instead, and `changed` says so, with what it played in `before`; else
// a new one. Empty, or why it could not.
std::wstring Play(Application& app, const X3DObject& object, const std::wstring& file,
                  bool& changed, std::wstring& before) {
  const std::wstring fileNameParameter = ParameterName(OperatorParameter::kFileName);
  CustomOperator op = LastOperatorOf(object);
  changed = op.IsValid();
  if (changed) {
    // Read before the new value is put below, which would overwrite it.
    before = op.GetParameter(host::Text(fileNameParameter)).GetValue().GetAsText().GetWideString();
  } else {
    AddOperator(app, object);
    // Whether the operator was added is learned by looking for it on the object again.
    op = LastOperatorOf(object);
    if (!op.IsValid()) return L"the host did not add the operator";
  }
  Parameter fileName = op.GetParameter(host::Text(fileNameParameter));
  if (!fileName.IsValid() || !host::Succeeded(fileName.PutValue(CValue(host::Text(file))))) {
    return L"its operator took no FileName";
  }
  return std::wstring();
}

// Objects that play one file, here or on Windows, in one warning: the file
// was recorded for one of them at most.
void TellOneFile(const NamedObjects& named,
                 const std::vector<std::pair<std::size_t, std::wstring>>& played) {
  std::vector<std::wstring> files;
  for (const auto& object : played) files.push_back(object.second);
  std::wstring told;
  for (const auto& pair : OneFilePairs(files)) {
    const auto& a = played[pair.first];
    const auto& b = played[pair.second];
    told += (told.empty() ? L"" : L"; ") + Quoted(named.names[a.first]) + L" and " +
            Quoted(named.names[b.first]) + L" play one file" +
            (a.second == b.second ? L", " + Quoted(a.second)
                                  : L": " + Quoted(a.second) + L" and " + Quoted(b.second) +
                                        L" are one on Windows, whose file names do not tell "
                                        L"upper from lower case");
  }
  if (!told.empty()) LogWarning(told);
}

}  // namespace

bool ApplyCachesFrom(const std::wstring& given, const NamedObjects& named) {
  Application app;
  std::wstring skipped;
  std::size_t skippedCount = 0;
  const auto skip = [&](const std::wstring& name, const std::wstring& why) {
    skipped += (skipped.empty() ? L"" : L"; ") + Quoted(name) + L": " + why;
    ++skippedCount;
  };
  std::vector<std::pair<std::size_t, std::wstring>> played;  // object and its file
  for (std::size_t i = 0; i < named.objects.size(); ++i) {
    const X3DObject& object = named.objects[i];
    const std::wstring& name = named.names[i];
    const int pointCount = object.GetActivePrimitive().GetGeometry().GetPoints().GetCount();
    const Choice choice = ChooseFile(given, name, pointCount);
    if (!choice.problem.empty()) {
      skip(name, choice.problem);
      continue;
    }
    bool changed = false;
    std::wstring before;
    const std::wstring failed = Play(app, object, choice.file, changed, before);
    if (!failed.empty()) {
      skip(name, failed);
      continue;
    }
    std::wstring told = Quoted(name) + L" plays " + Quoted(choice.file);
    if (changed) {
      told = before == choice.file
                 ? Quoted(name) + L" plays " + Quoted(choice.file) + L" already"
                 : told + L" in the operator it had, in place of " + Quoted(before);
    }
    for (const std::wstring& why : choice.unreachable) told += L"; " + why;
    for (const std::wstring& other : choice.passedOver) {
      told += L"; " + Quoted(other) +
              L" is there too, but the first of .pc2, .pts and .mdd is "
              L"played";
    }
    LogInfo(told);
    played.emplace_back(i, choice.file);
  }
  TellOneFile(named, played);
  if (skippedCount == 0) return true;
  LogWarning(NumberText(static_cast<double>(skippedCount)) + L" of the " +
             NumberText(static_cast<double>(named.objects.size())) +
             L" objects got no point cache from " + Quoted(given) + L": " + skipped);
  return false;
}

// ---------------------------------------------------------------- command

XSI::CStatus ApplyPointCachesFromFolder_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Command command(ctxt.GetSource());
  ArgumentArray args = command.GetArguments();
  for (const ApplyArgumentInfo& argument : kApplyArguments) {
    // The order of this table fixes the positions that the execute function reads: 0 for the
    // folder, 1 for the names. It takes the empty defaults as not given.
    args.Add(argument.name, CValue(CString()));
  }
  command.EnableReturnValue(true);
  return host::Ok();
}

XSI::CStatus ApplyPointCachesFromFolder_Execute(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  const CValueArray args = ctxt.GetAttribute(L"Arguments");
  const auto text = [&](int position) {
    return position < args.GetCount() ? std::wstring(args[position].GetAsText().GetWideString())
                                      : std::wstring();
  };
  const std::wstring given = text(0);
  const NamedObjects named = NamedOrSelectedObjects(text(1));
  // One unknown name refuses the whole run before any object is changed.
  if (!named.missing.empty()) {
    LogError(L"no point cache was applied: " +
             std::wstring(named.missing.size() == 1 ? L"there is no object "
                                                    : L"there are no objects ") +
             NameList(named.missing) + L" in the scene");
    return host::InvalidArgument();
  }
  if (named.objects.empty()) {
    LogError(std::wstring(L"nothing is selected: select the objects to play point caches on, or "
                          L"name them, then run ") +
             kApplyFromFolderCommand.scriptName + L" again");
    return host::InvalidArgument();
  }
  if (given.empty()) {
    LogError(L"no folder of point cache files specified for " + NameList(named.names));
    // The status stays Ok here, and a script learns of the failure from the return value, as it
    // does when some objects were skipped.
    ctxt.PutAttribute(L"ReturnValue", CValue(false));
    return host::Ok();
  }
  ctxt.PutAttribute(L"ReturnValue", CValue(ApplyCachesFrom(given, named)));
  return host::Ok();
}
