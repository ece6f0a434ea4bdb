// The continuous criterion's fast search: filter every cut by its
// approximate criterion and rigorous bound, then evaluate with the literal
// arithmetic only the cuts that can still be the answer.
#ifndef VORN_SPLIT_FILTERED_CONTINUOUS_HPP
#define VORN_SPLIT_FILTERED_CONTINUOUS_HPP

#include <cstdint>

#include "split/fast_search.hpp"
#include "split/shifted_passes.hpp"
#include "split/value_order.hpp"

namespace vorn {

// Everything the search needs whatever the data, allocated before the data
// matrix is first read.
struct ContinuousScratch {
    ShiftedNode node;
    ValueOrderScratch sort;
    PassScratch passes;
    double **table = nullptr;        // p rows: all variables in the index sort's order,
                                     // laid in the shifted table once the filter is done

    ContinuousScratch() = default;
    ContinuousScratch(const ContinuousScratch &) = delete;
    ContinuousScratch &operator=(const ContinuousScratch &) = delete;
    ~ContinuousScratch();
    bool allocate(std::int32_t n, std::int32_t p);
};

// g is the literal node criterion over the host's order, not NaN. False,
// with nothing written, when the data lies outside the bound's range or the
// candidate lists cannot grow: the straightforward search answers instead.
bool filtered_continuous_split(const double *data, double g, ContinuousScratch &scratch,
                               SplitAnswer &answer, FastSplitStats &stats);

}  // namespace vorn

#endif
