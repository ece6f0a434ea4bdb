// Seeded data of large continuous nodes for the benchmarks and checks,
// column-major (observation i of variable v at i + v n).
#ifndef VORN_BENCH_LARGE_NODE_DATA_HPP
#define VORN_BENCH_LARGE_NODE_DATA_HPP

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "seeded_rng.hpp"

namespace vorn::bench {

using BenchRng = vorn::testing::Rng;

// normal: N(0, 1). offset: 1e8 + N(0, 1). tied: every other variable (the
// first among them) N(0, 1) in steps of 1/8, the rest full precision.
// outlier_runs: the first variable orders the observations, the second is a
// constant with one outlier near the start, the others take the outlier's
// value a third of the time: long runs of one value in every child, the
// literal arithmetic's worst case.
enum class LargeFamily { normal, offset, tied, outlier_runs };

inline const char *family_name(LargeFamily family) {
    static const char *const names[] = {"normal", "offset", "tied", "outlier_runs"};
    return names[static_cast<int>(family)];
}

inline bool family_from_name(const char *text, LargeFamily &family) {
    for (int f = 0; f < 4; ++f)
        if (std::strcmp(text, family_name(static_cast<LargeFamily>(f))) == 0) {
            family = static_cast<LargeFamily>(f);
            return true;
        }
    return false;
}

inline std::vector<double> large_node(LargeFamily family, std::int32_t n, std::int32_t p,
                                      std::uint64_t seed = 12345) {
    const auto rows = static_cast<std::size_t>(n);
    std::vector<double> data(rows * static_cast<std::size_t>(p));
    BenchRng rng{seed};
    if (family == LargeFamily::outlier_runs) {
        const double b = 0.5 + rng.uniform();
        const double a = b + std::ldexp(1.0 + rng.uniform(), static_cast<int>(rng.next() % 30));
        const std::size_t where = rng.next() % 4;
        for (std::size_t i = 0; i < rows; ++i) {
            data[i] = static_cast<double>(i);
            if (p > 1) data[i + rows] = i == where ? a : b;
            for (std::int32_t v = 2; v < p; ++v) data[i + v * rows] = rng.next() % 3 == 0 ? a : b;
        }
        return data;
    }
    for (std::int32_t v = 0; v < p; ++v)
        for (std::size_t i = 0; i < rows; ++i) {
            double x = rng.normal();
            if (family == LargeFamily::offset) x += 1e8;
            if (family == LargeFamily::tied && v % 2 == 0) x = std::floor(x * 8.0) / 8.0;
            data[i + v * rows] = x;
        }
    return data;
}

}  // namespace vorn::bench

#endif
