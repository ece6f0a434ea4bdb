// indexx on any n >= 1 doubles: the index is a permutation of 1..n, the
// values it points to ascend when none is NaN, a range of at most seven
// values keeps equal values in their input order, the same values give the
// same index whatever the index vector held before, and the values are never
// written. Values and index are heap blocks of exactly n elements, addressed
// from one element before them as the routine's positions 1..n.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "vorn.h"

namespace {

using vorn::fuzz::fail;
using vorn::fuzz::FuzzInput;
using vorn::fuzz::Guarded;

constexpr std::uint32_t most_values = 1024;

std::vector<std::uint32_t> sort_index(const std::vector<double> &values, std::uint32_t garbage) {
    const std::uint32_t n = static_cast<std::uint32_t>(values.size());
    Guarded<double> x(n);
    std::memcpy(x.data(), values.data(), n * sizeof(double));
    Guarded<std::uint32_t> index(n, garbage);
    indexx(n, x.data() - 1, index.data() - 1);
    x.require_intact("the values");
    index.require_intact("the index");
    if (std::memcmp(x.data(), values.data(), n * sizeof(double)) != 0) fail("indexx wrote the values");
    return std::vector<std::uint32_t>(index.data(), index.data() + n);
}

void require_permutation(const std::vector<std::uint32_t> &index) {
    std::vector<bool> seen(index.size() + 1, false);
    for (const std::uint32_t i : index) {
        if (i < 1 || i > index.size() || seen[i]) fail("index entry %u repeated or outside 1..n", i);
        seen[i] = true;
    }
}

void require_order(const std::vector<double> &values, const std::vector<std::uint32_t> &index) {
    for (const double x : values)
        if (std::isnan(x)) return;
    for (std::size_t r = 1; r < index.size(); ++r) {
        const double a = values[index[r - 1] - 1], b = values[index[r] - 1];
        if (!(a <= b)) fail("positions %zu and %zu out of order: %a, %a", r, r + 1, a, b);
        // Straight insertion alone sorts n <= 7, keeping ties in input order.
        if (index.size() <= 7 && a == b && index[r - 1] > index[r])
            fail("equal values at %u and %u swapped in a short range", index[r - 1], index[r]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    // n = 0 lies outside the contract.
    const std::uint32_t n = 1 + static_cast<std::uint32_t>(in.integer(0, most_values - 1));
    std::vector<double> values(n);
    for (double &x : values) x = in.value();

    const std::vector<std::uint32_t> index = sort_index(values, 0u);
    require_permutation(index);
    require_order(values, index);
    if (sort_index(values, 0xdeadbeefu) != index) fail("the same values gave another index");
    return 0;
}
