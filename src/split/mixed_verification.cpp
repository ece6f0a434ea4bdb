/*
 * Recomputes the split criterion of chosen candidates from the data itself, for a batch of cuts of
 * one variable or for a single subset split. Both entry points work in two stages: each task
 * gathers one variable's values into its worker's buffers and stores a term for each child through
 * child_term, then the calling thread joins a child's terms over the variables with
 * child_criterion. The term arrays are shared, but a task writes only its own variable's elements,
 * so they need no lock. Both functions use the same arrays with different layouts, so calls that
 * overlap in time need separate memories.
 */
#include "split/mixed_verification.hpp"

#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

namespace {

// Variable v's quantity over positions first..last of `values`, and with
// missing values its count there.
void child_term(const double *values, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                std::int32_t v, MixedWorker &own, bool missing, double &term, std::int32_t *count) {
    // Here count is left untouched, which is why callers may pass null; with missing values it
    // must point to an element.
    if (!missing) {
        term = mixed_term(values, first, last, vars, v, own.category_cells.get());
        return;
    }
    const ObservedTerm observed = mixed_term(values, first, last, vars, v, own.category_cells.get(),
                                             own.observed_values.get());
    term = observed.quantity;
    *count = observed.count;
}

// The divisor is the row count of the whole node, not the child's size, so the two children's
// results can simply be added.
double child_criterion(const double *terms, const std::int32_t *counts, std::int32_t size, const MixedVariables &vars,
                       std::int32_t divisor, bool missing) {
    return missing ? observed_criterion_from_terms(terms, counts, size, vars, divisor)
                   : mixed_criterion_from_terms(terms, size, vars, divisor);
}

}  // namespace

void literal_cut_criteria(const NodeData &data, const MixedVariables &vars, const std::uint32_t *index,
                          std::int32_t rows, const std::int32_t *lefts, std::size_t count, MixedSearchMemory &memory,
                          const MixedSearchOptions &options, double *criteria) {
    const std::int32_t n = rows, p = vars.p;
    const auto columns = static_cast<std::size_t>(p);
    const bool missing = options.missing;
    // The right block starts after room for a full batch, whatever count is; a larger count would
    // run left terms into right ones.
    double *left_terms = memory.terms(), *right_terms = left_terms + MixedSearchMemory::largest_batch * columns;
    std::int32_t *left_counts = missing ? memory.term_counts() : nullptr;
    std::int32_t *right_counts = missing ? left_counts + MixedSearchMemory::largest_batch * columns : nullptr;
    // One gathering pass and count scoring passes over each variable: 1000 rows, 10 variables and
    // 4 cuts give 50000.
    const double work = static_cast<double>(n) * p * static_cast<double>(count + 1);
    share_work(columns, options.workers.for_work(work), [&](std::size_t v, std::int32_t w) {
        MixedWorker &own = memory.worker(w);
        double *values = own.left_values.get();
        const double *column = data.column(static_cast<std::int32_t>(v));
        // In the split variable's order both children of a cut are contiguous ranges, so one
        // gathering serves the whole batch.
        for (std::int32_t r = 0; r < n; ++r) values[r] = column[index[r]];
        const auto variable = static_cast<std::int32_t>(v);
        for (std::size_t c = 0; c < count; ++c) {
            // Terms lie candidate by candidate: with 3 columns, cut 2 and variable 1 use element
            // 7, and cut 2 is later read from element 6 on.
            const std::size_t at = c * columns + v;
            child_term(values, 1, lefts[c], vars, variable, own, missing, left_terms[at],
                       missing ? left_counts + at : nullptr);
            // Positions count from 1: with 10 rows and a left size of 4, the left child is 1..4
            // and the right one 5..10.
            child_term(values, lefts[c] + 1, n, vars, variable, own, missing, right_terms[at],
                       missing ? right_counts + at : nullptr);
        }
    });
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t at = c * columns;
        const double left = child_criterion(left_terms + at, missing ? left_counts + at : nullptr, lefts[c], vars, n,
                                            missing);
        const double right = child_criterion(right_terms + at, missing ? right_counts + at : nullptr, n - lefts[c],
                                             vars, n, missing);
        criteria[c] = left + right;
    }
}

double literal_subset_criterion(const NodeData &data, const MixedVariables &vars, std::int32_t j,
                                const LevelSide *sides, MixedSearchMemory &memory, const MixedSearchOptions &options) {
    const std::int32_t p = vars.p;
    const auto columns = static_cast<std::size_t>(p);
    const bool missing = options.missing;
    double *left_terms = memory.terms(), *right_terms = left_terms + columns;
    std::int32_t *left_counts = missing ? memory.term_counts() : nullptr;
    std::int32_t *right_counts = missing ? left_counts + columns : nullptr;
    const double *split_column = data.column(j);
    std::int32_t left_size = 0, rows = 0;
    // The sizes are counted before the tasks start, because the final sums need them and the
    // tasks' own counters are local.
    for (std::int32_t i = 0; i < data.n; ++i) {
        if (missing && is_missing(split_column[i])) continue;
        ++rows;
        left_size += sides[code_cell(split_column[i])] == LevelSide::left;
    }
    share_work(columns, options.workers.for_work(static_cast<double>(data.n) * p), [&](std::size_t v, std::int32_t w) {
        MixedWorker &own = memory.worker(w);
        double *left = own.left_values.get(), *right = own.right_values.get();
        const double *column = data.column(static_cast<std::int32_t>(v));
        std::int32_t l = 0, r = 0;
        for (std::int32_t i = 0; i < data.n; ++i) {
            // This must skip the same rows as the counting loop, so that l ends at left_size and r
            // at rows - left_size.
            if (missing && is_missing(split_column[i])) continue;
            if (sides[code_cell(split_column[i])] == LevelSide::left) left[l++] = column[i];
            else right[r++] = column[i];
        }
        const auto variable = static_cast<std::int32_t>(v);
        // The buffers may hold older values past l and r, so the ranges must end there.
        child_term(left, 1, l, vars, variable, own, missing, left_terms[v], missing ? left_counts + v : nullptr);
        child_term(right, 1, r, vars, variable, own, missing, right_terms[v], missing ? right_counts + v : nullptr);
    });
    const double left = child_criterion(left_terms, left_counts, left_size, vars, rows, missing);
    const double right = child_criterion(right_terms, right_counts, rows - left_size, vars, rows, missing);
    return left + right;
}

}  // namespace vorn
