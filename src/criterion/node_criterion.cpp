// Node criterion of row positions first..last of a column table, and its host
// entry critR.
#include <cstdint>
#include <limits>

#include "foundation/host_frame.hpp"
#include "foundation/one_based.hpp"
#include "foundation/wrapping_count.hpp"
#include "vorn.h"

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

}  // namespace

extern "C" double crit(double *const *table, int32_t first, int32_t last, int32_t p,
                       int32_t kind, int32_t divisor) {
    if (reaches_outside_node(first, last, kind)) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    if (kind != 0) {
        for (std::int32_t v = 0; v < p; ++v) {
            double h;
            entropy(vorn::one_based(table[v]), first, last, kind, &h);
            sum += h;
        }
        const double count = static_cast<double>(vorn::wrapping_count(first, last, 1u));
        // The product is formed before the division.
        return (count * sum) / static_cast<double>(divisor);
    }
    for (std::int32_t v = 0; v < p; ++v) {
        double mean, variance;
        avevar(vorn::one_based(table[v]), static_cast<std::uint32_t>(first),
               static_cast<std::uint32_t>(last), &mean, &variance);
        sum += variance;
    }
    const double dof = static_cast<double>(vorn::wrapping_count(first, last, 0u));
    return (dof * sum) / static_cast<double>(divisor);
}

// A call whose tables cannot be allocated is refused: the result is left as
// the host set it.
extern "C" void critR(const double *data, const int32_t *n, const int32_t *p,
                      const int32_t *kind, const int32_t *divisor, double *result) {
    const std::int32_t observations = *n, variables = *p, criterion_kind = *kind,
                       node_divisor = *divisor;
    vorn::NodeTables tables = vorn::allocate_node_tables(observations, variables);
    if (!tables.complete()) {
        vorn::release_node_tables(tables);
        return;
    }
    vorn::fill_node_tables(tables, data);
    const double value =
        crit(tables.columns, 1, observations, variables, criterion_kind, node_divisor);
    vorn::release_node_tables(tables);
    *result = value;
}
