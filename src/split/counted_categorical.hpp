// The categorical criterion's fast search: every admissible cut scored
// exactly from category counts.
#ifndef VORN_SPLIT_COUNTED_CATEGORICAL_HPP
#define VORN_SPLIT_COUNTED_CATEGORICAL_HPP

#include <cstdint>

#include "split/fast_search.hpp"
#include "split/value_order.hpp"

namespace vorn {

struct CategoricalScratch {
    std::int32_t n = 0, p = 0, k = 0;
    std::int32_t *codes = nullptr;   // n rows of p: category number - 1
    std::int32_t *totals = nullptr;  // p k: the node's counts
    std::int32_t *left = nullptr;    // p k: the left child's counts
    std::int32_t *right = nullptr;   // p k: the right child's counts
    double *left_shares = nullptr;   // n + 1
    double *right_shares = nullptr;  // n + 1
    std::uint32_t *order = nullptr;  // n
    double *sorted = nullptr;        // n
    double *best = nullptr;          // p: each variable's best criterion
    double *thresholds = nullptr;    // p
    std::int32_t *group_of = nullptr;     // n: each observation's run of equal split values
    std::int32_t *group_end = nullptr;    // by run: the sorted position just past it
    std::int32_t *group_counts = nullptr; // runs x p k counts, when they fit
    ValueOrderScratch sort;

    CategoricalScratch() = default;
    CategoricalScratch(const CategoricalScratch &) = delete;
    CategoricalScratch &operator=(const CategoricalScratch &) = delete;
    ~CategoricalScratch();
    // False also for count tables too large to be worth building.
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k);
};

// g is the literal node criterion over the host's order, not NaN. False,
// with nothing written, for a code outside 1..k: the straightforward search
// answers instead.
bool counted_categorical_split(const double *data, double g, CategoricalScratch &scratch,
                               SplitAnswer &answer, FastSplitStats &stats);

}  // namespace vorn

#endif
