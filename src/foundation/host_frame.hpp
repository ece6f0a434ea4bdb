// The unpacking shared by critR, split and surr: the host's column-major data
// matrix copied into a row table (one row per observation) and transposed into
// a column table (one row per variable).
#ifndef VORN_FOUNDATION_HOST_FRAME_HPP
#define VORN_FOUNDATION_HOST_FRAME_HPP

#include <cstdint>

namespace vorn {

// The row table, then the column table, allocated on construction and
// released (column table first) on destruction; nothing is copied yet.
struct NodeTables {
    std::int32_t n = 0;
    std::int32_t p = 0;
    double **rows = nullptr;     // alloc2dd(n, p)
    double **columns = nullptr;  // alloc2dd(p, n)

    NodeTables(std::int32_t observations, std::int32_t variables);
    NodeTables(const NodeTables &) = delete;
    NodeTables &operator=(const NodeTables &) = delete;
    ~NodeTables();

    // Both tables hold every row that n and p call for.
    bool complete() const;
};

// Copies the data matrix into the row table, then transposes it into the
// column table. Values move bit for bit; nothing is done when n or p <= 0.
void fill_node_tables(NodeTables &tables, const double *data);

}  // namespace vorn

#endif
