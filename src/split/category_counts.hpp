// Category counts of a node under the categorical criterion: the codes as
// category numbers, the node's counts, and the counts of a split variable's
// runs of equal values, from which every cut's children are counted.
#ifndef VORN_SPLIT_CATEGORY_COUNTS_HPP
#define VORN_SPLIT_CATEGORY_COUNTS_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "split/count_bound.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// Beyond this many count cells (p k) the tables are not worth building.
inline constexpr std::int64_t largest_count_table = std::int64_t{1} << 26;

// The node's codes and counts, shared by every worker; a view of memory the
// caller owns.
struct CodedNode {
    std::int32_t n = 0, p = 0, k = 0;
    std::int32_t *codes = nullptr;   // n rows of p: category number - 1
    std::int32_t *totals = nullptr;  // p k: the node's counts

    // Codes read as entropy reads them, by truncation; false for a code
    // outside 1..k, whose entropy is NaN.
    bool read(const NodeData &node);
    std::size_t cells() const { return static_cast<std::size_t>(p) * static_cast<std::size_t>(k); }
};

// One worker's memory for the cuts of one split variable at a time, over
// nodes of up to n observations, p variables and k categories.
struct CountScratch {
    ScratchBlock<std::int32_t> left, right;       // p k: the children's counts
    ScratchBlock<double> left_shares, right_shares;  // n + 1
    ScratchBlock<std::uint32_t> order;            // n
    ScratchBlock<double> sorted;                  // n
    ScratchBlock<std::int32_t> run_of;            // n: each observation's run of equal values
    ScratchBlock<std::int32_t> run_end;           // by run: the sorted position just past it
    ScratchBlock<std::int32_t> run_counts;        // runs x p k counts, when they fit
    // The filter of many cuts, made at its first use: m ln m, and both
    // children's tallies with room for the counts a share threshold can drop
    // in a node of n.
    CountLogTable logs;
    ScratchBlock<std::int32_t> small_counts;      // 2 least_count_of_size(n)
    ChildTally left_tally, right_tally;

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k);
    // Whether the filter's memory is there for nodes of p variables, made
    // now if it is not; a search without it scores every cut literally.
    bool filter_ready(std::int32_t p);
};

// Cells of a CountScratch's run table for nodes of up to n observations and
// p variables.
std::size_t run_count_capacity(std::int32_t n, std::int32_t p);

// The runs of equal values of a split variable whose ascending order is in
// the scratch; returns how many there are.
std::int32_t find_runs(std::int32_t n, CountScratch &s);

// Whether every run's counts fit in the scratch's run table.
bool runs_fit(const CodedNode &node, const CountScratch &s, std::int32_t runs);

// Every run's counts, in one pass over the codes in the host's order.
void count_runs(const CodedNode &node, CountScratch &s, std::int32_t runs);

}  // namespace vorn

#endif
