// Functions built three times, for AVX-512 (x86-64-v4), for AVX2 and for the
// baseline instruction set, the clone chosen when the library loads. Their arithmetic is written with
// explicit element-wise operations, so both clones give the same bits.
//
// Defining VORN_VECTOR_CLONES empty beforehand (the CMake option
// VORN_VECTOR_CLONES=OFF) builds the baseline code only, the code that the
// default clone runs on processors without AVX2.
#ifndef VORN_SPLIT_VECTOR_CLONES_HPP
#define VORN_SPLIT_VECTOR_CLONES_HPP

#ifndef VORN_VECTOR_CLONES
#if defined(__x86_64__) && defined(__linux__) && defined(__clang__)
// clang rejects flatten beside target_clones; its inliner takes the callees
// into each clone by itself.
#define VORN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#elif defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
// flatten inlines the whole call tree into each clone, so the callees are
// built for the clone's instruction set too.
#define VORN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), flatten))
#else
#define VORN_VECTOR_CLONES
#endif
#endif

#endif
