// Heap sort of values[1..n] in place, over a largest-on-top heap where the
// children of position p are 2p and 2p + 1. Both tests are strict: of two
// equal children the left one is taken, and a child rises only when it is
// greater than the value being sifted. Any test with a NaN is false, which
// fixes where NaN and signed zeros end up.
//
// n is at most 2^31 - 1, so doubling a position never wraps 32 bits.
#include <cstdint>

#include "vorn.h"

namespace {

// Sifts v down from position p within the heap on positions 1..e.
void sift_down(double *a, std::uint32_t p, std::uint32_t e, double v) {
    std::uint32_t q = 2 * p;
    while (q <= e) {
        if (q < e && a[q + 1] > a[q]) ++q;
        if (!(a[q] > v)) break;
        a[p] = a[q];
        p = q;
        q = 2 * q;
    }
    a[p] = v;
}

}  // namespace

extern "C" void hpsort(uint32_t n, double *values) {
    if (n < 2) return;
    uint32_t b = (n >> 1) + 1;
    uint32_t e = n;
    for (;;) {
        double v;
        if (b > 1) {
            // Building the heap: sift positions n/2, ..., 1.
            --b;
            v = values[b];
        } else {
            // Moving the largest to the back: positions n, ..., 2.
            v = values[e];
            values[e] = values[1];
            --e;
            if (e == 1) {
                values[1] = v;
                return;
            }
        }
        sift_down(values, b, e, v);
    }
}
