#pragma once

// Which vector units the sampling kernel's loops run on. Every loop is
// written once, in plain C++, and compiled twice: for the baseline every x86
// target has (SSE2, on 32-bit too) and, where the compiler can target single
// functions, for AVX2. The processor is asked once, at the first evaluation,
// and the wider code runs where it has the units; the library loads and runs
// on any processor of its targets either way. Both give the same bits: the
// loops only widen, never reorder or fuse, what each value is computed from.

#include <cstddef>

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

// The size of the processor's last cache in bytes, asked once; 0 where the
// processor cannot be asked (then nothing is written past the caches).
std::size_t LastCacheBytes();

// An evaluation that moves more than this many bytes (the samples it reads,
// the incoming positions it blends with, its output) writes its output past
// the caches on the AVX2 units (streaming stores): what passes through the
// last cache then pushes the output out of it before anyone reads it, and
// writing it past the caches spares reading each of its lines from memory
// only to overwrite them. Smaller evaluations leave their output in the
// cache for whoever reads it next. The last cache's size unless a test chose
// otherwise; SIZE_MAX where nothing is streamed.
std::size_t StreamingStoreBytes();

// For tests, which play small outputs past the caches too: evaluations that
// move more than `bytes` stream their output from now on.
void ChooseStreamingStoreBytes(std::size_t bytes);

// 1 where the compiler can build single functions for AVX2 (GCC and clang
// on x86), 0 elsewhere (MSVC, other processors): the baseline alone then.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define ZR_VECTOR_UNITS_AVX2 1
#else
#define ZR_VECTOR_UNITS_AVX2 0
#endif
