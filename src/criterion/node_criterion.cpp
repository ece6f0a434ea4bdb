// Node criterion of row positions first..last of a column table, and its host
// entry critR.
#include "criterion/node_criterion.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "criterion/range_entropy.hpp"
#include "foundation/host_frame.hpp"
#include "foundation/one_based.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/wrapping_count.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// The continuous path reads positions first..last compared as unsigned, the
// categorical one as signed. A range that would read position 0 or below lies
// outside every node and is refused.
bool reaches_outside_node(std::int32_t first, std::int32_t last, std::int32_t kind) {
    if (kind == 0) {
        const bool reads = static_cast<std::uint32_t>(first) <= static_cast<std::uint32_t>(last);
        return reads && (first < 1 || last < 1);
    }
    return first <= last && first < 1;
}

// One variable's share of the sum: its unbiased variance (kind 0) or its
// entropy, entropy_of(codes) giving that of its codes seen one-based.
template <typename Entropy>
double term(const double *row, std::int32_t first, std::int32_t last, std::int32_t kind,
            Entropy entropy_of) {
    if (kind != 0) return entropy_of(one_based(row));
    double mean, variance;
    avevar(one_based(row), static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), &mean,
           &variance);
    return variance;
}

// The sum weighted by the count (categorical) or the degrees of freedom, the
// product formed before the division.
double weighted(double sum, std::int32_t first, std::int32_t last, std::int32_t kind, std::int32_t divisor) {
    const double weight = static_cast<double>(wrapping_count(first, last, kind != 0 ? 1u : 0u));
    return (weight * sum) / static_cast<double>(divisor);
}

// crit and critR differ only in where the entropy's table lives.
template <typename Entropy>
double criterion(double *const *table, std::int32_t first, std::int32_t last, std::int32_t p,
                 std::int32_t kind, std::int32_t divisor, Entropy entropy_of) {
    if (reaches_outside_node(first, last, kind)) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) sum += term(table[v], first, last, kind, entropy_of);
    return weighted(sum, first, last, kind, divisor);
}

// The node criterion of the whole unpacked matrix, its category table (the
// k + 2 doubles of dvector(0, k), counted the same wrapping way) allocated
// once for all variables. False, with nothing computed, when the table cannot
// be had. Only kind >= 1 over at least one variable needs a table.
bool whole_node_criterion(const NodeTables &tables, std::int32_t kind, std::int32_t divisor,
                          double &value) {
    const bool categorical = kind >= 1 && tables.p >= 1;
    const std::int32_t cells = categorical ? wrapping_count(0, kind, 2u) : 0;
    if (cells < 0) return false;
    ScratchBlock<double> category_table(categorical, static_cast<std::size_t>(cells));
    if (category_table.missing()) return false;
    value = node_criterion(tables.columns, 1, tables.n, tables.p, kind, divisor,
                           category_table.get());
    return true;
}

}  // namespace

double criterion_term(const double *row, std::int32_t first, std::int32_t last, std::int32_t kind,
                      double *cells) {
    return term(row, first, last, kind, [&](const double *codes) {
        return range_entropy(codes, first, last, kind, cells);
    });
}

double criterion_from_terms(const double *terms, std::int32_t first, std::int32_t last,
                            std::int32_t p, std::int32_t kind, std::int32_t divisor) {
    if (reaches_outside_node(first, last, kind)) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) sum += terms[v];
    return weighted(sum, first, last, kind, divisor);
}

double node_criterion(double *const *table, std::int32_t first, std::int32_t last, std::int32_t p,
                      std::int32_t kind, std::int32_t divisor, double *cells) {
    return criterion(table, first, last, p, kind, divisor, [&](const double *codes) {
        return range_entropy(codes, first, last, kind, cells);
    });
}

}  // namespace vorn

extern "C" double crit(double *const *table, int32_t first, int32_t last, int32_t p,
                       int32_t kind, int32_t divisor) {
    return vorn::criterion(table, first, last, p, kind, divisor, [&](const double *codes) {
        double h;
        entropy(codes, first, last, kind, &h);
        return h;
    });
}

// Every allocation is checked: a call whose tables cannot be had is refused,
// everything allocated is released and the result is left as the host set it.
extern "C" void critR(const double *data, const int32_t *n, const int32_t *p,
                      const int32_t *kind, const int32_t *divisor, double *result) {
    const std::int32_t observations = *n, variables = *p, criterion_kind = *kind,
                       node_divisor = *divisor;
    vorn::NodeTables tables(observations, variables);
    double value = 0.0;
    bool computed = false;
    if (tables.complete()) {
        vorn::fill_node_tables(tables, data);
        computed = vorn::whole_node_criterion(tables, criterion_kind, node_divisor, value);
    }
    if (computed) *result = value;
}
