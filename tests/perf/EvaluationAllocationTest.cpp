// Once an operator instance has played its first frame, its evaluations
// allocate no large block: the read scratch and the output array are kept
// from one evaluation to the next. A large block freed and allocated again
// at every evaluation costs the system calls and page faults of fresh
// memory each time; small ones are most of the fixed cost of an evaluation
// of a small mesh. Instances share one read scratch: one more object on a
// cache of its own allocates none, and instances played in turns play what
// each plays alone.
//
// The count comes from this program's operator new, which the plug-in
// library shares on Linux; a Windows DLL has its own, and the sanitizers
// their own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CacheCodes.h"
#include "PointCacheFormat.h"
#include "Sampling.h"
#include "Scratch.h"
#include "standin/Host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
#define ZR_OWN_ALLOCATOR 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<int> largeBlocks{0};
std::atomic<int> blocks{0};
// Blocks as large as the read scratch of a 10 000-point cache.
std::atomic<int> scratchSizedBlocks{0};

}  // namespace

#ifndef ZR_OWN_ALLOCATOR
namespace {

// Blocks this large or larger are counted apart.
constexpr std::size_t kLargeBlock = 4096;
constexpr std::size_t kScratchSized = 400000;

// Out of line, both: where operator delete is inlined into a caller, GCC
// would otherwise see free() take a pointer that came from operator new and
// warn of a mismatch (-Wmismatched-new-delete) in optimised builds.
[[gnu::noinline]] void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && size >= kLargeBlock) ++largeBlocks;
  if (counting.load(std::memory_order_relaxed)) ++blocks;
  if (counting.load(std::memory_order_relaxed) && size >= kScratchSized) ++scratchSizedBlocks;
  return std::malloc(size > 0 ? size : 1);
}

[[gnu::noinline]] void Release(void* p) {
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
#endif

namespace {

constexpr int kSide = 100;  // a grid of 10 000 points
constexpr int kPoints = kSide * kSide;
constexpr int kSamples = 6;

TEST(EvaluationAllocation, NoLargeBlockAndOneSmallAtMostAfterTheFirstFrameInAnyLoadOptionOrMode) {
#ifdef ZR_OWN_ALLOCATOR
  GTEST_SKIP() << "the plug-in does not share this program's allocator here";
#endif
  zrtest::Bytes bytes = zrtest::Pc2Header(kPoints, 1.0f, 1.0f, kSamples);
  for (int v = 0; v < 3 * kPoints * kSamples; ++v) bytes.Float(0.001f * static_cast<float>(v));
  const zrtest::Scratch scratch;
  const std::string path = scratch.Write("grid.pc2", bytes);

  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  host.AddGrid("grid", kSide, kSide);
  host.Select({"grid"});
  ASSERT_EQ(host.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  host.SetParameter("grid", 0, "FileName", XSI::CValue(path.c_str()));
  host.SetParameter("grid", 0, "Influence", XSI::CValue(0.5));
  for (int load : zrtest::kLoadOptions) {
    for (int mode : {kInterpolateLinear, kInterpolateHermite}) {
      host.SetParameter("grid", 0, "LoadOption", XSI::CValue(load));
      host.SetParameter("grid", 0, "Interpolation", XSI::CValue(mode));
      // Between samples and on one: each kind of evaluation plays once first.
      const double frames[] = {3.25, 3.0};
      for (double frame : frames) host.EvaluatePoints("grid", frame);
      largeBlocks = 0;
      blocks = 0;
      counting = true;
      for (int i = 0; i < 50; ++i) host.EvaluatePoints("grid", frames[i % 2]);
      counting = false;
      EXPECT_EQ(largeBlocks.load(), 0) << "load " << load << ", mode " << mode;
      // Nor, beyond the file name's text that GetParameterValue hands over
      // as a value of its own, any small block: the host's ports, context
      // and result holder and the plug-in's converted path are kept too.
      EXPECT_LE(blocks.load(), 50) << "load " << load << ", mode " << mode;
    }
  }
}

// Caches of kSamples samples of kPoints points, each file its own values.
std::vector<std::string> WriteCaches(const zrtest::Scratch& scratch, int count) {
  std::vector<std::string> paths;
  for (int k = 0; k < count; ++k) {
    zrtest::Bytes bytes = zrtest::Pc2Header(kPoints, 1.0f, 1.0f, kSamples);
    for (int v = 0; v < 3 * kPoints * kSamples; ++v) {
      bytes.Float(0.001f * static_cast<float>(v) + static_cast<float>(k));
    }
    paths.push_back(scratch.Write("grid" + std::to_string(k) + ".pc2", bytes));
  }
  return paths;
}

// Grids "grid0", "grid1", ... each streaming its cache through hermite, which
// reads four samples into the scratch.
std::vector<std::string> AddPlayers(standin::Host& host, const std::vector<std::string>& paths) {
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  std::vector<std::string> names;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    names.push_back("grid" + std::to_string(k));
    host.AddGrid(names.back(), kSide, kSide);
  }
  host.Select(names);
  EXPECT_EQ(host.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  for (std::size_t k = 0; k < paths.size(); ++k) {
    host.SetParameter(names[k], 0, "FileName", XSI::CValue(paths[k].c_str()));
    host.SetParameter(names[k], 0, "LoadOption", XSI::CValue(pcformat::kLoadStream));
    host.SetParameter(names[k], 0, "Interpolation", XSI::CValue(kInterpolateHermite));
    host.SetParameter(names[k], 0, "Influence", XSI::CValue(0.5));
  }
  return names;
}

std::vector<double> Values(const XSI::MATH::CVector3Array& points) {
  std::vector<double> values(3 * static_cast<std::size_t>(points.GetCount()));
  std::memcpy(values.data(), points.GetArray(), values.size() * sizeof(double));
  return values;
}

TEST(EvaluationAllocation, AnotherInstanceReadsIntoTheScratchOfTheFirst) {
#ifdef ZR_OWN_ALLOCATOR
  GTEST_SKIP() << "the plug-in does not share this program's allocator here";
#endif
  const zrtest::Scratch scratch;
  standin::Host host;
  const std::vector<std::string> names = AddPlayers(host, WriteCaches(scratch, 2));
  host.EvaluatePoints(names[0], 3.25);
  scratchSizedBlocks = 0;
  counting = true;
  host.EvaluatePoints(names[1], 3.25);
  counting = false;
  EXPECT_EQ(scratchSizedBlocks.load(), 0);
}

TEST(EvaluationAllocation, InstancesPlayedInTurnsPlayWhatEachPlaysAlone) {
  const zrtest::Scratch scratch;
  const std::vector<std::string> paths = WriteCaches(scratch, 2);
  const double frames[] = {3.25, 1.5, 4.875, 2.0, 5.5};
  std::vector<std::vector<double>> alone[2];
  for (int k = 0; k < 2; ++k) {
    standin::Host host;
    const std::vector<std::string> names = AddPlayers(host, {paths[k]});
    for (double frame : frames) alone[k].push_back(Values(host.EvaluatePoints(names[0], frame)));
  }
  standin::Host host;
  const std::vector<std::string> names = AddPlayers(host, paths);
  for (std::size_t f = 0; f < sizeof frames / sizeof frames[0]; ++f) {
    for (int k = 0; k < 2; ++k) {
      const std::vector<double> played = Values(host.EvaluatePoints(names[k], frames[f]));
      EXPECT_EQ(played.size(), alone[k][f].size());
      EXPECT_EQ(std::memcmp(played.data(), alone[k][f].data(), played.size() * sizeof(double)), 0)
          << "object " << k << ", frame " << frames[f];
    }
  }
}

}  // namespace
