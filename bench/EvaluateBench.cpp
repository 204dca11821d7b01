// Playback: operator instances evaluated through the stand-in host, the first
// evaluation under "memory", and CalculatePosArray alone on an open cache,
// each beside its bound.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The rows at influence 1, the operator's default, which reads no incoming
// position, beside each row at the bench's influence of 0.5.
constexpr double kInfluences[] = {kInfluence, 1.0};

// What a row's names add for its influence: nothing at 0.5.
std::string InfluenceSuffix(double influence) {
  return influence == kInfluence ? "" : "/influence:1";
}
std::string InfluenceWords(double influence) {
  return influence == kInfluence ? "" : ", influence 1";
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
  if (numPoints >= 10000000) return load == kLoadMemory ? 1.1 : 1.6;
  if (BoundReopens(load, numPoints)) return 1.5;
  if (load == kLoadMemory) return numPoints >= 5000 ? 1.3 : 0;
  if (load == kLoadStream) return numPoints >= 1000 ? 1.8 : 0;
  return numPoints >= 10000 ? 1.8 : 0;
}

// One evaluation case: `objects` operator instances on meshes of numPoints
// points, all on one file or each on a copy of its own, evaluated in turn,
// each at the same frame or, round by round, at frames that change.
struct EvaluationCase {
  int numPoints = 0;
  int load = kLoadMemory;
  int mode = kInterpolateLinear;
  int objects = 1;
  bool ownFiles = false;
  bool changingFrames = false;
  int boundMode = -1;  // the bound's curve, when not the case's own
  double influence = kInfluence;
  // The bound's incoming and output arrays on the heap's small pages, where
  // the host's lie, instead of huge pages: what is left of the case beside
  // it is the kernel's own.
  bool boundOnSmallPages = false;
  double target = 0;
  std::string name;
};

// Frames an eighth of a sample apart, a sixteenth off every sample, through
// every interval of the cache: at every round each object is somewhere else.
double FrameOf(const EvaluationCase& c, int round, int object) {
  if (!c.changingFrames) return kFrameBetweenSamples;
  const int step = (round * 37 + object * 11) % 40;
  return kStartFrame + 0.0625 + 0.125 * step;
}

double BudgetMiB(const EvaluationCase& c) {
  const double each = kInstanceAllowanceMiB + 2 * PositionsMiB(c.numPoints);
  const int files = c.ownFiles ? c.objects : 1;
  return (c.load == kLoadMemory ? files * FileMiB(c.numPoints) : 0.0) + c.objects * each;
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

const double* ValuesOf(const XSI::MATH::CVector3Array& points) {
  return reinterpret_cast<const double*>(points.GetArray());
}

// Objects named "mesh0", "mesh1", ..., each with the operator on its file.
std::vector<std::string> AddPlayers(standin::Host& host, const standin::Mesh& mesh,
                                    const std::vector<std::string>& paths, int load, int mode,
                                    double influence = kInfluence) {
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  std::vector<std::string> names;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    names.push_back("mesh" + std::to_string(k));
    host.AddMesh(names.back(), mesh);
  }
  host.Select(names);
  host.RunMenuItem("ZE_VazarErore");
  for (std::size_t k = 0; k < paths.size(); ++k) {
    host.SetParameter(names[k], 0, "FileName", XSI::CValue(paths[k].c_str()));
    host.SetParameter(names[k], 0, "LoadOption", XSI::CValue(load));
    host.SetParameter(names[k], 0, "Interpolation", XSI::CValue(mode));
    host.SetParameter(names[k], 0, "Influence", XSI::CValue(influence));
  }
  return names;
}

// The header read that "frame" makes at every evaluation, as plainly as it
// can be done.
void OpenReadHeaderClose(const std::string& path) {
  unsigned char head[32];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  benchmark::DoNotOptimize(::read(fd, head, sizeof head));
  ::close(fd);
}

void EvaluateObjects(Trial& trial, const EvaluationCase& c) {
  const int n = c.numPoints;
  std::vector<std::string> paths;
  for (int k = 0; k < c.objects; ++k) {
    paths.push_back(c.ownFiles ? CacheFileCopy(n, k + 1) : CacheFile(n));
  }
  standin::Host host;
  const std::vector<std::string> names =
      AddPlayers(host, MakeMesh(n), paths, c.load, c.mode, c.influence);
  const std::vector<double> incoming = Flat(MakeMesh(n).points);

  // The bound works on what the case works on: per object its samples (a
  // copy of its own where the objects' files are), incoming and output
  // positions, at the same frames.
  const int boundMode = c.boundMode >= 0 ? c.boundMode : c.mode;
  std::vector<std::unique_ptr<Bound>> bounds;
  for (int k = 0; k < (c.ownFiles ? c.objects : 1); ++k) {
    bounds.push_back(std::make_unique<Bound>(boundMode, n, c.influence));
  }
  std::vector<std::unique_ptr<BoundValues>> boundIn, boundOut;
  const Pages arrayPages = c.boundOnSmallPages ? Pages::kSmall : Pages::kHuge;
  for (int k = 0; k < c.objects; ++k) {
    boundIn.push_back(std::make_unique<BoundValues>(incoming, arrayPages));
    boundOut.push_back(
        std::make_unique<BoundValues>(std::vector<double>(incoming.size()), arrayPages));
  }
  const bool reopens = BoundReopens(c.load, n);
  const auto boundOf = [&](int k) -> const Bound& { return *bounds[c.ownFiles ? k : 0]; };

  PeakMemory peak;
  peak.Reset();
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < c.objects; ++k) {
      const XSI::MATH::CVector3Array result = host.EvaluatePoints(names[k], FrameOf(c, round, k));
      benchmark::DoNotOptimize(result.GetArray());
    }
  }
  const double peakMiB = peak.GrowthMiB();
  // Every object's result at two rounds' frames, and the bound's, as the
  // case's curve must give them.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < c.objects; ++k) {
      const double frame = FrameOf(c, round, k);
      const XSI::MATH::CVector3Array result = host.EvaluatePoints(names[k], frame);
      const Expected expected = boundOf(k).ExpectedAt(c.mode, frame, incoming.data());
      if (result.GetCount() != n || !Matches(ValuesOf(result), incoming.size(), expected)) {
        trial.Fail("the evaluation differs from the curve's formula beyond its rounding bound");
        return;
      }
      if (boundMode == c.mode) {
        boundOf(k).Run(frame, boundIn[k]->Data(), boundOut[k]->Data());
        if (!Matches(boundOut[k]->Data(), incoming.size(), expected)) {
          trial.Fail("the bound differs from the curve's formula beyond its rounding bound");
          return;
        }
      }
    }
  }

  int caseRound = 0, boundRound = 0;
  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        for (int k = 0; k < c.objects; ++k) {
          const XSI::MATH::CVector3Array result =
              host.EvaluatePoints(names[k], FrameOf(c, caseRound, k));
          benchmark::DoNotOptimize(result.GetArray());
        }
        ++caseRound;
      },
      [&] {
        for (int k = 0; k < c.objects; ++k) {
          if (reopens) OpenReadHeaderClose(paths[k]);
          boundOf(k).Run(FrameOf(c, boundRound, k), boundIn[k]->Data(), boundOut[k]->Data());
          benchmark::DoNotOptimize(boundOut[k]->Data());
        }
        ++boundRound;
      });
  Report(trial, c.name, timing, c.target, peakMiB, BudgetMiB(c));
}

// A host whose position arrays are copies (as the real host's are): the
// operator's evaluation in it beside the same evaluation in a host whose
// copies share their values, in the same run. What is left between the two
// is what the copies cost, the input's copy and the output's.
void EvaluateInCopyingHost(Trial& trial, int numPoints, int mode, double influence) {
  const std::string& path = CacheFile(numPoints);
  const standin::Mesh mesh = MakeMesh(numPoints);
  const std::vector<double> incoming = Flat(mesh.points);
  // One host in a process: one object, evaluated in turns with copies and
  // without.
  standin::Host host;
  AddPlayers(host, mesh, {path}, kLoadMemory, mode, influence);
  const auto evaluate = [&](bool copies) {
    host.SetPositionCopies(copies);
    return host.EvaluatePoints("mesh0", kFrameBetweenSamples);
  };
  const Expected expected =
      Bound(mode, numPoints, influence).ExpectedAt(mode, kFrameBetweenSamples, incoming.data());
  for (bool copies : {true, false}) {
    for (int round = 0; round < 2; ++round) {
      const XSI::MATH::CVector3Array result = evaluate(copies);
      if (result.GetCount() != numPoints || !Matches(ValuesOf(result), incoming.size(), expected)) {
        trial.Fail("the evaluation differs from the curve's formula beyond its rounding bound");
        return;
      }
    }
  }
  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        const XSI::MATH::CVector3Array result = evaluate(true);
        benchmark::DoNotOptimize(result.GetArray());
      },
      [&] {
        const XSI::MATH::CVector3Array result = evaluate(false);
        benchmark::DoNotOptimize(result.GetArray());
      });
  // What one copy of the positions costs the host here, measured after
  // the case: the block copied into an array of its own.
  std::vector<double> copies;
  for (int i = 0; i < 21; ++i) {
    const auto start = std::chrono::steady_clock::now();
    XSI::MATH::CVector3Array copy = mesh.points;
    benchmark::DoNotOptimize(copy.GetArray());  // a write access: the copy
    copies.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(copies.begin(), copies.end());
  trial.counters.emplace_back("copy_ms", copies[10] * 1e3);
  Report(trial,
         std::string("evaluate memory ") + CurveLabel(mode) + " " + std::to_string(numPoints) +
             InfluenceWords(influence) + ", host copies arrays (beside one that shares them)",
         timing, 1.5);
}

// Ways to read a whole file into memory that no one touched before; the
// first evaluation is measured beside the fastest of them on this machine.
// Fresh memory costs a page fault per page: huge pages (the core loads files
// of 8 MiB or more on them) take 512 times fewer.
struct PlainRead {
  const char* name;
  bool hugePages;
  std::size_t chunk;  // bytes per read call; 0: as many as the call takes
};
constexpr PlainRead kPlainReads[] = {
    {"malloc + read", false, 0},
    {"huge pages + one read", true, 0},
    {"huge pages + 8 MiB reads", true, std::size_t{8} << 20},
    {"huge pages + 2 MiB reads", true, std::size_t{2} << 20},
};

double TimePlainRead(const std::string& path, const PlainRead& way) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  ::fstat(fd, &info);
  const auto size = static_cast<std::size_t>(info.st_size);
  unsigned char* bytes = nullptr;
  void* mapped = nullptr;
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t length = (size + kHuge - 1) / kHuge * kHuge + kHuge;
  if (way.hugePages) {
    mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    bytes = static_cast<unsigned char*>(mapped) + (kHuge - address % kHuge) % kHuge;
    ::madvise(bytes, length - kHuge, MADV_HUGEPAGE);
  } else {
    bytes = static_cast<unsigned char*>(std::malloc(size));
  }
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = way.chunk > 0 ? std::min(way.chunk, size - done) : size - done;
    const ssize_t got = ::read(fd, bytes + done, want);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(bytes);
  if (way.hugePages) {
    ::munmap(mapped, length);
  } else {
    std::free(bytes);
  }
  return seconds;
}

// The first evaluation under "memory", which loads the file, beside the
// fastest plain read of the file into fresh memory. Each run plays a new
// instance in a new host; making and ending them is not timed.
void FirstEvaluation(Trial& trial, int numPoints, int mode, double influence) {
  const std::string& path = CacheFile(numPoints);
  const standin::Mesh mesh = MakeMesh(numPoints);
  const std::vector<double> incoming = Flat(mesh.points);
  const Expected expected =
      Bound(mode, numPoints, influence).ExpectedAt(mode, kFrameBetweenSamples, incoming.data());

  // The fastest way, by the median of a few reads of each.
  std::size_t fastest = 0;
  double fastestSeconds = 0;
  for (std::size_t w = 0; w < sizeof kPlainReads / sizeof kPlainReads[0]; ++w) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(TimePlainRead(path, kPlainReads[w]));
    std::sort(times.begin(), times.end());
    if (w == 0 || times[2] < fastestSeconds) {
      fastest = w;
      fastestSeconds = times[2];
    }
  }

  bool same = true;
  SideBySide timing;
  timing.RunTimedBy(
      trial,
      [&] {
        standin::Host host;
        AddPlayers(host, mesh, {path}, kLoadMemory, mode, influence);
        const auto start = std::chrono::steady_clock::now();
        const XSI::MATH::CVector3Array result = host.EvaluatePoints("mesh0", kFrameBetweenSamples);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        same = same && result.GetCount() == numPoints &&
               Matches(ValuesOf(result), incoming.size(), expected);
        return seconds;
      },
      [&] { return TimePlainRead(path, kPlainReads[fastest]); });
  if (!same) {
    trial.Fail("the first evaluation differs from the curve's formula beyond its rounding bound");
    return;
  }
  // Which way was the fastest: its index in kPlainReads.
  trial.counters.emplace_back("plain_read", static_cast<double>(fastest));
  Report(trial,
         std::string("first evaluation memory ") + CurveLabel(mode) + " " +
             std::to_string(numPoints) + InfluenceWords(influence),
         timing, 1.3);
}

void CalculateAlone(Trial& trial, int numPoints, int mode, double influence) {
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
  const BoundValues boundIn(incoming);
  const BoundValues bound(std::vector<double>(incoming.size()));
  const Bound reference(mode, numPoints, influence);
  // The operator's own watch, kept from one evaluation to the next.
  SampleWatch watch;
  const auto calculate = [&] {
    CalculatePosArray(&cache, kFrameBetweenSamples, 1.0, 0.0, influence, geometry, positions, false,
                      mode, 0.0, 0.0, nullptr, &watch);
  };

  calculate();
  const XSI::MATH::CVector3Array& result = positions;
  if (!Matches(ValuesOf(result), incoming.size(),
               reference.ExpectedAt(mode, kFrameBetweenSamples, incoming.data()))) {
    trial.Fail("CalculatePosArray differs from the curve's formula beyond its rounding bound");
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
        reference.Run(kFrameBetweenSamples, boundIn.Data(), bound.Data());
        benchmark::DoNotOptimize(bound.Data());
      });
  Report(trial,
         std::string("CalculatePosArray memory ") + CurveLabel(mode) + " " +
             std::to_string(numPoints) + InfluenceWords(influence),
         timing, 1.05);
}

CaseOptions OptionsFor(int numPoints) {
  CaseOptions options;
  options.iterations = IterationsFor(numPoints);
  options.prepare = [numPoints] { CacheFile(numPoints); };
  return options;
}

std::string EvaluationName(int load, int mode, int numPoints, double influence) {
  std::string name = std::string("evaluate ") + LoadName(load) + " " + CurveLabel(mode) + " " +
                     std::to_string(numPoints) + InfluenceWords(influence);
  if (BoundReopens(load, numPoints)) name += " (bound reopens)";
  return name;
}

void Register(const std::string& benchmarkName, const EvaluationCase& c, CaseOptions options) {
  RegisterCase(benchmarkName, options, [=](Trial& trial) { EvaluateObjects(trial, c); });
}

void RegisterEvaluation(int numPoints, int load, int mode, double influence) {
  EvaluationCase c;
  c.numPoints = numPoints;
  c.load = load;
  c.mode = mode;
  c.influence = influence;
  c.target = EvaluationTarget(load, numPoints);
  c.name = EvaluationName(load, mode, numPoints, influence);
  CaseOptions options = OptionsFor(numPoints);
  if (numPoints >= 10000000) {
    // Also judged per point against the same case at 1M points.
    options.baseline = EvaluationName(load, mode, 1000000, influence);
    options.points = numPoints;
    options.baselinePoints = 1000000;
    options.perPointTarget = 1.2;
  }
  Register(std::string("Evaluate/") + LoadName(load) + "/" + CurveLabel(mode) + "/" +
               std::to_string(numPoints) + InfluenceSuffix(influence),
           c, options);
}

// The same under "memory" beside a bound whose incoming and output arrays
// lie on small pages, as the host's do.
void RegisterBesideSmallPages(int numPoints, int mode, double influence) {
  EvaluationCase c;
  c.numPoints = numPoints;
  c.mode = mode;
  c.influence = influence;
  c.boundOnSmallPages = true;
  c.target = 1.1;
  c.name =
      EvaluationName(kLoadMemory, mode, numPoints, influence) + " (bound's arrays on small pages)";
  Register(std::string("Evaluate/memory/") + CurveLabel(mode) + "/" + std::to_string(numPoints) +
               InfluenceSuffix(influence) + "/bound_on_small_pages",
           c, OptionsFor(numPoints));
}

// A curve in memory beside the linear bound of the same points: what the
// curve costs beyond the least that any playback between samples needs.
void RegisterCurveBesideLinear(int numPoints, int mode, double influence) {
  EvaluationCase c;
  c.numPoints = numPoints;
  c.mode = mode;
  c.boundMode = kInterpolateLinear;
  c.influence = influence;
  c.target = 1.5;
  c.name = std::string("evaluate memory ") + CurveLabel(mode) + " " + std::to_string(numPoints) +
           InfluenceWords(influence) + " (linear bound)";
  Register(std::string("Curve/memory/") + CurveLabel(mode) + "/" + std::to_string(numPoints) +
               InfluenceSuffix(influence),
           c, OptionsFor(numPoints));
}

// 100 objects of 10 000 points, each on a file of its own and at a frame of
// its own that moves at every round: the working set (72 MB of samples under
// "memory") is far larger than the processor's caches.
void RegisterManyObjects(int load, int mode, double influence) {
  constexpr int kObjects = 100;
  constexpr int kPoints = 10000;
  EvaluationCase c;
  c.numPoints = kPoints;
  c.load = load;
  c.mode = mode;
  c.objects = kObjects;
  c.ownFiles = true;
  c.changingFrames = true;
  c.influence = influence;
  c.target = load == kLoadMemory ? 1.3 : 1.8;
  c.name = std::string("evaluate ") + LoadName(load) + " " + CurveLabel(mode) + " " +
           std::to_string(kObjects) + " objects x " + std::to_string(kPoints) +
           ", changing frames" + InfluenceWords(influence);
  CaseOptions options;
  options.iterations = 61;
  options.prepare = [] {
    for (int k = 1; k <= kObjects; ++k) CacheFileCopy(kPoints, k);
  };
  Register(std::string("ManyObjects/") + LoadName(load) + "/" + CurveLabel(mode) +
               InfluenceSuffix(influence),
           c, options);
}

// The stand-in host's own cost of an evaluation, with the operator muted:
// each of 1 000 objects evaluated once beside the first of them evaluated
// 1 000 times: near 1 where the host finds an object by its name at a cost
// that does not grow with the scene (what is left is each object's own data
// out of the processor's caches). No target: the figure says whether the
// host's cost stays out of the many-object cases.
void HostCostPerObject(Trial& trial) {
  constexpr int kObjects = 1000;
  constexpr int kPoints = 1000;
  standin::Host host;
  const std::vector<std::string> names =
      AddPlayers(host, MakeMesh(kPoints), std::vector<std::string>(kObjects, CacheFile(kPoints)),
                 kLoadMemory, kInterpolateLinear);
  for (const std::string& name : names) host.SetParameter(name, 0, "Mute", XSI::CValue(true));
  const auto evaluate = [&](const std::string& name) {
    const XSI::MATH::CVector3Array result = host.EvaluatePoints(name, kFrameBetweenSamples);
    benchmark::DoNotOptimize(result.GetArray());
  };
  for (const std::string& name : names) evaluate(name);
  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        for (const std::string& name : names) evaluate(name);
      },
      [&] {
        for (int k = 0; k < kObjects; ++k) evaluate(names.front());
      });
  trial.counters.emplace_back("us_per_object", timing.CaseSeconds() / kObjects * 1e6);
  trial.counters.emplace_back("us_for_one", timing.ReferenceSeconds() / kObjects * 1e6);
  Report(trial, "host's own cost, 1 000 objects evaluated in turn beside one 1 000 times", timing,
         0);
}

void RegisterTwoObjectsOnOneFile(double influence) {
  EvaluationCase c;
  c.numPoints = 1000000;
  c.objects = 2;
  c.influence = influence;
  c.name = "evaluate memory linear 1000000, two objects on one file" + InfluenceWords(influence);
  Register("Evaluate/memory/linear/1000000/objects:2" + InfluenceSuffix(influence), c,
           OptionsFor(1000000));
}

void RegisterFirstEvaluation(int numPoints, double influence) {
  CaseOptions options = OptionsFor(numPoints);
  options.iterations = numPoints >= 10000000 ? 5 : 15;
  RegisterCase(
      "FirstEvaluation/memory/linear/" + std::to_string(numPoints) + InfluenceSuffix(influence),
      options,
      [=](Trial& trial) { FirstEvaluation(trial, numPoints, kInterpolateLinear, influence); });
}

constexpr int kCurvesBesideLinear[] = {kInterpolateCosine, kInterpolateCubic, kInterpolateHermite,
                                       kInterpolateBezier};
// The curves that, beside linear and hermite, are measured under "memory"
// against a bound of their own.
constexpr int kOtherCurves[] = {kInterpolateCosine, kInterpolateCubic, kInterpolateBezier};

}  // namespace

void RegisterEvaluationCases(bool large) {
  const int loads[] = {kLoadStream, kLoadFrame, kLoadMemory};
  const int modes[] = {kInterpolateLinear, kInterpolateHermite};
  if (large) {
    // Both sizes in one run: the 10M cases are judged against the 1M ones
    // too.
    for (int numPoints : {1000000, 10000000}) {
      for (double influence : kInfluences) {
        for (int load : loads) {
          for (int mode : modes) RegisterEvaluation(numPoints, load, mode, influence);
        }
        for (int mode : kOtherCurves) RegisterEvaluation(numPoints, kLoadMemory, mode, influence);
        for (int mode : modes) RegisterBesideSmallPages(numPoints, mode, influence);
        for (int mode : kCurvesBesideLinear) RegisterCurveBesideLinear(numPoints, mode, influence);
      }
    }
    for (double influence : kInfluences) RegisterFirstEvaluation(10000000, influence);
    return;
  }
  for (int numPoints : {1000, 5000, 10000, 30000, 100000, 1000000}) {
    for (double influence : kInfluences) {
      for (int load : loads) {
        for (int mode : modes) RegisterEvaluation(numPoints, load, mode, influence);
      }
      if (numPoints == 10000 || numPoints >= 100000) {
        for (int mode : kOtherCurves) RegisterEvaluation(numPoints, kLoadMemory, mode, influence);
      }
    }
  }
  for (double influence : kInfluences) {
    for (int mode : modes) RegisterBesideSmallPages(1000000, mode, influence);
  }
  for (int numPoints : {100000, 1000000}) {
    for (double influence : kInfluences) {
      for (int mode : kCurvesBesideLinear) RegisterCurveBesideLinear(numPoints, mode, influence);
    }
  }
  for (double influence : kInfluences) {
    for (int load : loads) {
      for (int mode : modes) RegisterManyObjects(load, mode, influence);
    }
  }
  for (double influence : kInfluences) RegisterTwoObjectsOnOneFile(influence);
  CaseOptions hostOptions;
  hostOptions.iterations = 201;
  hostOptions.prepare = [] { CacheFile(1000); };
  RegisterCase("HostCost/objects:1000", hostOptions, HostCostPerObject);
  for (double influence : kInfluences) RegisterFirstEvaluation(1000000, influence);
  for (double influence : kInfluences) {
    RegisterCase("Copies/memory/linear/1000000" + InfluenceSuffix(influence), OptionsFor(1000000),
                 [=](Trial& trial) {
                   EvaluateInCopyingHost(trial, 1000000, kInterpolateLinear, influence);
                 });
  }
  for (int numPoints : {10000, 100000, 1000000}) {
    for (double influence : kInfluences) {
      for (int mode : modes) {
        RegisterCase(std::string("CalculatePosArray/memory/") + CurveLabel(mode) + "/" +
                         std::to_string(numPoints) + InfluenceSuffix(influence),
                     OptionsFor(numPoints),
                     [=](Trial& trial) { CalculateAlone(trial, numPoints, mode, influence); });
      }
    }
  }
}

}  // namespace bench
