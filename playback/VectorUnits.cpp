#include "VectorUnits.h"

#include <cstdint>

#if ZR_VECTOR_UNITS_AVX2
#include <cpuid.h>
#endif

namespace {

VectorUnits& Chosen() {
  static VectorUnits chosen = HasAvx2Units() ? VectorUnits::kAvx2 : VectorUnits::kBaseline;
  return chosen;
}

#if ZR_VECTOR_UNITS_AVX2
// The largest cache the processor lists under one of its leaves of cache
// parameters (Intel's 4, AMD's 0x8000001D: the same layout of registers),
// or 0 when it lists none there.
std::size_t LargestCacheOfLeaf(unsigned leaf) {
  std::size_t largest = 0;
  for (unsigned index = 0; index < 16; ++index) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(leaf, index, &a, &b, &c, &d) == 0) break;
    if ((a & 0x1f) == 0) break;  // no more caches
    const std::size_t ways = ((b >> 22) & 0x3ff) + 1;
    const std::size_t partitions = ((b >> 12) & 0x3ff) + 1;
    const std::size_t line = (b & 0xfff) + 1;
    const std::size_t sets = static_cast<std::size_t>(c) + 1;
    const std::size_t bytes = ways * partitions * line * sets;
    if (bytes > largest) largest = bytes;
  }
  return largest;
}
#endif

std::size_t AskLastCacheBytes() {
#if ZR_VECTOR_UNITS_AVX2
  const std::size_t listed = LargestCacheOfLeaf(4);
  return listed > 0 ? listed : LargestCacheOfLeaf(0x8000001d);
#else
  return 0;
#endif
}

std::size_t& StreamedBytes() {
  static std::size_t bytes = LastCacheBytes() > 0 ? LastCacheBytes() : SIZE_MAX;
  return bytes;
}

}  // namespace

std::size_t LastCacheBytes() {
  static const std::size_t bytes = AskLastCacheBytes();
  return bytes;
}

std::size_t StreamingStoreBytes() {
  return StreamedBytes();
}

void ChooseStreamingStoreBytes(std::size_t bytes) {
  StreamedBytes() = bytes;
}

bool HasAvx2Units() {
#if ZR_VECTOR_UNITS_AVX2
  // The processor's answer, which also says whether the system saves the
  // wide registers; asked of the compiler's runtime, which works alike on
  // Linux and Windows, in a plug-in loaded late as in a program.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

VectorUnits ChosenVectorUnits() {
  return Chosen();
}

bool ChooseVectorUnits(VectorUnits units) {
  if (units == VectorUnits::kAvx2 && !HasAvx2Units()) return false;
  Chosen() = units;
  return true;
}

const char* VectorUnitsName(VectorUnits units) {
  return units == VectorUnits::kAvx2 ? "avx2" : "baseline";
}
