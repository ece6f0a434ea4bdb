// Functions built for AVX2 and for the baseline instruction set, the clone
// chosen when the library loads, and their twins built for AVX-512
// (x86-64-v4) on native vectors of eight lanes, chosen where the processor
// has it. Their arithmetic is written with explicit element-wise operations,
// so every build gives the same bits.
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
#define VORN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define VORN_WIDE_VECTORS 1
#define VORN_WIDE_TARGET __attribute__((target("arch=x86-64-v4")))
#elif defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
// flatten inlines the whole call tree into each clone, so the callees are
// built for the clone's instruction set too.
#define VORN_VECTOR_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#define VORN_WIDE_VECTORS 1
#define VORN_WIDE_TARGET __attribute__((target("arch=x86-64-v4"), flatten))
#else
#define VORN_VECTOR_CLONES
#endif
#endif

#ifndef VORN_WIDE_VECTORS
#define VORN_WIDE_VECTORS 0
#define VORN_WIDE_TARGET
#endif

namespace vorn {

// Whether this processor runs the AVX-512 twins.
inline bool wide_vectors_available() {
#if VORN_WIDE_VECTORS
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

}  // namespace vorn

#endif
