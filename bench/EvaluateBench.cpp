// Playback: operator instances evaluated through the stand-in host, the first
// evaluation under "memory", and CalculatePosArray alone on an open cache,
// each beside its bound.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BoundKernel.h"
#include "Cases.h"
#include "FrameSampling.h"
#include "FreshProcess.h"
#include "PointCacheCore.h"
#include "SampleWatch.h"
#include "Sampling.h"
#include "standin/Host.h"

namespace bench {
namespace {

const char* LoadName(int load) {
  return load == pcformat::kLoadStream  ? "stream"
         : load == pcformat::kLoadFrame ? "frame"
                                        : "memory";
}
using pcformat::kLoadFrame;
using pcformat::kLoadMemory;
using pcformat::kLoadStream;

const char* ModeName(int mode) {
  return mode == kInterpolateLinear ? "linear" : "hermite";
}

double PositionsMiB(int numPoints) {
  return MiB(24.0 * numPoints);
}

double FileMiB(int numPoints) {
  return MiB(32.0 + 12.0 * numPoints * kSamples);
}

// What an instance may hold beyond the input and output positions (and,
// under "memory", the loaded file, which instances on one file share).
constexpr double kInstanceAllowanceMiB = 2.0;

// Repetitions that keep every case within a second or two, and enough of
// them that a burst of load from elsewhere on the machine moves no median.
int IterationsFor(int numPoints) {
  return numPoints >= 10000000 ? 11 : numPoints >= 1000000 ? 61 : numPoints >= 100000 ? 401 : 2001;
}

// At 1 000 and 5 000 points "frame" is measured against a bound that also
// opens the file, reads its header and closes it: that reopening is what the
// load option is for, and at these sizes it weighs as much as the sampling.
bool BoundReopens(int load, int numPoints) {
  return load == kLoadFrame && numPoints < 10000;
}

double EvaluationTarget(int load, int numPoints) {
  if (numPoints >= 10000000) return 0;  // judged per point against 1M instead
  if (BoundReopens(load, numPoints)) return 1.5;
  if (load == kLoadMemory) return numPoints >= 5000 ? 1.3 : 0;
  if (load == kLoadStream) return numPoints >= 5000 ? 1.8 : 0;
  return numPoints >= 10000 ? 1.8 : 0;
}

double BudgetMiB(int load, int numPoints, int objects) {
  const double each = kInstanceAllowanceMiB + 2 * PositionsMiB(numPoints);
  return (load == kLoadMemory ? FileMiB(numPoints) : 0.0) + objects * each;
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

// Objects named "mesh0", "mesh1", ..., each with the operator on the cache.
void AddPlayers(standin::Host& host, const standin::Mesh& mesh, int objects,
                const std::string& path, int load, int mode) {
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  std::vector<std::string> names;
  for (int k = 0; k < objects; ++k) {
    names.push_back("mesh" + std::to_string(k));
    host.AddMesh(names.back(), mesh);
  }
  host.Select(names);
  host.RunMenuItem("ZE_VazarErore");
  for (const std::string& name : names) {
    host.SetParameter(name, 0, "FileName", XSI::CValue(path.c_str()));
    host.SetParameter(name, 0, "LoadOption", XSI::CValue(load));
    host.SetParameter(name, 0, "Interpolation", XSI::CValue(mode));
    host.SetParameter(name, 0, "Influence", XSI::CValue(kInfluence));
  }
}

// The header read that "frame" makes at every evaluation, as plainly as it
// can be done.
void OpenReadHeaderClose(const std::string& path) {
  unsigned char head[32];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  benchmark::DoNotOptimize(::read(fd, head, sizeof head));
  ::close(fd);
}

std::string EvaluationName(int load, int mode, int numPoints, int objects) {
  std::string name = std::string("evaluate ") + LoadName(load) + " " + ModeName(mode) + " " +
                     std::to_string(numPoints);
  if (objects > 1) name += " " + std::to_string(objects) + " objects";
  if (BoundReopens(load, numPoints)) name += " (bound reopens)";
  return name;
}

void EvaluateThroughHost(Trial& trial, int numPoints, int load, int mode, int objects) {
  const std::string& path = CacheFile(numPoints);
  standin::Host host;
  AddPlayers(host, MakeMesh(numPoints), objects, path, load, mode);

  std::vector<std::string> names;
  for (int k = 0; k < objects; ++k) names.push_back("mesh" + std::to_string(k));
  const std::vector<double> incoming = Flat(MakeMesh(numPoints).points);
  std::vector<double> bound(incoming.size());
  const Bound reference(mode, numPoints);
  const bool reopens = BoundReopens(load, numPoints);

  PeakMemory peak;
  peak.Reset();
  for (int warmUp = 0; warmUp < 2; ++warmUp) {
    for (const std::string& name : names) {
      const XSI::MATH::CVector3Array result = host.EvaluatePoints(name, kFrameBetweenSamples);
      reference.Run(incoming.data(), bound.data());
      if (result.GetCount() != numPoints ||
          !SameBits(reinterpret_cast<const double*>(result.GetArray()), bound.data(),
                    bound.size())) {
        trial.Fail("the evaluation differs from the bound kernel's result");
        return;
      }
    }
  }
  const double peakMiB = peak.GrowthMiB();

  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        for (const std::string& name : names) {
          const XSI::MATH::CVector3Array result = host.EvaluatePoints(name, kFrameBetweenSamples);
          benchmark::DoNotOptimize(result.GetArray());
        }
      },
      [&] {
        for (int k = 0; k < objects; ++k) {
          if (reopens) OpenReadHeaderClose(path);
          reference.Run(incoming.data(), bound.data());
          benchmark::DoNotOptimize(bound.data());
        }
      });
  // Two objects are there for the memory they share, not for their time.
  Report(trial, EvaluationName(load, mode, numPoints, objects), timing,
         objects == 1 ? EvaluationTarget(load, numPoints) : 0, peakMiB,
         BudgetMiB(load, numPoints, objects));
}

// The first evaluation under "memory", which loads the file, beside a plain
// read of the file into a new buffer. Each run plays a new instance in a new
// host; making and ending them is not timed.
void FirstEvaluation(Trial& trial, int numPoints, int mode) {
  const std::string& path = CacheFile(numPoints);
  const standin::Mesh mesh = MakeMesh(numPoints);
  const std::vector<double> incoming = Flat(mesh.points);
  std::vector<double> bound(incoming.size());
  const Bound reference(mode, numPoints);
  reference.Run(incoming.data(), bound.data());

  bool same = true;
  SideBySide timing;
  timing.RunTimedBy(
      trial,
      [&] {
        standin::Host host;
        AddPlayers(host, mesh, 1, path, kLoadMemory, mode);
        const auto start = std::chrono::steady_clock::now();
        const XSI::MATH::CVector3Array result = host.EvaluatePoints("mesh0", kFrameBetweenSamples);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        same = same && result.GetCount() == numPoints &&
               SameBits(reinterpret_cast<const double*>(result.GetArray()), bound.data(),
                        bound.size());
        return seconds;
      },
      [&] {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        ::fstat(fd, &info);
        const auto size = static_cast<std::size_t>(info.st_size);
        auto* bytes = static_cast<unsigned char*>(std::malloc(size));
        std::size_t done = 0;
        while (done < size) {
          const ssize_t got = ::read(fd, bytes + done, size - done);
          if (got <= 0) break;
          done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        return seconds;
      });
  if (!same) {
    trial.Fail("the first evaluation differs from the bound kernel's result");
    return;
  }
  Report(trial,
         std::string("first evaluation memory ") + ModeName(mode) + " " + std::to_string(numPoints),
         timing, 1.5);
}

void CalculateAlone(Trial& trial, int numPoints, int mode) {
  standin::Host host;
  host.AddMesh("mesh", MakeMesh(numPoints));
  XSI::Geometry geometry = host.GetObject("mesh").GetActivePrimitive().GetGeometry();
  PointCacheCore cache;
  std::string path = CacheFile(numPoints);
  if (cache.OpenCache(path.c_str(), kLoadMemory) != 1) {
    trial.Fail("cannot open the cache");
    return;
  }
  XSI::MATH::CVector3Array positions(numPoints);
  const std::vector<double> incoming = Flat(MakeMesh(numPoints).points);
  std::vector<double> bound(incoming.size());
  const Bound reference(mode, numPoints);
  // The operator's own watch, kept from one evaluation to the next.
  SampleWatch watch;
  const auto calculate = [&] {
    CalculatePosArray(&cache, kFrameBetweenSamples, 1.0, 0.0, kInfluence, geometry, positions,
                      false, mode, 0.0, 0.0, nullptr, &watch);
  };

  calculate();
  reference.Run(incoming.data(), bound.data());
  const XSI::MATH::CVector3Array& result = positions;
  if (!SameBits(reinterpret_cast<const double*>(result.GetArray()), bound.data(), bound.size())) {
    trial.Fail("CalculatePosArray differs from the bound kernel's result");
    return;
  }

  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        calculate();
        benchmark::DoNotOptimize(&positions);
      },
      [&] {
        reference.Run(incoming.data(), bound.data());
        benchmark::DoNotOptimize(bound.data());
      });
  Report(
      trial,
      std::string("CalculatePosArray memory ") + ModeName(mode) + " " + std::to_string(numPoints),
      timing, 1.05);
}

CaseOptions OptionsFor(int numPoints) {
  CaseOptions options;
  options.iterations = IterationsFor(numPoints);
  options.prepare = [numPoints] { CacheFile(numPoints); };
  return options;
}

void RegisterEvaluation(int numPoints, int load, int mode, int objects = 1) {
  CaseOptions options = OptionsFor(numPoints);
  if (numPoints >= 10000000) {
    options.baseline = EvaluationName(load, mode, 1000000, 1);
    options.points = numPoints;
    options.baselinePoints = 1000000;
    options.perPointTarget = 1.2;
  }
  std::string name = std::string("Evaluate/") + LoadName(load) + "/" + ModeName(mode) + "/" +
                     std::to_string(numPoints);
  if (objects > 1) name += "/objects:" + std::to_string(objects);
  RegisterCase(name, options,
               [=](Trial& trial) { EvaluateThroughHost(trial, numPoints, load, mode, objects); });
}

void RegisterFirstEvaluation(int numPoints) {
  CaseOptions options = OptionsFor(numPoints);
  options.iterations = numPoints >= 10000000 ? 5 : 15;
  RegisterCase("FirstEvaluation/memory/linear/" + std::to_string(numPoints), options,
               [=](Trial& trial) { FirstEvaluation(trial, numPoints, kInterpolateLinear); });
}

}  // namespace

void RegisterEvaluationCases(bool large) {
  const int loads[] = {kLoadStream, kLoadFrame, kLoadMemory};
  const int modes[] = {kInterpolateLinear, kInterpolateHermite};
  if (large) {
    // Both sizes in one run: the 10M cases are judged against the 1M ones.
    for (int numPoints : {1000000, 10000000}) {
      for (int load : loads) {
        for (int mode : modes) RegisterEvaluation(numPoints, load, mode);
      }
    }
    RegisterFirstEvaluation(10000000);
    return;
  }
  for (int numPoints : {1000, 5000, 10000, 30000, 100000, 1000000}) {
    for (int load : loads) {
      for (int mode : modes) RegisterEvaluation(numPoints, load, mode);
    }
  }
  RegisterEvaluation(1000000, kLoadMemory, kInterpolateLinear, 2);
  RegisterFirstEvaluation(1000000);
  for (int numPoints : {10000, 100000, 1000000}) {
    for (int mode : modes) {
      RegisterCase(std::string("CalculatePosArray/memory/") + ModeName(mode) + "/" +
                       std::to_string(numPoints),
                   OptionsFor(numPoints),
                   [=](Trial& trial) { CalculateAlone(trial, numPoints, mode); });
    }
  }
}

}  // namespace bench
