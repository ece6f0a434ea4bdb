/*
 * Turns a tree's control into per-variable vectors that the table owns, then lends them to the
 * split search as a SplitTable of raw pointers. The criterion is settled first, because the kinds,
 * the rooms and the category counts all follow from it. A lent SplitTable is usable only while its
 * TreeTable lives and the vectors keep their storage. Default weights have to be filled in before
 * split_table is called, or the search is handed a null weights pointer.
 */
#include "tree/tree_table.hpp"

#include <algorithm>

#include "criterion/observed_criterion.hpp"

namespace vorn::tree {

TreeTable::TreeTable(const TreeControl &control, std::int32_t variables)
    : p(variables), min_size(control.min_size) {
    const auto count = static_cast<std::size_t>(variables);
    const bool factor_splits = !control.factor_splits.empty();
    if (control.mixed()) {
        criterion = TableCriterion::mixed;
        kinds = control.variable_kinds;
        variable_categories = control.variable_categories;
        weights = control.variable_weights;
    } else if (control.kind > 0) {
        criterion = TableCriterion::categorical;
        categories = control.kind;
        if (factor_splits) {
            kinds.resize(count);
            // Only a cut factor becomes ordered. FactorSplit::ordered is stored as unordered too,
            // and its prefix flag below tells it from a free subset split.
            for (std::size_t v = 0; v < count; ++v)
                kinds[v] = control.factor_splits[v] == FactorSplit::cut ? VariableKind::ordered : VariableKind::unordered;
        }
    }
    if (factor_splits) {
        prefixes.resize(count);
        for (std::size_t v = 0; v < count; ++v) prefixes[v] = control.factor_splits[v] == FactorSplit::ordered;
    }
    // Without kinds the loop does not run and side_room stays 0. Two unordered mixed variables of
    // 4 and 7 categories give 7.
    for (std::size_t v = 0; v < kinds.size(); ++v)
        if (kinds[v] == VariableKind::unordered)
            side_room = std::max(side_room, criterion == TableCriterion::mixed ? variable_categories[v] : categories);
    nan = control.nan;
    surrogates = control.missing();
    max_surrogates = control.missing() ? control.max_surrogates : 0;
    surrogate_room = std::max(categories, 1);
    if (criterion == TableCriterion::mixed)
        for (std::size_t v = 0; v < kinds.size(); ++v)
            if (is_categorical(kinds[v])) surrogate_room = std::max(surrogate_room, variable_categories[v]);
    categories_of.assign(count, categories);
    if (criterion == TableCriterion::mixed)
        for (std::size_t v = 0; v < count; ++v) categories_of[v] = is_categorical(kinds[v]) ? variable_categories[v] : 0;
}

SplitTable TreeTable::split_table() const {
    SplitTable table;
    table.criterion = criterion;
    table.p = p;
    table.categories = categories;
    // data() of an empty vector need not be null, so emptiness is passed on as an explicit null.
    table.kinds = kinds.empty() ? nullptr : kinds.data();
    table.prefixes_only = prefixes.empty() ? nullptr : prefixes.data();
    table.variable_categories = variable_categories.empty() ? nullptr : variable_categories.data();
    table.weights = weights.empty() ? nullptr : weights.data();
    table.smallest_child = min_size;
    table.nan = nan;
    table.surrogates = surrogates;
    return table;
}

bool fill_default_weights(const double *data, std::int32_t n, TreeTable &table, Workers workers) {
    const auto count = static_cast<std::size_t>(table.p);
    // Every default is computed against weights of 1 and collected in a separate vector, so none
    // depends on which variable finished earlier.
    table.weights.assign(count, 1.0);
    const MixedVariables vars{table.p, table.kinds.data(), table.variable_categories.data(), table.weights.data()};
    std::vector<double> weights(count, 0.0);
    // One slice per worker: 2 workers and at most 4 categories make 8 doubles, with worker 1's
    // starting at 4.
    std::vector<double> cells(static_cast<std::size_t>(workers.count) *
                              static_cast<std::size_t>(std::max(vars.largest_categories(), 1)));
    const auto room = static_cast<std::size_t>(std::max(vars.largest_categories(), 1));
    // With missing values a variable's default weight is taken over its
    // observed values (the same values, so the same bits, where none is missing).
    const bool missing = table.nan == NanValues::missing;
    std::vector<double> observed(missing ? static_cast<std::size_t>(workers.count) * static_cast<std::size_t>(n) : 0);
    const bool finished = share_work(count, workers.for_work(static_cast<double>(n) * table.p), [&](std::size_t v, std::int32_t w) {
        const auto j = static_cast<std::int32_t>(v);
        const double *column = data + v * static_cast<std::size_t>(n);
        std::int32_t m = n;
        if (missing) {
            double *values = observed.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
            m = 0;
            // Packs 3, missing, 5 into 3, 5 with m = 2; a wholly missing column gives m = 0.
            for (std::int32_t i = 0; i < n; ++i)
                if (!is_missing(column[i])) values[m++] = column[i];
            column = values;
        }
        weights[v] = default_variable_weight(column, m, vars, j, cells.data() + w * room);
    });
    // After a stop, variables not reached hold weight 0, so the weights are usable only when true
    // is returned.
    table.weights = weights;
    return finished;
}

}  // namespace vorn::tree
