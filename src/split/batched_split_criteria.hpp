// The literal split criterion of many cuts of one sorted table, computed in
// passes over the table that the cuts share.
#ifndef VORN_SPLIT_BATCHED_SPLIT_CRITERIA_HPP
#define VORN_SPLIT_BATCHED_SPLIT_CRITERIA_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/worker_threads.hpp"

namespace vorn {

// criteria[k] = crit(table, 1, L, p, 0, n) + crit(table, L + 1, n, p, 0, n)
// with L = lefts[k], bit for bit, for 1 <= lefts[0] <= lefts[1] <= ... <=
// lefts[count - 1] <= n - 1 over a table of p >= 1 rows of n values. The work
// is shared among `workers` threads by variable and by lane set; every
// cut keeps its own accumulators and the literal order of operations, so the
// bits depend neither on the other cuts nor on the threads. False, with
// nothing written, when scratch cannot be had or the call is stopped.
bool batched_split_criteria(double *const *table, std::int32_t n, std::int32_t p,
                            const std::int32_t *lefts, std::size_t count, Workers workers,
                            double *criteria);

}  // namespace vorn

#endif
