/*
 * Turns a playback verdict into positions on the host's arrays: the two players check the verdict,
 * fetch the geometry's current positions as the blend source and hand raw pointers to the sampling
 * kernel. A time exactly on a sample reads that one sample, while any other time goes through
 * SampleBetween. CalculatePosArray judges the cache and begins the watch itself; PlayVerdict and
 * PlayIntoKept leave both to their caller.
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
  // The kernel gets bare pointers and numPoints, so a shorter blend source would be read past its
  // end.
  if (incoming.GetCount() != numPoints) return;
  const SamplePlace& place = verdict.place;
  const bool known = IsInterpolationMode(verdict.mode);
  // Every value is about to be replaced: the kept array takes them.
  const bool writes = place.fraction == 0.0 || known;
  if (kept != nullptr && writes) kept->Overwrite(positions, incoming);
  // An unknown mode still plays here, since no curve is needed at fraction 0; only between samples
  // does it leave the positions alone.
  if (place.fraction == 0.0) {
    // On a sample time: the sample itself, whatever the curve.
    ReadFrameData(&cache, place.i0, useYUp, influence, numPoints, incoming, positions, watch);
    return;
  }
  // For an unknown mode the output is null, so `positions` keeps its values though the kernel is
  // still called.
  double* out = known ? host::ValuesToOverwrite(positions, incoming) : nullptr;
  SampleBetween(cache, place, numPoints, host::ReadableValues(incoming), out, useYUp, influence,
                verdict.mode, tension, bias, watch);
}

bool PlayIntoKept(PointCacheCore& cache, const PlaybackVerdict& verdict, double influence,
                  XSI::Geometry& geometry, bool useYUp, double tension, double bias,
                  host::KeptPositions& kept, XSI::MATH::CVector3Array& positions,
                  SampleWatch* watch) {
  if (!verdict.Plays()) return false;
  const int numPoints = verdict.objectPoints;
  const SamplePlace& place = verdict.place;
  if (place.fraction != 0.0 && !IsInterpolationMode(verdict.mode)) {
    // Nothing is written; the reader's cursor moves on as a read would.
    SampleBetween(cache, place, numPoints, nullptr, nullptr, useYUp, influence, verdict.mode,
                  tension, bias, watch);
    return false;
  }
  XSI::MATH::CVector3Array incoming;
  // When the blend source is not needed, `incoming` stays empty, and its count of 0 later selects
  // the output as the source.
  if (ReadsIncoming(place, verdict.mode, influence, watch)) {
    incoming = geometry.GetPoints().GetPositionArray();
    if (incoming.GetCount() != numPoints) return false;
  }
  // Taken only after the last return of false, so that `positions` is untouched whenever the
  // caller has to pass the input through.
  positions = kept.Take(numPoints);
  double* out = host::WritableValues(positions);
  // Where nothing reads them, the output stands in for them.
  const double* source = incoming.GetCount() > 0 ? host::ReadableValues(incoming) : out;
  if (place.fraction == 0.0) {
    ReadSample(cache, place.i0, useYUp, influence, numPoints, source, out, watch);
  } else {
    SampleBetween(cache, place, numPoints, source, out, useYUp, influence, verdict.mode, tension,
                  bias, watch);
  }
  return true;
}

void ReadFrameData(PointCacheCore* cache, int sample, bool useYUp, double influence, int numPoints,
                   XSI::MATH::CVector3Array& incoming, XSI::MATH::CVector3Array& out,
                   SampleWatch* watch) {
  if (cache == nullptr || numPoints > incoming.GetCount() || numPoints > out.GetCount()) return;
  // Read first: `out` may share its values with `incoming`.
  const double* source = host::ReadableValues(incoming);
  // Overwriting is right only when the sample fills all of `out`: with 100 points and an array of
  // 120, the last 20 elements are not written here and must keep their values.
  double* target = numPoints == out.GetCount() ? host::ValuesToOverwrite(out, incoming)
                                               : host::WritableValues(out);
  ReadSample(*cache, sample, useYUp, influence, numPoints, source, target, watch);
}
