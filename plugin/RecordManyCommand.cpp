// ZR_PC_RecordMany: every selected (or named) object recorded over one frame
// range in one pass over time, a cache file each. At every sample time the
// scene is evaluated once and each object's points are taken from that
// evaluation, through the same recording as ZR_PC_Record's, so each file
// holds the bytes ZR_PC_Record would write for its object.
//
// The files take their places all together (FileReplacementBatch): a run
// that fails for one object leaves every file as it was, so a character is
// never left half re-recorded. Each file waits closed between its writes,
// so a thousand objects need no thousand descriptors, and what waits in
// memory is at most a block per file, never the samples of the range.
// Folders that are missing are made, and go again when the run fails.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CacheFileNames.h"
#include "CommandNames.h"
#include "MadeFolders.h"
#include "MessageText.h"
#include "NamedObjects.h"
#include "ObjectRecording.h"
#include "PathConversion.h"
#include "PluginExports.h"
#include "PluginLog.h"
#include "RecordArguments.h"
#include "RecordSampling.h"

using namespace XSI;

namespace {

using Recordings = std::vector<std::unique_ptr<ObjectRecording>>;

// Fails the run: logs why, and the command answers false.
CStatus Refuse(Context& ctxt, const std::wstring& message) {
  LogError(message);
  ctxt.PutAttribute(L"ReturnValue", CValue(false));
  return host::Ok();
}

std::wstring NotRecordedMany(const std::wstring& files, const std::wstring& cause) {
  if (files.empty()) return L"nothing was recorded: " + cause;
  return L"the point cache files " + Quoted(files) + L" were not recorded: " + cause;
}

struct Target {
  std::wstring pathText;
  std::string path;  // as ConvertWidePath makes it
};

// Each object's file, decided before anything is written: empty, or why
// the files cannot be written (a path that does not convert, two objects
// on one file, more folders than a batch writes into).
std::wstring PlanFiles(const std::wstring& pattern, const NamedObjects& named,
                       std::vector<Target>& targets) {
  targets.clear();
  std::vector<std::pair<std::wstring, std::size_t>> keys;
  std::set<std::wstring> folders;
  for (std::size_t i = 0; i < named.objects.size(); ++i) {
    Target target;
    target.pathText = CacheFileFor(pattern, named.names[i]);
    const std::wstring badPath = ConvertWidePath(target.pathText.c_str(), target.path);
    if (!badPath.empty()) {
      return L"the path " + Quoted(target.pathText) + L" of " + Quoted(named.names[i]) +
             L" has no file name on this system: " + badPath;
    }
    keys.emplace_back(SameFileKey(target.pathText), i);
    folders.insert(FolderOf(target.pathText));
    targets.push_back(std::move(target));
  }
  std::sort(keys.begin(), keys.end());
  std::wstring clashes;
  for (std::size_t k = 1; k < keys.size(); ++k) {
    if (keys[k].first != keys[k - 1].first) continue;
    // Each clash against the first object of its file.
    std::size_t first = k - 1;
    while (first > 0 && keys[first - 1].first == keys[k].first) --first;
    const std::size_t a = std::min(keys[first].second, keys[k].second);
    const std::size_t b = std::max(keys[first].second, keys[k].second);
    const std::wstring& pathA = targets[a].pathText;
    const std::wstring& pathB = targets[b].pathText;
    if (!clashes.empty()) clashes += L"; ";
    clashes +=
        Quoted(named.names[a]) + L" and " + Quoted(named.names[b]) +
        (pathA == pathB ? L" would both be recorded to " + Quoted(pathA)
                        : L" would be recorded to " + Quoted(pathA) + L" and " + Quoted(pathB) +
                              L", which are one file on Windows, whose file names do not "
                              L"tell upper from lower case");
  }
  if (!clashes.empty()) return clashes + L"; name the files with a pattern that tells them apart";
  if (folders.size() > static_cast<std::size_t>(FileReplacementBatch::kMaxFolders)) {
    return L"the pattern puts the files in " + NumberText(static_cast<double>(folders.size())) +
           L" folders, and one recording writes into " +
           NumberText(FileReplacementBatch::kMaxFolders) + L" at most";
  }
  return std::wstring();
}

// A recording that stopped: what went wrong with one object, and that the
// others' files were not written either.
void TellStopped(const Recordings& recordings, std::size_t failed) {
  LogError(Quoted(recordings[failed]->Name()) + L": " + recordings[failed]->Failure());
  const std::wstring& culprit = recordings[failed]->Name();
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    if (i == failed) continue;
    LogError(Quoted(recordings[i]->Name()) + L": the point cache file " +
             Quoted(recordings[i]->PathText()) + L" was not written, as the recording of " +
             Quoted(culprit) +
             L" failed and a recording of many objects replaces their files all together; an "
             L"earlier file of that name keeps its content");
  }
}

std::wstring Recorded(const ObjectRecording& recording, const RecordArguments& a, int numSamples) {
  return L"recorded " + Quoted(recording.Name()) + L" to " + Quoted(recording.PathText()) + L": " +
         NumberText(recording.PointCount()) + L" points, " + NumberText(numSamples) +
         L" samples from frame " + NumberText(a.startFrame) + L" in steps of " + NumberText(a.step);
}

// A batch that failed part way: which files hold the new recording.
void TellCommitFailure(const Recordings& recordings, const FileReplacementBatch& batch,
                       const std::wstring& pattern, const RecordArguments& a, int numSamples) {
  LogError(L"the point cache files " + Quoted(pattern) + L" were recorded, but only " +
           NumberText(static_cast<double>(batch.Replaced())) + L" of the " +
           NumberText(static_cast<double>(recordings.size())) + L" took their places: " +
           WideText(batch.ErrorText()));
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const ObjectRecording& recording = *recordings[i];
    if (batch.WasReplaced(i)) {
      LogInfo(Recorded(recording, a, numSamples));
    } else if (i == batch.FailedAt()) {
      LogError(Quoted(recording.Name()) + L": the point cache file " +
               Quoted(recording.PathText()) + L" was recorded but could not take its place (" +
               WideText(batch.ErrorText()) + L")");
    } else {
      LogError(Quoted(recording.Name()) + L": the point cache file " +
               Quoted(recording.PathText()) +
               L" was recorded but not put in its place, as another failed first; it keeps its "
               L"earlier content");
    }
  }
}

}  // namespace

XSI::CStatus RecordPointCaches_Init(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Command command(ctxt.GetSource());
  // By position, as ZR_PC_Record's.
  ArgumentArray args = command.GetArguments();
  for (int position = 0; position < kRecordArgumentCount; ++position) {
    args.Add(kRecordManyArguments[position].name,
             DefaultRecordArgument(kRecordManyArguments, position));
  }
  command.EnableReturnValue(true);
  return host::Ok();
}

XSI::CStatus RecordPointCaches_Execute(XSI::CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  RecordArguments a;
  const std::wstring badArgument =
      ReadRecordArguments(ctxt.GetAttribute(L"Arguments"), kRecordManyArguments, a);
  const std::wstring given = a.pathText;
  const std::wstring pattern = CachePattern(given, LayoutExtension(a.pcType));

  // The objects come first, as ZR_PC_Record's object does.
  const NamedObjects named = NamedOrSelectedObjects(a.objectName.GetWideString());
  if (!named.missing.empty()) {
    LogError(NotRecordedMany(
        pattern, (named.missing.size() == 1 ? L"there is no object " : L"there are no objects ") +
                     NameList(named.missing) + L" in the scene"));
    return host::InvalidArgument();
  }
  if (named.objects.empty()) {
    LogError(std::wstring(L"nothing is selected: select the objects to record, or name them, "
                          L"then run ") +
             kRecordManyCommand.scriptName + L" again");
    return host::InvalidArgument();
  }
  if (given.empty()) {
    return Refuse(
        ctxt, L"no folder or pattern of point cache files specified for " + NameList(named.names));
  }
  // Nothing is written for arguments that make no cache that plays.
  if (!badArgument.empty()) return Refuse(ctxt, NotRecordedMany(given, badArgument));
  const std::wstring badRange = RecordRangeProblem(a);
  if (!badRange.empty()) return Refuse(ctxt, NotRecordedMany(pattern, badRange));
  std::vector<Target> targets;
  const std::wstring badFiles = PlanFiles(pattern, named, targets);
  if (!badFiles.empty()) return Refuse(ctxt, NotRecordedMany(pattern, badFiles));

  a.pathText = pattern;  // what the warnings name
  a.endFrame = WidenedEndFrame(a.startFrame, a.endFrame);
  const int numSamples = CountRecordSamples(a.startFrame, a.endFrame, a.step);
  const std::wstring layoutType = LayoutTypeWarning(a);
  if (!layoutType.empty()) LogWarning(layoutType);
  const std::wstring layoutName = LayoutNameWarning(a);
  if (!layoutName.empty()) LogWarning(layoutName);
  const std::wstring ptsStep = PtsStepWarning(a);
  if (!ptsStep.empty()) LogWarning(ptsStep);

  // Made before the batch, so that its temporaries are gone before an
  // empty folder made for it is removed.
  MadeFolders folders;
  std::set<std::wstring> madeFor;
  for (const Target& target : targets) {
    const std::wstring folder = FolderOf(target.pathText);
    if (folder.empty() || !madeFor.insert(folder).second) continue;
    std::string narrow;
    if (!ConvertWidePath(folder.c_str(), narrow).empty()) continue;  // its file's path converted
    const std::wstring badFolder = folders.Make(narrow, folder);
    if (!badFolder.empty()) return Refuse(ctxt, NotRecordedMany(pattern, badFolder));
  }

  // Made before the recordings, so that they are gone before it is.
  FileReplacementBatch batch;
  Recordings recordings;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::unique_ptr<ObjectRecording> recording(new (std::nothrow) ObjectRecording(
        named.objects[i], named.names[i], targets[i].path, targets[i].pathText));
    if (!recording) {
      return Refuse(ctxt,
                    NotRecordedMany(pattern, L"not enough memory for " +
                                                 NumberText(static_cast<double>(targets.size())) +
                                                 L" recordings"));
    }
    recording->JoinBatch(batch);
    recordings.push_back(std::move(recording));
  }

  SampleScratch scratch;
  std::size_t failed = recordings.size();
  ForEachSampleTime(a.startFrame, a.step, numSamples, [&](int sample, double time) {
    host::EvaluateScene(time);
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      if (!recordings[i]->TakeSample(a, sample, numSamples, time, scratch)) {
        failed = i;
        return false;
      }
    }
    return true;
  });
  for (std::size_t i = 0; i < recordings.size() && failed == recordings.size(); ++i) {
    if (!recordings[i]->Finish()) failed = i;
  }
  if (failed < recordings.size()) {
    for (const auto& recording : recordings) recording->Abandon();
    batch.Abandon();
    TellStopped(recordings, failed);
    ctxt.PutAttribute(L"ReturnValue", CValue(false));
    return host::Ok();
  }
  if (!batch.Commit()) {
    TellCommitFailure(recordings, batch, pattern, a, numSamples);
    ctxt.PutAttribute(L"ReturnValue", CValue(false));
    return host::Ok();
  }
  folders.Keep();
  for (const auto& recording : recordings) LogInfo(Recorded(*recording, a, numSamples));
  ctxt.PutAttribute(L"ReturnValue", CValue(true));
  return host::Ok();
}
