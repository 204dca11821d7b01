// Playback from a cache that is not in the page cache: an operator instance
// streams a 1M-point cache forward, one sample per frame, from a file made
// cold before each run (POSIX_FADV_DONTNEED on that file alone: the system's
// caches are never dropped), beside the same run from the file warm. On a
// virtual machine the pages dropped may come back from the host's own cache,
// far faster than from its disk; the second case plays a file of new values
// written before each run, which no cache has read yet.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Cases.h"
#include "FreshProcess.h"
#include "PointCacheCore.h"
#include "Sampling.h"
#include "standin/Host.h"

namespace bench {
namespace {

constexpr int kColdPoints = 1000000;
// Enough samples that a run is mostly play, not its first frames: 288 MB.
constexpr int kColdSamples = 24;

// Values of no pattern, in [-128, 128), a sequence of its own for each seed
// and sample: a virtual disk may read what it read lately, or what it holds
// elsewhere already, far faster than its medium (this machine's does).
std::vector<float> NoisySample(int seed, int sample, int numPoints) {
  std::vector<float> values(3 * static_cast<std::size_t>(numPoints));
  std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(sample + 1) +
                        0xD1B54A32D192ED03ull * static_cast<std::uint64_t>(seed);
  for (float& v : values) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    v = static_cast<float>(static_cast<std::int32_t>(state >> 32)) * (1.0f / 16777216.0f);
  }
  return values;
}

// Drops the file's pages from the page cache: the next reads come from disk.
bool MakeCold(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return dropped;
}

// The cache of the cold runs, out of the page cache.
bool WriteNoisyCache(const std::string& path, int seed) {
  PointCacheCore writer;
  bool written = writer.WriteCache(path.c_str(), kColdPoints, kStartFrame, 1.0f, kColdSamples,
                                   pcformat::kPc2) == 1;
  for (int s = 0; written && s < kColdSamples; ++s) {
    const std::vector<float> values = NoisySample(seed, s, kColdPoints);
    written = writer.WriteFloats(values.data(), static_cast<std::int64_t>(values.size())) == 1;
  }
  writer.Close();
  return written && !writer.HasWriteError() && MakeCold(path);
}

// Written by a process of its own (see CacheFile).
const std::string& ColdCacheFile() {
  static const std::string path = [] {
    const std::string made = ScratchDir() + "/cold-" + std::to_string(kColdPoints) + ".pc2";
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork to write " + made);
    if (child == 0) _exit(WriteNoisyCache(made, 0) ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("cannot write " + made);
    }
    return made;
  }();
  return path;
}

void ColdStream(Trial& trial, bool newFile) {
  const std::string path = newFile
                               ? ScratchDir() + "/cold-copy-" + std::to_string(kColdPoints) + ".pc2"
                               : ColdCacheFile();
  int seed = 0;
  const auto makeCold = [&] { return newFile ? WriteNoisyCache(path, ++seed) : MakeCold(path); };
  if (newFile && !makeCold()) {
    trial.Fail("cannot write the cache");
    return;
  }
  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  standin::Mesh mesh;
  mesh.points.Resize(kColdPoints);
  for (int i = 0; i < kColdPoints; ++i) {
    double x, y, z;
    MeshPoint(i, x, y, z);
    mesh.points[i].Set(x, y, z);
  }
  host.AddMesh("mesh", mesh);
  host.Select({"mesh"});
  host.RunMenuItem("ZE_VazarErore");
  host.SetParameter("mesh", 0, "FileName", XSI::CValue(path.c_str()));
  host.SetParameter("mesh", 0, "LoadOption", XSI::CValue(pcformat::kLoadStream));
  host.SetParameter("mesh", 0, "Interpolation", XSI::CValue(kInterpolateLinear));
  host.SetParameter("mesh", 0, "Influence", XSI::CValue(kInfluence));

  // Halfway between each sample and the next, from the first to the last:
  // every frame reads the sample the last one did not.
  const int frames = kColdSamples - 1;
  const auto play = [&](std::vector<double>* last) {
    const auto start = std::chrono::steady_clock::now();
    XSI::MATH::CVector3Array result;
    for (int f = 0; f < frames; ++f) {
      result = host.EvaluatePoints("mesh", kStartFrame + 0.5 + f);
      benchmark::DoNotOptimize(result.GetArray());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (last != nullptr) {
      last->resize(3 * static_cast<std::size_t>(result.GetCount()));
      std::memcpy(last->data(), result.GetArray(), last->size() * sizeof(double));
    }
    return seconds / frames;
  };

  // Cold and warm play the same positions.
  std::vector<double> cold, warm;
  if (!makeCold()) {
    trial.Fail("cannot drop the cache's pages");
    return;
  }
  play(&cold);
  play(&warm);
  if (cold.size() != 3u * kColdPoints || cold != warm) {
    trial.Fail("the cold run plays other positions than the warm one");
    return;
  }
  bool dropped = true;
  SideBySide timing;
  timing.RunTimedBy(
      trial,
      [&] {
        dropped = makeCold() && dropped;
        return play(nullptr);
      },
      [&] { return play(nullptr); });
  if (!dropped) {
    trial.Fail("cannot drop the cache's pages");
    return;
  }
  Report(trial,
         std::string("evaluate stream linear 1000000, ") +
             (newFile ? "a file of new values written" : "cold file") +
             " played forward (beside it warm), per frame",
         timing, 1.5);
}

}  // namespace

void RegisterColdCases() {
  CaseOptions options;
  options.iterations = 9;
  options.prepare = [] { ColdCacheFile(); };
  RegisterCase("Cold/stream/linear/1000000", options,
               [](Trial& trial) { ColdStream(trial, false); });
  RegisterCase("Cold/stream/linear/1000000/new_file", options,
               [](Trial& trial) { ColdStream(trial, true); });
}

}  // namespace bench
