// Opening and parsing a header, which the "frame" load option pays at every
// evaluation, beside open + one read of 32 bytes + close; and the check that
// "stream" and "memory" pay at every evaluation instead, that the held file
// is still the one its name leads to, beside one stat of the name. The check
// asks the system only once per tick of a coarse clock (or after a write of
// this process): it is measured both within a tick, where it asks nothing,
// and asking at every call, as it does at the first evaluation of a tick.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "BenchSupport.h"
#include "CacheFile.h"
#include "Cases.h"
#include "FreshProcess.h"
#include "PointCacheCore.h"

namespace bench {
namespace {

// Single opens take microseconds: each timed run does this many.
constexpr int kOpensPerRun = 50;
using pcformat::kLoadFrame;
using pcformat::kLoadMemory;
using pcformat::kLoadStream;

void OpenAndParse(Trial& trial, bool pts) {
  const std::string& path = CacheFile(10000, pts);
  PointCacheCore cache;
  if (cache.OpenCache(path.c_str(), kLoadFrame) != 1) {
    trial.Fail("cannot open the cache");
    return;
  }
  cache.Close();

  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        for (int i = 0; i < kOpensPerRun; ++i) {
          cache.OpenCache(path.c_str(), kLoadFrame);
          int numPoints = 0;
          cache.GetNumPoints(numPoints);
          benchmark::DoNotOptimize(numPoints);
          cache.Close();
        }
      },
      [&] {
        for (int i = 0; i < kOpensPerRun; ++i) {
          unsigned char head[32];
          const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          benchmark::DoNotOptimize(::read(fd, head, sizeof head));
          ::close(fd);
        }
      });
  Report(trial, std::string("header open and parse ") + (pts ? "pts" : "pc2"), timing, 1.3);
}

void SameNameOpen(Trial& trial, int load, bool asksSystem) {
  const std::string& path = CacheFile(10000);
  PointCacheCore cache;
  if (cache.OpenCache(path.c_str(), load) != 1) {
    trial.Fail("cannot open the cache");
    return;
  }

  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        for (int i = 0; i < kOpensPerRun; ++i) {
          // A write of this process ends the tick's answer: the next check
          // asks the system again.
          if (asksSystem) CacheFile::NoteWrite();
          benchmark::DoNotOptimize(cache.OpenCache(path.c_str(), load));
        }
      },
      [&] {
        for (int i = 0; i < kOpensPerRun; ++i) {
          struct stat info;
          benchmark::DoNotOptimize(::stat(path.c_str(), &info));
        }
      });
  Report(trial,
         std::string("held file check ") + (load == kLoadMemory ? "memory" : "stream") +
             (asksSystem ? ", asking the system at every call" : ", within a tick"),
         timing, asksSystem ? 1.5 : 0);
}

}  // namespace

void RegisterHeaderCases() {
  CaseOptions options;
  options.iterations = 400;
  options.unit = benchmark::kMicrosecond;
  options.prepare = [] {
    CacheFile(10000);
    CacheFile(10000, true);
  };
  for (int load : {kLoadStream, kLoadMemory}) {
    for (bool asksSystem : {false, true}) {
      RegisterCase(std::string(load == kLoadMemory ? "HeldCheck/memory" : "HeldCheck/stream") +
                       (asksSystem ? "/asking" : "/within_tick"),
                   options, [=](Trial& trial) { SameNameOpen(trial, load, asksSystem); });
    }
  }
  for (bool pts : {false, true}) {
    RegisterCase(pts ? "Header/pts" : "Header/pc2", options,
                 [=](Trial& trial) { OpenAndParse(trial, pts); });
  }
}

}  // namespace bench
