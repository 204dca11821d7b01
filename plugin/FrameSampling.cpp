/*
 * Plays a cache into the host's position arrays. CalculatePosArray judges the cache and starts the
 * watch, then PlayVerdict checks the counts, takes the geometry's current positions as the blend
 * source and goes one of two ways: ReadFrameData for a time exactly on a sample, SampleBetween for
 * a time between two. Both ways read and write through bare pointers.
 */
#include "FrameSampling.h"

#include "CacheSampling.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"

void CalculatePosArray(PointCacheCore* cache, double time, double timeWarp, double offset,
                       double influence, XSI::Geometry& geometry,
                       XSI::MATH::CVector3Array& positions, bool useYUp, int mode, double tension,
                       double bias, host::KeptPositions* kept, SampleWatch* watch) {
  if (cache == nullptr) return;
  const PlaybackVerdict verdict =
      JudgePlayback(TimingOf(*cache), positions.GetCount(), time, timeWarp, offset, mode);
  if (watch != nullptr) watch->Begin(*cache);
  PlayVerdict(*cache, verdict, influence, geometry, positions, useYUp, tension, bias, kept, watch);
}

void PlayVerdict(PointCacheCore& cache, const PlaybackVerdict& verdict, double influence,
                 XSI::Geometry& geometry, XSI::MATH::CVector3Array& positions, bool useYUp,
                 double tension, double bias, host::KeptPositions* kept, SampleWatch* watch) {
  const int numPoints = verdict.objectPoints;
  if (!verdict.Plays() || positions.GetCount() != numPoints) return;

  // The blend source is the geometry as it is now, not the array being written.
  XSI::MATH::CVector3Array incoming = geometry.GetPoints().GetPositionArray();
  // The geometry can hold another number of points than `positions`, and a bare pointer carries no
  // length: reading numPoints values from a shorter array would run past its end.
  if (incoming.GetCount() != numPoints) return;
  const SamplePlace& place = verdict.place;
  const bool known = IsInterpolationMode(verdict.mode);
  // Every value is about to be replaced: the kept array takes them.
  const bool writes = place.fraction == 0.0 || known;
  if (kept != nullptr && writes) kept->Overwrite(positions, incoming);
  if (place.fraction == 0.0) {
    // On a sample time: the sample itself, whatever the curve.
    ReadFrameData(&cache, place.i0, useYUp, influence, numPoints, incoming, positions, watch);
    return;
  }
  // An unknown mode gets a null target, so `positions` is not opened for writing here.
  double* out = known ? host::ValuesToOverwrite(positions, incoming) : nullptr;
  SampleBetween(cache, place, numPoints, host::ReadableValues(incoming), out, useYUp, influence,
                verdict.mode, tension, bias, watch);
}

void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out,
                   SampleWatch* watch) {
  if (cache == nullptr || numPoints > incoming.GetCount() || numPoints > out.GetCount()) return;
  // Read first: `out` may share its values with `incoming`.
  const double* source = host::ReadableValues(incoming);
  // Old values may be given up only when the sample fills the whole array. With 100 points and an
  // `out` of 120, the last 20 are not written here, so the array is asked for as merely writable
  // and they stay.
  double* target = numPoints == out.GetCount() ? host::ValuesToOverwrite(out, incoming)
                                               : host::WritableValues(out);
  ReadSample(*cache, sample, useYUp, influence, numPoints, source, target, watch);
}
