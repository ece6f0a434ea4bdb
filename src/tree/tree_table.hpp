// The table the engine grows a tree of, as the split door is told it: each
// variable's kind, prefix flag, categories and weight, from the control
// that the input checks accepted.
#ifndef VORN_TREE_TREE_TABLE_HPP
#define VORN_TREE_TREE_TABLE_HPP

#include <cstdint>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "foundation/worker_threads.hpp"
#include "split/node_search.hpp"
#include "tree/tree_engine.hpp"

namespace vorn::tree {

struct TreeTable {
    TableCriterion criterion = TableCriterion::continuous;
    std::int32_t p = 0, categories = 0, min_size = 2;
    // Empty where every variable is cut along its values (the continuous
    // criterion, or codes); p entries otherwise.
    std::vector<VariableKind> kinds;
    std::vector<std::uint8_t> prefixes;
    std::vector<std::int32_t> variable_categories;  // the mixed criterion's
    std::vector<double> weights;                    // the mixed criterion's, as used
    // Room for the sides of a subset split: the most categories of any
    // unordered factor's variable; 0 without one.
    std::int32_t side_room = 0;
    // With missing values: NaN values missing, at most max_surrogates per
    // split, and room for their level sides (the most categories of any
    // categorical variable, at least 1).
    // A table without a NaN is grown by its own kind's search, its splits'
    // surrogates found all the same (`surrogates`), for the same tree.
    NanValues nan = NanValues::not_missing;
    bool surrogates = false;
    std::int32_t max_surrogates = 0, surrogate_room = 1;
    std::vector<std::int32_t> categories_of;  // p: each variable's categories, 0 for a continuous one

    // Throws std::bad_alloc when its vectors cannot be had.
    TreeTable(const TreeControl &control, std::int32_t variables);
    SplitTable split_table() const;
    bool needs_default_weights() const { return criterion == TableCriterion::mixed && weights.empty(); }
};

// The mixed criterion's default weights of the n x p data (one variable a
// unit of work), into table.weights; false, unfinished, when the call was
// stopped. Throws std::bad_alloc when their memory cannot be had.
bool fill_default_weights(const double *data, std::int32_t n, TreeTable &table, Workers workers);

}  // namespace vorn::tree

#endif
