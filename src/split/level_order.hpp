// The ordering of a split variable's present levels whose prefixes the
// non-exhaustive subset search tries.
//
// For a criterion over one variable v with two categories, the best binary
// partition of j's levels under a concave impurity such as the entropy is a
// prefix of the levels ordered by the share, within each level, of one of v's
// categories (the classic result for two-class trees). Here every variable's
// entropy counts, so the ordering follows the variable that j's levels say
// most about: the v != j with the largest sum over levels and categories of
// m ln m - N_level ln N_level, less v's own sum over the node (n times the
// mutual information of j and v; first v on ties), and within it the node's
// most frequent category c (lowest code on ties). Levels are ordered by their
// share of c, highest first, compared exactly as whole-number cross products;
// equal shares keep code order. With p = 1 the ordering uses j itself. The
// other variables do not shape the ordering, so the prefixes may miss the
// best subset: this search is not exhaustive.
#ifndef VORN_SPLIT_LEVEL_ORDER_HPP
#define VORN_SPLIT_LEVEL_ORDER_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "split/category_counts.hpp"
#include "split/mixed_answer.hpp"
#include "split/subset_search.hpp"

namespace vorn {

// A level's counts of a variable are sorted from its codes below this many
// rows, and tallied in k cells from this many on.
inline std::int32_t sorted_level_rows(std::int32_t k) { return k / 16 + 1; }

// Groups the node's rows by j's level: level l's rows, in the data's order,
// at scratch.rows[starts[l] .. starts[l + 1]). Needs the `present` levels of
// j in scratch.levels and scratch.level_of.
void group_rows(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &scratch);

// With the `present` levels of j in scratch.levels and scratch.level_of,
// and when `counted` their counts in scratch.level_table: writes the levels
// in prefix order to scratch.order. Without the table it first groups the
// rows by level, and reads each level's counts of a variable from its rows,
// ascending by category (sorted, or tallied when the level is large), so
// that a level costs its rows, not k: those sums skip the categories a level
// does not carry, whose terms are +0.0 and leave the sums' bits as they are
// (a sum of these terms is never -0.0: it starts at +0.0 and an exact
// cancellation gives +0.0). Either source gives the same ordering.
void order_levels(const CodedNode &node, std::int32_t j, std::int32_t present, bool counted,
                  SubsetScratch &scratch);

// The prefix ordering of a table's unordered factors (mixed_answer.hpp):
// the ordering above over the node's categorical variables alone, in column
// order, with as many categories as the largest of them. The node's codes
// are read at the first request, so that a node whose factors need no
// ordering pays nothing. With missing values the ordering of j is taken over
// the rows observed on j, a missing code of another variable counted as one
// more category (k + 1 of them), and the codes are read again for each j.
// A view of memory the caller owns.
class TableLevelOrdering final : public PrefixOrdering {
public:
    struct Memory {
        std::int32_t *codes = nullptr;    // n rows of one code - 1 per categorical variable
        std::int32_t *totals = nullptr;   // their counts: categorical variables x k (k + 1 with missing values)
        std::int32_t *slot_of = nullptr;  // p
        SubsetScratch *scratch = nullptr;  // allocate_ordering(n, k), k + 1 with missing values
    };

    TableLevelOrdering(const NodeData &node, const MixedVariables &vars, const Memory &memory,
                       NanValues nan = NanValues::not_missing);
    void order(std::int32_t j, const std::int32_t *levels, std::int32_t present, std::int32_t *order) const override;

    // Whether a table has a factor that may need an ordering.
    static bool needed(const MixedVariables &vars);

private:
    void read() const;
    std::int32_t read_observed_on(std::int32_t j) const;

    NodeData node_;
    const MixedVariables &vars_;
    Memory memory_;
    std::int32_t slots_ = 0, k_ = 1;
    bool missing_ = false;
    mutable bool read_ = false;
};

}  // namespace vorn

#endif
