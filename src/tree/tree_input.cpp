#include "tree/tree_input.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/worker_threads.hpp"

namespace vorn::tree {

namespace {

bool refuse(char (&reason)[reason_size], const char *text) {
    std::snprintf(reason, reason_size, "%s", text);
    return false;
}

// The first variable (0-based) holding a value the criterion cannot take, or -1.
std::int32_t first_bad_variable(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                                Workers workers) {
    const double beyond = static_cast<double>(kind) + 1.0;
    std::atomic<std::int32_t> first{p};
    share_work(static_cast<std::size_t>(p), workers.for_work(static_cast<double>(n) * p), [&](std::size_t v, std::int32_t) {
        const double *column = data + v * static_cast<std::size_t>(n);
        bool bad = false;
        for (std::int32_t i = 0; i < n && !bad; ++i)
            bad = kind == 0 ? !std::isfinite(column[i]) : !(column[i] >= 1.0 && column[i] < beyond);
        std::int32_t seen = first.load();
        while (bad && static_cast<std::int32_t>(v) < seen &&
               !first.compare_exchange_weak(seen, static_cast<std::int32_t>(v))) {
        }
    });
    return first.load() == p ? -1 : first.load();
}

}  // namespace

bool valid_input(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, Workers workers,
                 char (&reason)[reason_size]) {
    if (n < 1 || p < 1) return refuse(reason, "the data must have at least one observation and one variable");
    if (static_cast<std::int64_t>(n) * p > std::int64_t{2147483647})
        return refuse(reason, "the data must have at most 2^31 - 1 values");
    if (control.kind < 0) return refuse(reason, "the criterion kind must be 0 or a number of categories");
    if (control.min_size < 2) return refuse(reason, "the smallest child must hold at least 2 observations");
    if (control.max_depth < 0) return refuse(reason, "the largest depth must not be negative");
    if (control.max_leaves < 0) return refuse(reason, "the largest number of leaves must not be negative");
    if (control.threads < 1) return refuse(reason, "the number of threads must be at least 1");
    if (!(control.min_decrease >= 0.0 && control.min_decrease <= 1.0))
        return refuse(reason, "the smallest decrease must lie between 0 and 1");
    if (!control.factor_splits.empty()) {
        if (control.factor_splits.size() != static_cast<std::size_t>(p))
            return refuse(reason, "the factor splits must be given for every variable or for none");
        for (const FactorSplit f : control.factor_splits) {
            if (f != FactorSplit::cut && f != FactorSplit::subset && f != FactorSplit::ordered)
                return refuse(reason, "a factor split must be a cut, a subset or an ordered subset");
            if (f != FactorSplit::cut && control.kind == 0)
                return refuse(reason, "subset splits need the categorical criterion");
        }
    }
    const std::int32_t bad = first_bad_variable(data, n, p, control.kind, workers);
    if (workers.stopped()) return false;
    if (bad >= 0) {
        if (control.kind == 0)
            std::snprintf(reason, reason_size, "variable %d holds a missing or infinite value", bad + 1);
        else
            std::snprintf(reason, reason_size, "variable %d holds a code outside 1..%d", bad + 1, control.kind);
        return false;
    }
    return true;
}

}  // namespace vorn::tree
