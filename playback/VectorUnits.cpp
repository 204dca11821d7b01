#include "VectorUnits.h"

namespace {

VectorUnits& Chosen() {
  static VectorUnits chosen = HasAvx2Units() ? VectorUnits::kAvx2 : VectorUnits::kBaseline;
  return chosen;
}

}  // namespace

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
