// Seeded families of nodes for the split searches' differential tests: each
// family aims at one way in which a fast search could part from the
// straightforward one (ties, offsets, scales, extremes, tie order).
#ifndef VORN_TESTS_SPLIT_FAMILIES_HPP
#define VORN_TESTS_SPLIT_FAMILIES_HPP

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "seeded_rng.hpp"

namespace vorn::testing {

struct HostNode {
    std::int32_t n = 0;
    std::int32_t p = 0;
    std::vector<double> data;  // column-major, observation i of variable v at i + v n
    double &at(std::int32_t i, std::int32_t v) { return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n]; }
};

inline HostNode empty_node(std::int32_t n, std::int32_t p) {
    HostNode node;
    node.n = n;
    node.p = p;
    node.data.assign(static_cast<std::size_t>(n) * p, 0.0);
    return node;
}

// Rows put in a random host order, so that the index sort's order of equal
// values differs from the order in which they were made.
inline void shuffle_rows(HostNode &node, Rng &rng) {
    for (std::int32_t i = node.n - 1; i > 0; --i) {
        const std::int32_t k = rng.below(i + 1);
        for (std::int32_t v = 0; v < node.p; ++v) std::swap(node.at(i, v), node.at(k, v));
    }
}

enum class Continuous {
    normal, scaled_columns, small_integers, wide_integers, quantised, mirror, offset_normal,
    offset_integers, constant_columns, copied_columns, repeated_rows, extremes, clusters,
    tie_patterns, decimals, mixed_scales, outlier_runs, tied_beside_precise, huge_scale,
    tiny_scale, underflowing, lone_giant, zero_blocks, sparse_indicators,
    count
};

inline const char *name(Continuous family) {
    static const char *const names[] = {
        "normal", "scaled_columns", "small_integers", "wide_integers", "quantised", "mirror",
        "offset_normal", "offset_integers", "constant_columns", "copied_columns",
        "repeated_rows", "extremes", "clusters", "tie_patterns", "decimals", "mixed_scales",
        "outlier_runs", "tied_beside_precise", "huge_scale", "tiny_scale", "underflowing",
        "lone_giant", "zero_blocks", "sparse_indicators"};
    return names[static_cast<int>(family)];
}

// A constant column B with one outlier A among it and a split variable that
// orders the observations: each addition of the same square to a large
// accumulator rounds the same way, the literal arithmetic's worst case.
inline HostNode outlier_run(Rng &rng, std::int32_t n, std::int32_t p) {
    HostNode node = empty_node(n, p < 2 ? 2 : p);
    const double b = 0.5 + rng.uniform();
    // Two draws, sequenced: the order of a call's arguments is the compiler's.
    const std::int32_t exponent = rng.below(30);
    const double a = b + std::ldexp(1.0 + rng.uniform(), exponent);
    const std::int32_t where = rng.below(n < 4 ? n : 4);
    for (std::int32_t i = 0; i < n; ++i) {
        node.at(i, 0) = static_cast<double>(i);
        node.at(i, 1) = i == where ? a : b;
        for (std::int32_t v = 2; v < node.p; ++v) node.at(i, v) = rng.below(3) == 0 ? a : b;
    }
    return node;
}

inline double extreme_value(Rng &rng, bool finite_only) {
    static const double finite[] = {0.0, -0.0, DBL_MAX, -DBL_MAX, 0x1p400, 0x1p401,
                                    0x1p-1074, -0x1p-1074, 0x1p-1022, 1e-310, 5.0};
    static const double other[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
    if (!finite_only && rng.below(3) == 0) return other[rng.below(3)];
    return finite[rng.below(static_cast<std::int32_t>(sizeof finite / sizeof finite[0]))];
}

inline HostNode make_continuous(Continuous family, Rng &rng, std::int32_t n, std::int32_t p) {
    if (family == Continuous::outlier_runs) {
        HostNode node = outlier_run(rng, n, p);
        shuffle_rows(node, rng);
        return node;
    }
    HostNode node = empty_node(n, p);
    switch (family) {
    case Continuous::normal:
        for (double &x : node.data) x = rng.normal();
        break;
    case Continuous::scaled_columns:
        for (std::int32_t v = 0; v < p; ++v) {
            const double scale = std::pow(10.0, 6.0 * rng.uniform() - 3.0);
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = scale * rng.normal();
        }
        break;
    case Continuous::small_integers:
        for (double &x : node.data) x = rng.below(3);
        break;
    case Continuous::wide_integers:
        for (double &x : node.data) x = rng.below(1000) - 500;
        break;
    case Continuous::quantised:
        for (double &x : node.data) x = std::round(rng.normal() * 8.0) / 8.0;
        break;
    case Continuous::mirror: {
        const bool integers = rng.below(2) == 0;
        for (std::int32_t i = 0; i < n / 2; ++i)
            for (std::int32_t v = 0; v < p; ++v) {
                const double x = integers ? rng.below(7) - 3 : rng.normal();
                node.at(i, v) = x;
                node.at(n - 1 - i, v) = -x;
            }
        break;  // an odd n keeps a middle row of zeros
    }
    case Continuous::offset_normal: {
        static const double offsets[] = {1e4, 1e8, -1e8, 1e12, 1e15};
        for (std::int32_t v = 0; v < p; ++v) {
            const double offset = offsets[rng.below(5)];
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = offset + rng.normal();
        }
        break;
    }
    case Continuous::offset_integers:
        for (std::int32_t v = 0; v < p; ++v) {
            const double offset = rng.below(2) == 0 ? 0x1p52 : 1e15;
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = offset + rng.below(100);
        }
        break;
    case Continuous::constant_columns: {
        static const double constants[] = {0.1, 1.0 / 3.0, 1e8 + 0.1, -0.0, 0.0};
        for (std::int32_t v = 0; v < p; ++v) {
            const bool constant = rng.below(2) == 0;
            const double c = constants[rng.below(5)];
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = constant ? c : rng.normal();
        }
        break;
    }
    case Continuous::copied_columns:
        for (std::int32_t i = 0; i < n; ++i) node.at(i, 0) = rng.normal();
        for (std::int32_t v = 1; v < p; ++v) {
            const std::int32_t how = rng.below(4);
            for (std::int32_t i = 0; i < n; ++i) {
                const double x = node.at(i, 0);
                node.at(i, v) = how == 0 ? x : how == 1 ? 2.0 * x + 3.0 : how == 2 ? -x : rng.normal();
            }
        }
        break;
    case Continuous::repeated_rows: {
        const std::int32_t distinct = 1 + rng.below(4);
        std::vector<double> rows(static_cast<std::size_t>(distinct) * p);
        for (double &x : rows) x = rng.below(2) == 0 ? rng.normal() : rng.below(3);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t r = rng.below(distinct);
            for (std::int32_t v = 0; v < p; ++v) node.at(i, v) = rows[static_cast<std::size_t>(r) * p + v];
        }
        break;
    }
    case Continuous::extremes: {
        const bool finite_only = rng.below(2) == 0;
        for (double &x : node.data) x = rng.below(8) == 0 ? extreme_value(rng, finite_only) : rng.normal();
        break;
    }
    case Continuous::clusters: {
        const std::int32_t clusters = 2 + rng.below(2);
        std::vector<double> centres(static_cast<std::size_t>(clusters) * p);
        for (double &c : centres) c = 10.0 * rng.normal();
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t c = rng.below(clusters);
            for (std::int32_t v = 0; v < p; ++v)
                node.at(i, v) = centres[static_cast<std::size_t>(c) * p + v] + rng.normal();
        }
        break;
    }
    case Continuous::tie_patterns:
        for (std::int32_t v = 0; v < p; ++v) {
            const std::int32_t period = 1 + rng.below(5);
            const double a = rng.normal(), b = rng.normal();
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = (i % period == 0) ? a : b;
        }
        break;
    case Continuous::decimals:
        for (double &x : node.data) x = rng.below(1000) / 10.0;
        break;
    case Continuous::mixed_scales:
        for (std::int32_t v = 0; v < p; ++v) {
            const double scale = std::ldexp(1.0, -1063 + rng.below(1063 + 399));
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = scale * rng.normal();
        }
        break;
    case Continuous::tied_beside_precise:
        for (std::int32_t i = 0; i < n; ++i) {
            node.at(i, 0) = rng.below(4);
            for (std::int32_t v = 1; v < p; ++v) node.at(i, v) = 1e3 + rng.normal();
        }
        break;
    case Continuous::huge_scale:
        for (double &x : node.data) x = 1e100 * rng.normal();
        break;
    case Continuous::tiny_scale:
        // Every value near 1e-125, below the scale the filter reads unscaled.
        for (double &x : node.data) x = 1e-125 * rng.normal();
        break;
    case Continuous::underflowing: {
        // Values near 2^-510 .. 2^-560, whose squares in the literal
        // arithmetic are subnormal or vanish, or now and then subnormal
        // values themselves; some columns an exponent apart.
        const std::int32_t exponent = rng.below(8) == 0 ? 1040 + rng.below(30) : 510 + rng.below(50);
        for (std::int32_t v = 0; v < p; ++v) {
            const double scale = std::ldexp(1.0, -exponent - rng.below(3));
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = scale * rng.normal();
        }
        break;
    }
    case Continuous::lone_giant:
        // Normal values and one of 1e130 (or -1e130): the overflow guard at
        // work, far beyond the range the bound was first derived for.
        for (double &x : node.data) x = rng.normal();
        node.data[static_cast<std::size_t>(rng.below(n * p))] = rng.below(2) == 0 ? 1e130 : -1e130;
        break;
    case Continuous::zero_blocks:
        // Blocks of zeros: a 0/1 column, all-zero columns (-0 among them) and
        // zero-inflated counts, whose children are often all zero.
        for (std::int32_t v = 0; v < p; ++v) {
            const std::int32_t how = v == 0 ? 0 : rng.below(3);
            const std::int32_t ones = rng.below(n + 1);
            for (std::int32_t i = 0; i < n; ++i)
                node.at(i, v) = how == 0   ? (i < ones ? 1.0 : 0.0)
                                : how == 1 ? (rng.below(4) == 0 ? -0.0 : 0.0)
                                           : (rng.below(3) == 0 ? static_cast<double>(rng.below(5)) : 0.0);
        }
        break;
    case Continuous::sparse_indicators:
        // 0/1 indicators with about 2 % ones (10 % in small nodes).
        for (double &x : node.data) x = rng.below(n < 50 ? 10 : 50) == 0 ? 1.0 : 0.0;
        break;
    default:
        break;
    }
    shuffle_rows(node, rng);
    return node;
}

enum class Categorical { uniform, biased, fractional, identical, invalid, count };

inline const char *name(Categorical family) {
    static const char *const names[] = {"uniform", "biased", "fractional", "identical", "invalid"};
    return names[static_cast<int>(family)];
}

// Codes for k categories; `invalid` slips in codes that read outside 1..k.
inline HostNode make_categorical(Categorical family, Rng &rng, std::int32_t n, std::int32_t p,
                                 std::int32_t k) {
    HostNode node = empty_node(n, p);
    const auto code = [&] { return static_cast<double>(1 + rng.below(k)); };
    switch (family) {
    case Categorical::uniform:
        for (double &x : node.data) x = code();
        break;
    case Categorical::biased:
        for (double &x : node.data) x = rng.below(5) == 0 ? code() : 1.0;
        break;
    case Categorical::fractional:
        for (double &x : node.data) x = code() + 0.25 * rng.below(4);
        break;
    case Categorical::identical:
        for (std::int32_t i = 0; i < n; ++i) {
            const double c = code();
            for (std::int32_t v = 0; v < p; ++v) node.at(i, v) = rng.below(4) == 0 ? code() : c;
        }
        break;
    case Categorical::invalid: {
        static const double bad[] = {0.0, 0.5, -1.0, std::numeric_limits<double>::quiet_NaN()};
        for (double &x : node.data) x = code();
        const std::int32_t cell = rng.below(n * p);
        node.data[static_cast<std::size_t>(cell)] =
            rng.below(2) == 0 ? bad[rng.below(4)] : static_cast<double>(k) + 1.0;
        break;
    }
    default:
        break;
    }
    shuffle_rows(node, rng);
    return node;
}

// Node sizes weighted toward the smallest ones, where edge cases live.
inline std::int32_t node_size(Rng &rng, std::int32_t largest) {
    return rng.below(8) < 3 ? 1 + rng.below(10) : 11 + rng.below(largest - 10);
}

// Case count: the given default, or VORN_SPLIT_CASES when it is set (the soak).
inline long case_count(long fallback) {
    if (const char *text = std::getenv("VORN_SPLIT_CASES")) return std::strtol(text, nullptr, 10);
    return fallback;
}

// Seed: the given default, or VORN_SPLIT_SEED when it is set (soak shards).
inline std::uint64_t case_seed(std::uint64_t fallback) {
    if (const char *text = std::getenv("VORN_SPLIT_SEED")) return std::strtoull(text, nullptr, 10);
    return fallback;
}

}  // namespace vorn::testing

#endif
