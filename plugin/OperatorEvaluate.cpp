// The operator instance's life: one OperatorInstance (its cache reader) per
// instance, created at Init, asked for positions at every Update, closed and
// freed at Term. Each Update judges the cache once (PlaybackVerdict), plays
// from the verdict and tells it, once, when what it says changes
// (PlaybackWarnings).

#include <atomic>
#include <cfloat>
#include <cstring>

#include "CacheSampling.h"
#include "FrameSampling.h"
#include "OperatorInstance.h"
#include "OperatorNames.h"
#include "PathConversion.h"
#include "PluginExports.h"

namespace {

OperatorInstance* InstanceOf(const XSI::Context& ctxt) {
  return static_cast<OperatorInstance*>(static_cast<void*>(ctxt.GetUserData()));
}

// The names an evaluation reads, made once from the table: making each at
// every evaluation costs more than sampling a small mesh.
class ParameterNames {
 public:
  ParameterNames() {
    for (int p = 0; p < kOperatorParameterCount; ++p) names_[p] = XSI::CString(kParameterNames[p]);
  }
  const XSI::CString& operator[](OperatorParameter parameter) const {
    return names_[static_cast<int>(parameter)];
  }

 private:
  XSI::CString names_[kOperatorParameterCount];
};

const ParameterNames& Names() {
  static const ParameterNames names;
  return names;
}

// One read scratch for every instance of the operator: the host evaluates
// one instance at a time (porting note 20 in host_sdk.h), so a scene of many
// objects streaming their caches holds one scratch, not one per object. An
// evaluation that finds it taken all the same (a host that evaluates on
// several threads) reads into a scratch of its instance's own: the same
// positions, at the memory of one scratch per instance.
class SharedReadScratch {
 public:
  explicit SharedReadScratch(PointCacheCore& cache) : taken_(!Busy().exchange(true)) {
    cache.ShareScratch(taken_ ? &Scratch() : nullptr);
  }
  ~SharedReadScratch() {
    if (taken_) Busy().store(false);
  }
  SharedReadScratch(const SharedReadScratch&) = delete;
  SharedReadScratch& operator=(const SharedReadScratch&) = delete;

 private:
  static ReadScratch& Scratch() {
    static ReadScratch scratch;
    return scratch;
  }
  static std::atomic<bool>& Busy() {
    static std::atomic<bool> busy{false};
    return busy;
  }
  const bool taken_;
};

// An operator without a file, or whose file no longer opens, holds nothing
// of the last one: no descriptor, no loaded copy.
void ReleaseHeldFile(PointCacheCore& cache) {
  cache.Close();
  cache.DeleteBuffer();
}

}  // namespace

XSI::CStatus ZE_VazarErore_Init(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  ctxt.PutUserData(XSI::CValue(static_cast<void*>(new OperatorInstance())));
  return host::Ok();
}

XSI::CStatus ZE_VazarErore_Update(XSI::CRef& in_ctxt) {
  XSI::OperatorContext ctxt(in_ctxt);
  XSI::Primitive input(static_cast<XSI::CRef>(ctxt.GetInputValue(0, 0, 0)));
  XSI::Geometry geometry = input.GetGeometry(DBL_MAX);
  if (!geometry.IsValid()) return host::InvalidArgument();

  using P = OperatorParameter;
  const ParameterNames& name = Names();
  const XSI::CString fileName = ctxt.GetParameterValue(name[P::kFileName]);
  const double influence = ctxt.GetParameterValue(name[P::kInfluence]);
  const double timeWarp = ctxt.GetParameterValue(name[P::kTimeWarp]);
  double time = ctxt.GetTime().GetTime(0);
  // Offset is taken in whole frames, as the host converts its value to an
  // int; what was given beside it tells whether a fraction was rounded off.
  const XSI::CValue offsetValue = ctxt.GetParameterValue(name[P::kOffset]);
  const int offset = offsetValue;
  const double givenOffset = offsetValue;
  const double customFrame = ctxt.GetParameterValue(name[P::kCustomFrame]);
  const bool useCustomPlayback = ctxt.GetParameterValue(name[P::kUseCustomPlayback]);
  const int loadOption = ctxt.GetParameterValue(name[P::kLoadOption]);
  const bool useYUp = ctxt.GetParameterValue(name[P::kUseYUp]);
  const int mode = ctxt.GetParameterValue(name[P::kInterpolation]);
  const double tension = ctxt.GetParameterValue(name[P::kHermiteTension]);
  const double bias = ctxt.GetParameterValue(name[P::kHermiteBias]);

  OperatorInstance* instance = InstanceOf(ctxt);
  // The output: what the cache played, or else the input as it came.
  XSI::MATH::CVector3Array positions;
  bool played = false;

  if (instance != nullptr) {
    PointCacheCore& cache = instance->cache;
    const SharedReadScratch scratch(cache);
    PlaybackWarnings& warnings = instance->warnings;
    const wchar_t* const file = fileName.GetWideString();
    bool opened = false;
    // MDD files keep their times in seconds; the scene's rate, which may
    // have changed since the last evaluation, places them on frames.
    cache.SetFrameRate(host::SceneFrameRate(pcformat::kDefaultFramesPerSecond));
    // A path that cannot be converted whole is a file that cannot be opened:
    // a shortened name could open some other file.
    if (!instance->path.Convert(file)) {
      warnings.NoteFault(PathFault(file, instance->path.Problem()), ctxt);
    } else {
      const char* const path = instance->path.Path();
      // Another cache: the output kept for the last one goes.
      if (std::strcmp(path, cache.GetFileName()) != 0) instance->positions.Release();
      if (cache.OpenCache(path, loadOption) < 0) {
        // No file chosen yet is the state of every new operator, not a fault.
        if (cache.GetOpenReason() == OpenReason::kNoFileName) {
          warnings.NoteNoFile();
        } else {
          warnings.NoteFault(OpenFault(file, cache, instance->path.TookUtf8()), ctxt);
        }
      } else {
        opened = true;
        warnings.NoteOffset(givenOffset, offset, ctxt);
        if (useCustomPlayback) time = customFrame;
        // Judged once: the positions are played from the verdict, and the
        // warnings told from it.
        const PlaybackVerdict verdict = JudgePlayback(
            TimingOf(cache), geometry.GetPoints().GetCount(), time, timeWarp, offset, mode);
        instance->watch.Begin(cache);
        played = PlayIntoKept(cache, verdict, influence, geometry, useYUp, tension, bias,
                              instance->positions, positions, &instance->watch);
        // The next samples in the direction of play start coming from disk
        // while the host does the rest of its frame.
        cache.ReadAheadOfPlay();
        // "frame": the file is open only while an evaluation reads it.
        if (loadOption == pcformat::kLoadFrame) cache.Close();
        warnings.Note(file, verdict, instance->watch.Found(), ctxt);
      }
    }
    // Without a cache the input passes through: nothing to keep for it.
    if (!opened) {
      instance->positions.Release();
      ReleaseHeldFile(cache);
    }
  }

  // The output always receives a full array: the input passes through when
  // nothing could be read. Fetched only then: a host whose arrays are copies
  // copies the input once an evaluation, or not at all.
  if (!played) positions = geometry.GetPoints().GetPositionArray();
  XSI::Primitive output(static_cast<XSI::CRef>(ctxt.GetOutputTarget()));
  XSI::CStatus written = output.GetGeometry(DBL_MAX).GetPoints().PutPositionArray(positions);
  if (instance != nullptr) instance->positions.Keep(positions);
  if (!host::Succeeded(written)) return written;
  return host::Ok();
}

XSI::CStatus ZE_VazarErore_Term(XSI::CRef& in_ctxt) {
  XSI::Context ctxt(in_ctxt);
  OperatorInstance* instance = InstanceOf(ctxt);
  if (instance != nullptr) {
    instance->cache.Close();
    delete instance;
  }
  return host::Ok();
}
