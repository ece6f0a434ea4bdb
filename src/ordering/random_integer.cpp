// A random integer in lo..hi from exactly one generator value in
// 0..2^31 - 1, reduced by the remainder of the span. The generator is never
// seeded here. The library draws from rand(); built into the R package it
// draws from R's own generator, so that set.seed() governs the result.
#include <cstdint>
#include <cstdlib>

#ifdef VORN_R_PACKAGE
#include <R_ext/Random.h>
#endif

#include "vorn.h"

namespace {

#ifdef VORN_R_PACKAGE
// unif_rand() lies in [0, 1), so the scaled value lies in 0..2^31 - 1.
int draw() {
    GetRNGstate();
    const double u = unif_rand();
    PutRNGstate();
    return static_cast<int>(u * 2147483648.0);
}
#else
int draw() { return std::rand(); }
#endif

}  // namespace

extern "C" int32_t hasard(int32_t lo, int32_t hi) {
    const int r = draw();
    // The span in 64 bits: within the contract (1 <= span <= 2^31 - 1) this is
    // exactly the 32-bit result, and a span too wide for 32 bits (hi - lo above
    // 2^31 - 2) still yields lo + r % span, which lies in lo..hi.
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    // An empty range (hi < lo) has no member: the answer is lo, and the one
    // value drawn keeps the generator's sequence the same as for any call.
    if (span <= 0) return lo;
    return static_cast<int32_t>(lo + r % span);
}
