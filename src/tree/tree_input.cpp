/*
 * Checks a table and its control before a tree is grown, and puts the refusal it meets into words.
 * valid_input runs the cheap checks on single settings first, then the per-variable ones of the
 * mixed criterion, and scans the values last, on the workers. The data lie column by column,
 * variable v starting at v * n. A refusal is false with the reason written, but a stopped scan is
 * false with the reason left as it was, so a caller has to ask the workers which of the two
 * happened. any_missing_value is a scan of its own that shares the layout but writes no reason.
 */
#include "tree/tree_input.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn::tree {

namespace {

// Returns false so that a check can refuse in a single return statement. A text longer than the
// buffer is cut, and still ends in a zero.
bool refuse(char (&reason)[reason_size], const char *text) {
    std::snprintf(reason, reason_size, "%s", text);
    return false;
}

// The first variable (0-based) holding a value its kind cannot take, or -1:
// categories(v) is 0 for a continuous variable (its values must be finite),
// else the number of categories its codes must truncate into.
template <typename Categories>
std::int32_t first_bad_variable(const double *data, std::int32_t n, std::int32_t p, Categories categories,
                                bool missing, Workers workers) {
    // Holds the lowest bad variable found so far; p means none, as the indexes end at p - 1.
    std::atomic<std::int32_t> first{p};
    share_work(static_cast<std::size_t>(p), workers.for_work(static_cast<double>(n) * p), [&](std::size_t v, std::int32_t) {
        const double *column = data + v * static_cast<std::size_t>(n);
        const std::int32_t k = categories(static_cast<std::int32_t>(v));
        // For a continuous variable k is 0 and this range is not consulted.
        const CodeRange codes(k);
        bool bad = false;
        // Stops at the column's first bad value. The other columns are still scanned, because a
        // lower one may be bad too. A NaN passes only when missing values are accepted.
        for (std::int32_t i = 0; i < n && !bad; ++i)
            bad = !(missing && is_missing(column[i])) && (k == 0 ? !std::isfinite(column[i]) : !codes.contains(column[i]));
        std::int32_t seen = first.load();
        // A failed exchange reloads seen, so the loop ends once the stored index is v or lower.
        // With 5 stored, v = 2 lowers it to 2 and a later v = 3 leaves it there: the answer does
        // not depend on which worker ends first.
        while (bad && static_cast<std::int32_t>(v) < seen &&
               !first.compare_exchange_weak(seen, static_cast<std::int32_t>(v))) {
        }
    });
    // After a stopped scan, -1 proves nothing, so valid_input asks workers.stopped() before it
    // uses the result.
    return first.load() == p ? -1 : first.load();
}

// The mixed criterion's variables: one kind, categories and weight each.
bool valid_mixed(std::int32_t p, const TreeControl &control, char (&reason)[reason_size]) {
    const auto count = static_cast<std::size_t>(p);
    // The sizes must match before the loop below, which indexes these arrays by variable.
    if (control.variable_kinds.size() != count || control.variable_categories.size() != count)
        return refuse(reason, "the mixed criterion needs a kind and a number of categories for every variable");
    if (!control.variable_weights.empty() && control.variable_weights.size() != count)
        return refuse(reason, "the variable weights must be given for every variable or for none");
    for (std::size_t v = 0; v < count; ++v) {
        const VariableKind kind = control.variable_kinds[v];
        if (kind != VariableKind::continuous && kind != VariableKind::ordered && kind != VariableKind::unordered)
            return refuse(reason, "a variable's kind must be continuous, ordered codes or an unordered factor");
        // The number of categories of a continuous variable is not looked at.
        if (is_categorical(kind) && control.variable_categories[v] < 1) {
            std::snprintf(reason, reason_size, "variable %d is categorical with %d categories: it needs 1 or more",
                          static_cast<int>(v) + 1, control.variable_categories[v]);
            return false;
        }
        // Written as a negated >= so that a NaN weight is refused as well. A weight of 0 is
        // accepted.
        if (!control.variable_weights.empty() &&
            !(control.variable_weights[v] >= 0.0 && std::isfinite(control.variable_weights[v]))) {
            std::snprintf(reason, reason_size, "variable %d has weight %g: weights must be finite and >= 0",
                          static_cast<int>(v) + 1, control.variable_weights[v]);
            return false;
        }
        // Indexing by v relies on valid_input having already checked that a non-empty
        // factor_splits has p entries.
        if (!control.factor_splits.empty() && control.factor_splits[v] != FactorSplit::cut &&
            kind != VariableKind::unordered) {
            std::snprintf(reason, reason_size, "variable %d is split by subsets but is not an unordered factor",
                          static_cast<int>(v) + 1);
            return false;
        }
    }
    return true;
}

}  // namespace

bool any_missing_value(const double *data, std::int32_t n, std::int32_t p, Workers workers) {
    // Lets the other columns give up once one has a missing value. Relaxed loads are enough in the
    // scan: a late view of the flag costs time, not correctness.
    std::atomic<bool> found{false};
    const bool finished =
        share_work(static_cast<std::size_t>(p), workers.for_work(static_cast<double>(n) * p), [&](std::size_t v, std::int32_t) {
            const double *column = data + v * static_cast<std::size_t>(n);
            bool missing = false;
            for (std::int32_t i = 0; i < n && !missing && !found.load(std::memory_order_relaxed); ++i)
                missing = is_missing(column[i]);
            if (missing) found = true;
        });
    // An unfinished scan gives false even when it had already found a missing value.
    return finished && found.load();
}

bool valid_input(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, Workers workers,
                 char (&reason)[reason_size]) {
    if (n < 1 || p < 1) return refuse(reason, "the data must have at least one observation and one variable");
    // The product is taken in 64 bits: 70000 observations of 40000 variables are 2800000000
    // values, which a 32-bit product could not hold.
    if (static_cast<std::int64_t>(n) * p > std::int64_t{2147483647})
        return refuse(reason, "the data must have at most 2^31 - 1 values");
    if (control.kind < 0) return refuse(reason, "the criterion kind must be 0 or a number of categories");
    if (control.min_size < 2) return refuse(reason, "the smallest child must hold at least 2 observations");
    if (control.max_depth < 0) return refuse(reason, "the largest depth must not be negative");
    if (control.subtree && control.subtree_depth < 0)
        return refuse(reason, "a subtree's depth must not be negative");
    if (control.max_leaves < 0) return refuse(reason, "the largest number of leaves must not be negative");
    if (control.threads < 1) return refuse(reason, "the number of threads must be at least 1");
    // The negated form refuses NaN too, as both comparisons are false for it.
    if (!(control.min_decrease >= 0.0 && control.min_decrease <= 1.0))
        return refuse(reason, "the smallest decrease must lie between 0 and 1");
    if (control.nan != NanValues::not_missing && control.nan != NanValues::missing)
        return refuse(reason, "NaN values must be refused or missing values");
    if (control.max_surrogates < 0) return refuse(reason, "the largest number of surrogates must not be negative");
    if (!control.factor_splits.empty()) {
        if (control.factor_splits.size() != static_cast<std::size_t>(p))
            return refuse(reason, "the factor splits must be given for every variable or for none");
        for (const FactorSplit f : control.factor_splits) {
            if (f != FactorSplit::cut && f != FactorSplit::subset && f != FactorSplit::ordered)
                return refuse(reason, "a factor split must be a cut, a subset or an ordered subset");
            // Kind 0 without the mixed criterion means that every variable is continuous. Under
            // the mixed one, valid_mixed decides for each variable.
            if (f != FactorSplit::cut && control.kind == 0 && !control.mixed())
                return refuse(reason, "subset splits need the categorical criterion");
        }
    }
    if (control.mixed() && !valid_mixed(p, control, reason)) return false;
    // The mixed criterion gives each variable its own number of categories; otherwise control.kind
    // holds for all of them.
    const std::int32_t bad =
        control.mixed()
            ? first_bad_variable(data, n, p,
                                 [&](std::int32_t v) {
                                     return is_categorical(control.variable_kinds[static_cast<std::size_t>(v)])
                                                ? control.variable_categories[static_cast<std::size_t>(v)]
                                                : 0;
                                 },
                                 control.missing(), workers)
            : first_bad_variable(data, n, p, [&](std::int32_t) { return control.kind; }, control.missing(), workers);
    // Comes before the look at bad, because a scan cut short may have found a variable that is not
    // the first bad one.
    if (workers.stopped()) return false;
    if (bad >= 0) {
        // Finds the bad variable's number of categories again, to choose the message; bad counts
        // from 0 and the message from 1.
        const std::int32_t k = control.mixed() && is_categorical(control.variable_kinds[static_cast<std::size_t>(bad)])
                                   ? control.variable_categories[static_cast<std::size_t>(bad)]
                                   : control.mixed() ? 0 : control.kind;
        // With missing values accepted, a NaN cannot have been the cause, so only infinity is
        // named.
        if (k == 0 && control.missing())
            std::snprintf(reason, reason_size, "variable %d holds an infinite value", bad + 1);
        else if (k == 0)
            std::snprintf(reason, reason_size, "variable %d holds a missing or infinite value", bad + 1);
        else
            std::snprintf(reason, reason_size, "variable %d holds a code outside 1..%d", bad + 1, k);
        return false;
    }
    return true;
}

}  // namespace vorn::tree
