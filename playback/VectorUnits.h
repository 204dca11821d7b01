#pragma once

// Which vector units the sampling kernel's loops run on. Every loop is
// written once, in plain C++, and compiled twice: for the baseline every x86
// target has (SSE2, on 32-bit too) and, where the compiler can target single
// functions, for AVX2. The processor is asked once, at the first evaluation,
// and the wider code runs where it has the units; the library loads and runs
// on any processor of its targets either way. Both give the same bits: the
// loops only widen, never reorder or fuse, what each value is computed from.

enum class VectorUnits { kBaseline, kAvx2 };

// Whether this build holds the wider code and the processor runs it.
bool HasAvx2Units();

// The units the kernel runs on: the widest the processor has, unless a test
// or benchmark chose otherwise.
VectorUnits ChosenVectorUnits();

// For tests and benchmarks, which compare and time both: runs the kernel on
// `units` from now on. False, with nothing changed, when the processor or the
// build lacks them.
bool ChooseVectorUnits(VectorUnits units);

// The units' name, for figures and test output: "baseline" or "avx2".
const char* VectorUnitsName(VectorUnits units);

// 1 where the compiler can build single functions for AVX2 (GCC and clang
// on x86), 0 elsewhere (MSVC, other processors): the baseline alone then.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define ZR_VECTOR_UNITS_AVX2 1
#else
#define ZR_VECTOR_UNITS_AVX2 0
#endif
