// The simulated mixed table of the mixed-table benchmarks: five latent
// classes; each numeric variable is its class's mean plus N(0, 1), each
// factor (unordered, split by subsets) draws its level from its class's own
// distribution. Columns alternate numeric and factor; the weights are the
// default ones (1 / each variable's term at the root).
#ifndef VORN_BENCH_LATENT_CLASS_TABLE_HPP
#define VORN_BENCH_LATENT_CLASS_TABLE_HPP

#include <algorithm>
#include <cstdint>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "seeded_rng.hpp"

namespace vorn::bench {

using vorn::VariableKind;

// The table owns its columns and their description; observation i of variable v sits at data[i + v
// n]. The result of vars() points into the vectors, so it must not outlive the table or a resize
// of kinds, categories or weights.
struct Table {
    std::int32_t n = 0, p = 0;
    std::vector<double> data;
    std::vector<VariableKind> kinds;
    std::vector<std::int32_t> categories;
    std::vector<double> weights;
    vorn::MixedVariables vars() const { return {p, kinds.data(), categories.data(), weights.data()}; }
};

inline Table latent_class_table(std::int32_t n, std::int32_t numeric, std::int32_t factors, std::int32_t levels) {
    constexpr std::int32_t classes = 5;
    vorn::testing::Rng rng{20270103};
    Table t;
    t.n = n;
    t.p = numeric + factors;
    for (std::int32_t v = 0; v < t.p; ++v) {
        // Odd positions are factors while those last, and once the numeric variables are used up
        // the rest are factors: numeric 1, factors 3 gives numeric, factor, factor, factor.
        const bool factor = (v % 2 == 1 && v / 2 < factors) || v / 2 >= numeric;
        t.kinds.push_back(factor ? VariableKind::unordered : VariableKind::continuous);
        t.categories.push_back(factor ? levels : 0);
    }
    std::vector<double> means(static_cast<std::size_t>(classes) * t.p), cumulative(means.size() * levels);
    for (double &m : means) m = 2.0 * rng.normal();
    for (std::size_t cv = 0; cv < means.size(); ++cv) {
        double total = 0.0;
        for (std::int32_t c = 0; c < levels; ++c) {
            const double u = rng.uniform();
            // Cubing makes the shares uneven. Draws 0.5 and 0.8 give running sums 0.125 and 0.637,
            // which the division by the total turns into 0.196 and 1.
            total += u * u * u;
            cumulative[cv * levels + c] = total;
        }
        for (std::int32_t c = 0; c < levels; ++c) cumulative[cv * levels + c] /= total;
    }
    t.data.resize(static_cast<std::size_t>(n) * t.p);
    for (std::int32_t i = 0; i < n; ++i) {
        // One class per row, shared by all its columns, is what relates the variables to each
        // other.
        const auto z = static_cast<std::size_t>(rng.next() % classes);
        for (std::int32_t v = 0; v < t.p; ++v) {
            double &x = t.data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n];
            if (t.kinds[v] == VariableKind::continuous) {
                x = means[z * t.p + v] + rng.normal();
                continue;
            }
            const double *table = cumulative.data() + (z * t.p + v) * levels;
            // The last entry stays out of the search, which caps the level at levels: with shares
            // 0.2, 0.7, 1 a draw of 0.5 gives level 2, and 0.9 gives 3.
            x = static_cast<double>(std::upper_bound(table, table + levels - 1, rng.uniform()) - table + 1);
        }
    }
    std::vector<double> cells(static_cast<std::size_t>(levels));
    t.weights.assign(static_cast<std::size_t>(t.p), 1.0);
    // The weights must have their full size before this call takes their address.
    const vorn::MixedVariables vars = t.vars();
    std::vector<double> weights(static_cast<std::size_t>(t.p));
    vorn::default_variable_weights(t.data.data(), n, vars, weights.data(), cells.data());
    t.weights = weights;
    return t;
}

}  // namespace vorn::bench

#endif
