/*
 * Builds the two tables in separate steps: the constructor allocates, and fill_node_tables then
 * writes through the row pointers without a null check, so complete() has to hold first.
 */
#include "foundation/host_frame.hpp"

#include <cstddef>

#include "foundation/row_matrices.hpp"
#include "vorn.h"

namespace vorn {

bool NodeTables::complete() const {
    return matrix_is_complete(rows, n, p) && matrix_is_complete(columns, p, n);
}

// Members initialise in declaration order, so n and p are set before alloc2dd reads them.
NodeTables::NodeTables(std::int32_t observations, std::int32_t variables)
    : n(observations), p(variables), rows(alloc2dd(n, p)), columns(alloc2dd(p, n)) {}

NodeTables::~NodeTables() {
    free2dd(columns, p);
    free2dd(rows, n);
}

void fill_node_tables(NodeTables &tables, const double *data) {
    const std::int32_t n = tables.n, p = tables.p;
    if (n <= 0 || p <= 0) return;
    // Offsets are formed in 64 bits: n·p may exceed what 32 bits hold.
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < p; ++j)
            tables.rows[i][j] = data[static_cast<std::ptrdiff_t>(i) +
                                     static_cast<std::ptrdiff_t>(j) * n];
    // Reads the row table filled above, so this pass must come second.
    for (std::int32_t j = 0; j < p; ++j)
        for (std::int32_t i = 0; i < n; ++i) tables.columns[j][i] = tables.rows[i][j];
}

}  // namespace vorn
