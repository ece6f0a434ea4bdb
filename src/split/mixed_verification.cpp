#include "split/mixed_verification.hpp"

#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

void literal_cut_criteria(const NodeData &data, const MixedVariables &vars, const std::uint32_t *index,
                          const std::int32_t *lefts, std::size_t count, MixedSearchMemory &memory,
                          std::int32_t workers, const MixedSearchOptions &options, double *criteria) {
    const std::int32_t n = data.n, p = vars.p;
    const auto columns = static_cast<std::size_t>(p);
    double *left_terms = memory.terms(), *right_terms = left_terms + MixedSearchMemory::largest_batch * columns;
    const double work = static_cast<double>(n) * p * static_cast<double>(count + 1);
    share_work(columns, workers_for(work, workers, options), [&](std::size_t v, std::int32_t w) {
        MixedWorker &own = memory.worker(w);
        double *values = own.left_values.get();
        const double *column = data.column(static_cast<std::int32_t>(v));
        for (std::int32_t r = 0; r < n; ++r) values[r] = column[index[r]];
        const auto variable = static_cast<std::int32_t>(v);
        for (std::size_t c = 0; c < count; ++c) {
            left_terms[c * columns + v] = mixed_term(values, 1, lefts[c], vars, variable, own.category_cells.get());
            right_terms[c * columns + v] = mixed_term(values, lefts[c] + 1, n, vars, variable, own.category_cells.get());
        }
    });
    for (std::size_t c = 0; c < count; ++c) {
        const double left = mixed_criterion_from_terms(left_terms + c * columns, lefts[c], vars, n);
        const double right = mixed_criterion_from_terms(right_terms + c * columns, n - lefts[c], vars, n);
        criteria[c] = left + right;
    }
}

double literal_subset_criterion(const NodeData &data, const MixedVariables &vars, std::int32_t j,
                                const LevelSide *sides, MixedSearchMemory &memory, std::int32_t workers,
                                const MixedSearchOptions &options) {
    const std::int32_t n = data.n, p = vars.p;
    const auto columns = static_cast<std::size_t>(p);
    double *left_terms = memory.terms(), *right_terms = left_terms + columns;
    const double *split_column = data.column(j);
    std::int32_t left_size = 0;
    for (std::int32_t i = 0; i < n; ++i) left_size += sides[code_cell(split_column[i])] == LevelSide::left;
    share_work(columns, workers_for(static_cast<double>(n) * p, workers, options), [&](std::size_t v, std::int32_t w) {
        MixedWorker &own = memory.worker(w);
        double *left = own.left_values.get(), *right = own.right_values.get();
        const double *column = data.column(static_cast<std::int32_t>(v));
        std::int32_t l = 0, r = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            if (sides[code_cell(split_column[i])] == LevelSide::left) left[l++] = column[i];
            else right[r++] = column[i];
        }
        const auto variable = static_cast<std::int32_t>(v);
        left_terms[v] = mixed_term(left, 1, l, vars, variable, own.category_cells.get());
        right_terms[v] = mixed_term(right, 1, r, vars, variable, own.category_cells.get());
    });
    const double left = mixed_criterion_from_terms(left_terms, left_size, vars, n);
    const double right = mixed_criterion_from_terms(right_terms, n - left_size, vars, n);
    return left + right;
}

}  // namespace vorn
