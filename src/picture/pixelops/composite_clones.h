#pragma once
// Build support for the row loops of the compositing code: a loop function marked
// TESSARO_VECTOR_CLONES is built twice, for AVX2 and for the base instruction set, and the
// loader picks one for the machine (the same plain loops, vectorised eight pixels wide).
// Everything such a function calls is marked TESSARO_INLINE (TESSARO_INLINE_LAMBDA on a
// lambda) so that it is inlined and built for the function's instruction set.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define TESSARO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define TESSARO_INLINE __attribute__((always_inline)) inline
#define TESSARO_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TESSARO_VECTOR_CLONES
#define TESSARO_INLINE inline
#define TESSARO_INLINE_LAMBDA
#endif
