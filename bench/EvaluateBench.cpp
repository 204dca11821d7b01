// Playback: one operator instance evaluated through the stand-in host, and
// CalculatePosArray alone on an open cache, each beside the bound kernel.

#include <cstring>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "BoundKernel.h"
#include "Cases.h"
#include "FrameSampling.h"
#include "PointCacheCore.h"
#include "Sampling.h"
#include "standin/Host.h"

namespace bench {
namespace {

const char* LoadName(int load) {
  return load == pcformat::kLoadStream  ? "stream"
         : load == pcformat::kLoadFrame ? "frame"
                                        : "memory";
}
using pcformat::kLoadMemory;

const char* ModeName(int mode) {
  return mode == kInterpolateLinear ? "linear" : "hermite";
}

double PositionsMiB(int numPoints) {
  return MiB(24.0 * numPoints);
}

double FileMiB(int numPoints) {
  return MiB(32.0 + 12.0 * numPoints * kSamples);
}

// Repetitions that keep the 1M-point cases within seconds.
int IterationsFor(int numPoints) {
  return numPoints >= 1000000 ? 31 : numPoints >= 100000 ? 151 : 601;
}

double EvaluationTarget(int load, int numPoints) {
  if (numPoints < 100000) return 0;
  return load == kLoadMemory ? 1.5 : load == pcformat::kLoadFrame ? 2.5 : 2.0;
}

standin::Mesh MakeMesh(int numPoints) {
  standin::Mesh mesh;
  mesh.points.Resize(numPoints);
  for (int i = 0; i < numPoints; ++i) {
    double x, y, z;
    MeshPoint(i, x, y, z);
    mesh.points[i].Set(x, y, z);
  }
  return mesh;
}

std::vector<double> Flat(const XSI::MATH::CVector3Array& points) {
  std::vector<double> values(3 * static_cast<std::size_t>(points.GetCount()));
  if (!values.empty())
    std::memcpy(values.data(), points.GetArray(), values.size() * sizeof(double));
  return values;
}

bool SameBits(const double* a, const double* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(double)) == 0;
}

void EvaluateThroughHost(benchmark::State& state, int numPoints, int load, int mode) {
  const std::string& path = CacheFile(numPoints);
  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  host.AddMesh("mesh", MakeMesh(numPoints));
  host.Select({"mesh"});
  host.RunMenuItem("ZE_VazarErore");
  host.SetParameter("mesh", 0, "FileName", XSI::CValue(path.c_str()));
  host.SetParameter("mesh", 0, "LoadOption", XSI::CValue(load));
  host.SetParameter("mesh", 0, "Interpolation", XSI::CValue(mode));
  host.SetParameter("mesh", 0, "Influence", XSI::CValue(kInfluence));

  const std::vector<double> incoming = Flat(MakeMesh(numPoints).points);
  std::vector<double> bound(incoming.size());
  const Bound reference(mode, numPoints);

  PeakMemory peak;
  peak.Reset();
  for (int warmUp = 0; warmUp < 2; ++warmUp) {
    const XSI::MATH::CVector3Array result = host.EvaluatePoints("mesh", kFrameBetweenSamples);
    reference.Run(incoming.data(), bound.data());
    if (result.GetCount() != numPoints ||
        !SameBits(reinterpret_cast<const double*>(result.GetArray()), bound.data(), bound.size())) {
      state.SkipWithError("the evaluation differs from the bound kernel's result");
      return;
    }
  }
  const double peakMiB = peak.GrowthMiB();

  SideBySide timing;
  timing.Run(
      state,
      [&] {
        const XSI::MATH::CVector3Array result = host.EvaluatePoints("mesh", kFrameBetweenSamples);
        benchmark::DoNotOptimize(result.GetArray());
      },
      [&] {
        reference.Run(incoming.data(), bound.data());
        benchmark::DoNotOptimize(bound.data());
      });
  // The bound on memory is for the largest cache; below it fixed costs (a read
  // block, the host's bookkeeping) weigh more than the arrays.
  double budget = -1;
  if (numPoints >= 1000000) {
    budget = load == kLoadMemory ? FileMiB(numPoints) + 4 * PositionsMiB(numPoints)
                                 : 5 * PositionsMiB(numPoints) + MiB(12.0 * numPoints);
  }
  Report(state,
         std::string("evaluate ") + LoadName(load) + " " + ModeName(mode) + " " +
             std::to_string(numPoints),
         timing, EvaluationTarget(load, numPoints), peakMiB, budget);
}

void CalculateAlone(benchmark::State& state, int numPoints, int mode) {
  standin::Host host;
  host.AddMesh("mesh", MakeMesh(numPoints));
  XSI::Geometry geometry = host.GetObject("mesh").GetActivePrimitive().GetGeometry();
  PointCacheCore cache;
  std::string path = CacheFile(numPoints);
  if (cache.OpenCache(path.c_str(), kLoadMemory) != 1) {
    state.SkipWithError("cannot open the cache");
    return;
  }
  XSI::MATH::CVector3Array positions(numPoints);
  const std::vector<double> incoming = Flat(MakeMesh(numPoints).points);
  std::vector<double> bound(incoming.size());
  const Bound reference(mode, numPoints);
  const auto calculate = [&] {
    CalculatePosArray(&cache, kFrameBetweenSamples, 1.0, 0.0, kInfluence, geometry, positions,
                      false, mode, 0.0, 0.0);
  };

  calculate();
  reference.Run(incoming.data(), bound.data());
  const XSI::MATH::CVector3Array& result = positions;
  if (!SameBits(reinterpret_cast<const double*>(result.GetArray()), bound.data(), bound.size())) {
    state.SkipWithError("CalculatePosArray differs from the bound kernel's result");
    return;
  }

  SideBySide timing;
  timing.Run(
      state,
      [&] {
        calculate();
        benchmark::DoNotOptimize(&positions);
      },
      [&] {
        reference.Run(incoming.data(), bound.data());
        benchmark::DoNotOptimize(bound.data());
      });
  Report(
      state,
      std::string("CalculatePosArray memory ") + ModeName(mode) + " " + std::to_string(numPoints),
      timing, 1.3);
}

}  // namespace

void RegisterEvaluationCases() {
  for (int numPoints : {10000, 100000, 1000000}) {
    for (int load : {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory}) {
      for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
        const std::string name = std::string("Evaluate/") + LoadName(load) + "/" + ModeName(mode) +
                                 "/" + std::to_string(numPoints);
        benchmark::RegisterBenchmark(
            name.c_str(),
            [=](benchmark::State& state) { EvaluateThroughHost(state, numPoints, load, mode); })
            ->UseManualTime()
            ->Iterations(IterationsFor(numPoints))
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (int numPoints : {10000, 100000, 1000000}) {
    for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
      const std::string name = std::string("CalculatePosArray/memory/") + ModeName(mode) + "/" +
                               std::to_string(numPoints);
      benchmark::RegisterBenchmark(
          name.c_str(), [=](benchmark::State& state) { CalculateAlone(state, numPoints, mode); })
          ->UseManualTime()
          ->Iterations(IterationsFor(numPoints))
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace bench
