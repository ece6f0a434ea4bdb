// Functions built twice, for AVX2 and for the baseline instruction set, the
// clone chosen when the library loads. Their arithmetic is written with
// explicit element-wise operations, so both clones give the same bits.
#ifndef VORN_SPLIT_VECTOR_CLONES_HPP
#define VORN_SPLIT_VECTOR_CLONES_HPP

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define VORN_VECTOR_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define VORN_VECTOR_CLONES
#endif

#endif
