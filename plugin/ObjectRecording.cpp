#include "ObjectRecording.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "MessageText.h"
#include "SceneAxes.h"

using namespace XSI;
using namespace XSI::MATH;

namespace {

// What a run that stopped left of the file: the core leaves any earlier file
// of that name as it was, unless it was writing the file in place (a file
// with other names), which then lost its earlier content.
std::wstring WhatBecameOf(const std::wstring& path, const PointCacheCore& cache) {
  if (!cache.LostEarlierContent())
    return L"the point cache file " + Quoted(path) + L" was not written";
  return L"the point cache file " + Quoted(path) + L" could not be written whole (" +
         WideText(cache.GetErrorText()) + L")";
}

// Names the file and the reason.
std::wstring NotWritten(const std::wstring& path, const PointCacheCore& cache) {
  if (cache.LostEarlierContent()) return WhatBecameOf(path, cache);
  return L"the point cache file " + Quoted(path) + L" was not written (" +
         WideText(cache.GetErrorText()) + L")";
}

// A stored value that is no finite number: the scene's own (NaN or
// infinity), or one beyond the 32-bit floats a cache holds. Said once the
// write was given up, with what became of the file.
std::wstring NotFinite(const std::wstring& name, const std::wstring& path, double time, int point,
                       const Triple<double>& p, const PointCacheCore& cache) {
  const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  return L"point " + NumberText(point) + L" of " + Quoted(name) + L" lies at (" + NumberText(p.x) +
         L", " + NumberText(p.y) + L", " + NumberText(p.z) + L") at frame " + NumberText(time) +
         (finite ? L", beyond the 32-bit floats a cache stores"
                 : L", which is not a finite position") +
         L"; recording stopped and " + WhatBecameOf(path, cache);
}

// Stores a scene position in the cache's axes (SceneAxes.h) as float32; false
// when a stored value is no finite number. The sum, in doubles, overflows
// for no float, so one test serves the three.
inline bool StoreFinite(const Triple<double>& scene, float* stored) {
  const Triple<double> cached = CacheFromScene(scene);
  stored[0] = static_cast<float>(cached.x);
  stored[1] = static_cast<float>(cached.y);
  stored[2] = static_cast<float>(cached.z);
  return std::isfinite(static_cast<double>(stored[0]) + stored[1] + stored[2]);
}

}  // namespace

float* SampleScratch::Values(int numPoints) {
  const std::size_t needed = 3 * static_cast<std::size_t>(numPoints);
  if (needed > size_) {
    values_.reset();
    values_.reset(new (std::nothrow) float[needed]);
    size_ = values_ ? needed : 0;
  }
  return values_.get();
}

ObjectRecording::ObjectRecording(const X3DObject& object, std::wstring name, std::string path,
                                 std::wstring pathText)
    : object_(object),
      name_(std::move(name)),
      path_(std::move(path)),
      pathText_(std::move(pathText)) {}

bool ObjectRecording::Fail(const std::wstring& message) {
  failure_ = message;
  return false;
}

bool ObjectRecording::TakeSample(const RecordArguments& a, int sample, int numSamples, double time,
                                 SampleScratch& scratch) {
  Geometry geometry = object_.GetActivePrimitive(time).GetGeometry(time);
  const CTransformation global = object_.GetKinematics().GetGlobal().GetTransform(time);
  const CVector3Array positions = geometry.GetPoints().GetPositionArray();
  const int count = positions.GetCount();

  // The file is created only once the first sample says how many points
  // every sample must hold.
  if (sample == 0) {
    numPoints_ = count;
    // A cache of no points holds nothing to play; an earlier one stays.
    if (numPoints_ == 0) {
      return Fail(
          NotRecorded(pathText_, Quoted(name_) + L" has no points at frame " + NumberText(time)));
    }
    const float start = static_cast<float>(a.startFrame);
    const float step = static_cast<float>(a.step);
    const int made = batch_ != nullptr ? cache_.WriteCache(path_.c_str(), numPoints_, start, step,
                                                           numSamples, a.pcType, *batch_)
                                       : cache_.WriteCache(path_.c_str(), numPoints_, start, step,
                                                           numSamples, a.pcType);
    if (made < 0) return Fail(NotWritten(pathText_, cache_));
  } else if (count != numPoints_) {
    // A sample of another size would no longer match the header.
    cache_.DiscardWrite();
    return Fail(L"the point count of " + Quoted(name_) + L" changed from " +
                NumberText(numPoints_) + L" to " + NumberText(count) + L" at frame " +
                NumberText(time) + L"; recording stopped and " + WhatBecameOf(pathText_, cache_));
  }
  float* const values = scratch.Values(count);
  if (values == nullptr) {
    cache_.DiscardWrite();
    return Fail(L"not enough memory to record " + NumberText(count) + L" points; " +
                WhatBecameOf(pathText_, cache_));
  }

  // The whole sample goes to the file in one write, once every value of it
  // is a finite float: a cache that holds no number where a point should
  // be plays that point nowhere.
  float* stored = values;
  bool finite = true;
  if (a.worldSpace) {
    for (int j = 0; j < count; ++j, stored += 3) {
      const host::Xyz v = host::Coordinates(MapObjectPositionToWorldSpace(global, positions[j]));
      finite &= StoreFinite({v.x, v.y, v.z}, stored);
    }
  } else {
    const double* xyz = host::ReadableValues(positions);
    for (int j = 0; j < count; ++j, xyz += 3, stored += 3) {
      finite &= StoreFinite({xyz[0], xyz[1], xyz[2]}, stored);
    }
  }
  if (!finite) {
    for (int j = 0; j < count; ++j) {
      const float* v = values + 3 * static_cast<std::size_t>(j);
      if (std::isfinite(static_cast<double>(v[0]) + v[1] + v[2])) continue;
      // The position as the object holds it when that is already no finite
      // number, else the one stored.
      host::Xyz p = host::Coordinates(positions[j]);
      if (a.worldSpace && std::isfinite(p.x + p.y + p.z)) {
        p = host::Coordinates(MapObjectPositionToWorldSpace(global, positions[j]));
      }
      cache_.DiscardWrite();
      return Fail(NotFinite(name_, pathText_, time, j, {p.x, p.y, p.z}, cache_));
    }
  }
  cache_.WriteFloats(values, 3 * std::int64_t{count});
  if (cache_.HasWriteError()) {
    const std::wstring message = NotWritten(pathText_, cache_);
    cache_.DiscardWrite();
    return Fail(message);
  }
  return true;
}

bool ObjectRecording::Finish() {
  cache_.Close();
  if (cache_.HasWriteError()) return Fail(NotWritten(pathText_, cache_));
  return true;
}
