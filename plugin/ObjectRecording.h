#pragma once

// One object's points recorded into one cache file, sample by sample: what
// ZR_PC_Record does for its object and ZR_PC_RecordMany for each of its own,
// so that both write the same bytes and refuse the same things. The caller
// evaluates the scene at each sample time; a recording takes the object's
// geometry and global transform at that time.

#include <cstddef>
#include <memory>
#include <string>

#include "PointCacheCore.h"
#include "RecordArguments.h"
#include "host_sdk.h"

// Room for one sample as a file stores it, shared by the recordings of one
// run, which take their samples one after another.
class SampleScratch {
 public:
  // At least 3 * numPoints floats; null when memory is short.
  float* Values(int numPoints);

 private:
  std::unique_ptr<float[]> values_;
  std::size_t size_ = 0;
};

class ObjectRecording {
 public:
  // `path` is the file in the C library's encoding, `pathText` the same as
  // the messages name it; `name` is the object's.
  ObjectRecording(const XSI::X3DObject& object, std::wstring name, std::string path,
                  std::wstring pathText);

  // The file becomes one of `batch`'s, which puts it in place with the
  // others once every one is complete; it waits closed between samples.
  void JoinBatch(FileReplacementBatch& batch) { batch_ = &batch; }

  // Takes the object's points at `time` as sample `sample` of the
  // recording `a` of `numSamples` samples; the first sample creates the
  // file. False when the recording of this object stops: the file is given
  // up, and Failure() says why and what became of it.
  bool TakeSample(const RecordArguments& a, int sample, int numSamples, double time,
                  SampleScratch& scratch);
  // Completes the file (one of a batch then waits for the batch's Commit).
  bool Finish();
  // Gives the file up: any earlier one of that name stays as it was.
  void Abandon() { cache_.DiscardWrite(); }

  const std::wstring& Failure() const { return failure_; }
  const std::wstring& Name() const { return name_; }
  const std::wstring& PathText() const { return pathText_; }
  int PointCount() const { return numPoints_; }

 private:
  bool Fail(const std::wstring& message);

  XSI::X3DObject object_;
  std::wstring name_;
  std::string path_;
  std::wstring pathText_;
  FileReplacementBatch* batch_ = nullptr;
  PointCacheCore cache_;
  int numPoints_ = 0;
  std::wstring failure_;
};
