// A node of a mixed table laid out for the fast search: its continuous
// variables shifted, weighted and in rows for the filter's passes, its
// categorical codes as count cells, and the tables and constants of the
// bound (mixed_bound.hpp).
#ifndef VORN_SPLIT_MIXED_NODE_HPP
#define VORN_SPLIT_MIXED_NODE_HPP

#include <cstddef>
#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_block.hpp"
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

// t(m) = fl(m fl(log m)) in fixed point, T(m) = round(t(m) 2^F), and
// fl(log m), for counts 0..n; F chosen so that a variable's sum of T over
// its cells stays below 2^62 in any child of up to n rows. They depend on
// the counts alone, so one filling serves every node of up to n rows.
struct CountTables {
    std::int32_t n = 0;
    double grid = 0.0;                 // 2^-F
    ScratchBlock<std::int64_t> fixed;  // T(m)
    ScratchBlock<double> logs;         // fl(log m); logs[0] = 0

    bool allocate(std::int32_t rows);
    void fill(std::int32_t rows);
};

// A view of the prepared node in memory the caller owns.
struct MixedNode {
    std::int32_t n = 0;
    const MixedVariables *vars = nullptr;
    const MixedPlan *plan = nullptr;
    const CountTables *tables = nullptr;
    ShiftedNode shifted;             // the continuous lanes (p = lanes)
    double *scales = nullptr;        // lanes: fl(sqrt(w_v))
    std::int32_t *cells = nullptr;   // n rows of `slots` count cells: first_cell(slot) + code - 1
    std::int32_t *totals = nullptr;  // cells: the node's counts
    MixedBoundConstants constants;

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
bool fill_mixed_node(const NodeData &data, MixedNode &node, std::int32_t workers);

// The counts of one child, kept as the bound's approximation needs them:
// per cell its count, per categorical variable the kept cells' total count P
// and their sum G of T, for the kept cells of the child's size (below 10^5
// rows every cell with a count is kept, and P is the child's size).
class CategoricalTally {
public:
    bool allocate(std::int32_t cells, std::int32_t slots);
    void clear(const MixedNode &node);
    // One more row, its count cells given.
    void add_row(const std::int32_t *row, const MixedNode &node);
    // The counts set from outside (cells) with the child's size: P and G
    // formed afresh.
    std::int32_t *counts() { return counts_.get(); }
    void recount(std::int64_t size, const MixedNode &node);
    std::int64_t size() const { return size_; }
    // The estimate of K* of mixed_bound.hpp.
    double estimate(const MixedNode &node) const;

private:
    std::int64_t size_ = 0, least_ = 1;
    ScratchBlock<std::int32_t> counts_;
    ScratchBlock<std::int64_t> kept_, fixed_;
};

}  // namespace vorn

#endif
