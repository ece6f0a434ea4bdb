// A node of a mixed table laid out for the fast search: its continuous
// variables shifted, weighted and in rows for the filter's passes, its
// categorical codes as count cells, and the tables and constants of the
// bound (mixed_bound.hpp).
#ifndef VORN_SPLIT_MIXED_NODE_HPP
#define VORN_SPLIT_MIXED_NODE_HPP

#include <cstddef>
#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/worker_threads.hpp"
#include "foundation/scratch_block.hpp"
#include "split/count_bound.hpp"
#include "split/mixed_bound.hpp"
#include "split/shifted_node.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The variables of a table by kind: continuous variables by lane,
// categorical ones by slot, each slot's categories a run of count cells.
class MixedPlan {
public:
    bool allocate(const MixedVariables &vars);
    std::int32_t p() const { return p_; }
    std::int32_t lanes() const { return lanes_; }  // continuous variables
    std::int32_t slots() const { return slots_; }  // categorical variables
    std::int32_t cells() const { return cells_; }  // sum of their categories
    // With missing codes each slot has one cell more, past every category
    // cell, that counts the rows missing it: slot s's at sink(s).
    std::int32_t sink(std::int32_t slot) const { return cells_ + slot; }
    std::int32_t counted_cells() const { return cells_ + slots_; }
    std::int32_t lane_column(std::int32_t lane) const { return lane_column_[lane]; }
    std::int32_t slot_column(std::int32_t slot) const { return slot_column_[slot]; }
    std::int32_t slot_of(std::int32_t column) const { return slot_of_[column]; }  // -1 for a continuous one
    std::int32_t first_cell(std::int32_t slot) const { return first_cell_[slot]; }  // slots + 1 entries
    const double *slot_weights() const { return slot_weight_.get(); }

private:
    std::int32_t p_ = 0, lanes_ = 0, slots_ = 0, cells_ = 0;
    ScratchBlock<std::int32_t> lane_column_, slot_column_, slot_of_, first_cell_;
    ScratchBlock<double> slot_weight_;
};

// Bytes of one row's observed lanes: one bit for each of its row_width lanes.
inline std::int32_t observed_bytes(std::int32_t lanes) { return (row_width(lanes) + 7) / 8; }

// A view of the prepared node in memory the caller owns.
//
// With missing values (a NaN is a missing value when the search is asked to
// treat it so, missing_values.hpp) a missing continuous value is shifted to
// y = 0, so that it adds nothing to a child's sums, and its lane's bit in
// `observed` is 0 (1 for an observed value), so that each lane's count of
// observed rows runs beside its sum; a missing code counts in its slot's
// sink cell.
struct MixedNode {
    std::int32_t n = 0;
    const MixedVariables *vars = nullptr;
    const MixedPlan *plan = nullptr;
    const CountLogTable *tables = nullptr;  // T(m) = round(t(m) 2^F) and fl(log m), one variable per sum
    ShiftedNode shifted;             // the continuous lanes (p = lanes)
    double *scales = nullptr;        // lanes: fl(sqrt(w_v))
    std::int32_t *cells = nullptr;   // n rows of `slots` count cells: first_cell(slot) + code - 1, or sink(slot)
    std::int32_t *totals = nullptr;  // counted_cells: the node's counts
    MixedBoundConstants constants;
    // Set before filling: whether the node holds a missing value. Filling
    // then tells which kinds do: `observed` (for each row i,
    // observed_bytes(lanes) bytes from i observed_bytes(lanes), bit t % 8 of
    // byte t / 8 telling whether lane t is observed, 0 for the lane of r and
    // past it) is null unless a continuous value is missing.
    bool missing = false;
    bool missing_codes = false;
    std::uint8_t *observed_lanes = nullptr;  // the memory for it
    const std::uint8_t *observed = nullptr;
    // Every lane's compensated sum over the node's rows, as the sequence of
    // the parts (hi, then lo) of lane_blocks blocks' sums (mixed_bound.hpp):
    // hi, lo and the lanes' counts of observed values, row_width(lanes) each;
    // its blocks' states in lane_blocks (3 row_width(lanes) each).
    double *lane_state = nullptr;
    double *lane_blocks = nullptr;

    const std::uint8_t *observed_row(std::uint32_t i) const {
        return observed + static_cast<std::size_t>(i) * static_cast<std::size_t>(observed_bytes(shifted.p));
    }
    const std::int32_t *row_cells(std::uint32_t i) const {
        return cells + static_cast<std::size_t>(i) * static_cast<std::size_t>(plan->slots());
    }
};

// Fills the node from its column-major values on up to `workers` threads;
// the result is the same for any number. False, with the node unusable, when
// the data lie outside the bound's range: some continuous |x| > 2^400, a
// weighted continuous sqrt(w) max |x| above 2^400 or, with a positive
// weight, every such one below 2^-400; a weight above 2^400, negative or not
// finite; or a code outside its categories (the node criterion is then NaN).
// With node.missing the bounds and centres are those of the observed values.
// The work is shared among the workers it keeps busy; false also when the
// call was stopped.
bool fill_mixed_node(const NodeData &data, MixedNode &node, Workers workers);

// The blocks of rows the lane totals are summed in: at most 64, and at most
// half the rows, so that a cut's totals are a sequence of at most 2 n terms.
inline constexpr std::int32_t largest_lane_blocks = 64;
inline std::int32_t lane_blocks(std::int32_t n) { return n < 4 ? 1 : (n / 2 < largest_lane_blocks ? n / 2 : largest_lane_blocks); }

// The counts of one child, kept as the bound's approximation needs them:
// per cell its count, per categorical variable the kept cells' total count P
// and their sum G of T, for the kept cells of the child's size (below 10^5
// rows every cell with a count is kept, and P is the child's size).
//
// With missing codes a variable's size is the child's rows observed on it
// (the child's size less its sink cell's count), and each variable keeps the
// cells of its own size. Below 10^5 rows every count is kept: G then runs
// over all its cells and its sink's, and the sink's T is taken out when the
// estimate is formed. From 10^5 rows on P and G are kept for every variable
// over its kept cells, and its least kept count m is looked for again only
// once its size N reaches m 10^5 - 1. Below, m keeps taking part: its share is at least
// (m / N)(1 - gamma_m) >= 10^-5 (1 + 1 / (m 10^5))(1 - gamma_m), above the
// double 10^-5 (within u of 10^-5) for every m below 3 10^5, and counts of
// a child of fewer than 2^31 rows that are least counts stay below 21475;
// a count that takes part at one size does at every smaller one.
class CategoricalTally {
public:
    bool allocate(std::int32_t cells, std::int32_t slots);
    void clear(const MixedNode &node);
    // One more row, its count cells given.
    void add_row(const std::int32_t *row, const MixedNode &node);
    // One row fewer, its count cells given (a row the counts hold): the
    // state is then the one a tally of the remaining rows would have, P, G
    // and every least kept count alike, as a child's least kept count can
    // only fall as it shrinks.
    void remove_row(const std::int32_t *row, const MixedNode &node);
    // One row leaves `right` and joins `left`, the state of each as its own
    // add_row and remove_row leave it: in one pass over the row's cells
    // unless a code is missing or either child's least kept count changes.
    static void move_row(const std::int32_t *row, CategoricalTally &left, CategoricalTally &right,
                         const MixedNode &node);
    // One more row in the counts and size alone: P, G and the least counts
    // are then stale until the tally is recounted at its size.
    void count_row(const std::int32_t *row, std::int32_t slots) {
        ++size_;
        for (std::int32_t s = 0; s < slots; ++s) ++counts_[row[s]];
    }
    // The counts of `whole` (counted cells, of `whole_size` rows) less
    // those of `part`, recounted: the rows of whole that part does not hold.
    void recount_rest(const std::int32_t *whole, std::int64_t whole_size, const CategoricalTally &part,
                      const MixedNode &node);
    // The counts set from outside (counted cells) with the child's size: P
    // and G formed afresh.
    std::int32_t *counts() { return counts_.get(); }
    void recount(std::int64_t size, const MixedNode &node);
    std::int64_t size() const { return size_; }
    // The estimate of K* of mixed_bound.hpp.
    double estimate(const MixedNode &node) const;

private:
    void add_row_with_missing(const std::int32_t *row, const MixedNode &node);
    void remove_row_with_missing(const std::int32_t *row, const MixedNode &node);
    void recount_slot(std::int32_t s, const MixedNode &node);
    std::int64_t slot_size(std::int32_t s, const MixedNode &node) const {
        return size_ - counts_[node.plan->sink(s)];
    }

    std::int64_t size_ = 0, least_ = 1;
    ScratchBlock<std::int32_t> counts_;
    ScratchBlock<std::int64_t> kept_, fixed_;
    ScratchBlock<std::int64_t> slot_least_;  // with missing codes: each variable's least kept count
};

}  // namespace vorn

#endif
