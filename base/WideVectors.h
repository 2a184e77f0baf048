// Loops that the compiler vectorises run on wider vectors where the
// processor has them: a function marked WIDE_VECTORS is built twice, for
// AVX2 and for the baseline, and the loader picks one at start-up. AVX2
// alone, without FMA: no multiply and add is fused, so both builds round
// every operation alike and give the same results bit for bit.
//
// No Qt dependency.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif
