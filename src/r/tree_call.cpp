// The tree engine's door for R (built only into the R package): one .Call
// that grows the whole tree through the engine's C interface and returns it
// as plain vectors, and the processors the engine may use.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "r/host_hooks.hpp"
#include "r/tree_call.hpp"
#include "vorn/tree.h"

namespace {

// The grown tree lives in an external pointer while its R vectors are made,
// so that it is released even if R's allocation jumps out.
void release_tree(SEXP pointer) {
    vorn_tree_free(static_cast<vorn_tree *>(R_ExternalPtrAddr(pointer)));
    R_ClearExternalPtr(pointer);
}

SEXP int_column(const int32_t *values, R_xlen_t count, int shift) {
    SEXP column = Rf_allocVector(INTSXP, count);
    int *out = INTEGER(column);
    for (R_xlen_t i = 0; i < count; ++i) out[i] = values[i] + shift;
    return column;
}

SEXP real_column(const double *values, R_xlen_t count) {
    SEXP column = Rf_allocVector(REALSXP, count);
    if (count > 0) std::memcpy(REAL(column), values, static_cast<std::size_t>(count) * sizeof(double));
    return column;
}

SEXP flag_column(const uint8_t *values, R_xlen_t count) {
    SEXP column = Rf_allocVector(LGLSXP, count);
    for (R_xlen_t i = 0; i < count; ++i) LOGICAL(column)[i] = values[i] != 0;
    return column;
}

SEXP offset_column(const int64_t *values, R_xlen_t count) {
    SEXP column = Rf_allocVector(REALSXP, count);
    for (R_xlen_t i = 0; i < count; ++i) REAL(column)[i] = static_cast<double>(values[i]);
    return column;
}

// The splits' surrogates as flat vectors (offsets from 0, variables from 1),
// and per node the blind side and the split variable's observed rows by side.
SEXP surrogate_list(const vorn_tree *tree) {
    const char *names[] = {"blind_left", "observed_left", "observed_right", "offsets", "variable", "subset",
                           "threshold", "cutpoint", "inclusive", "low_left", "agreeing", "observed",
                           "primary_left", "level_offsets", "levels", "level_left", ""};
    const R_xlen_t m = vorn_tree_node_count(tree), s = static_cast<R_xlen_t>(vorn_tree_surrogate_count(tree));
    const R_xlen_t levels = static_cast<R_xlen_t>(vorn_tree_surrogate_level_offsets(tree)[s]);
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, flag_column(vorn_tree_blind_left(tree), m));
    SET_VECTOR_ELT(out, 1, int_column(vorn_tree_observed_lefts(tree), m, 0));
    SET_VECTOR_ELT(out, 2, int_column(vorn_tree_observed_rights(tree), m, 0));
    SET_VECTOR_ELT(out, 3, offset_column(vorn_tree_surrogate_offsets(tree), m + 1));
    SET_VECTOR_ELT(out, 4, int_column(vorn_tree_surrogate_variables(tree), s, 1));
    SET_VECTOR_ELT(out, 5, flag_column(vorn_tree_surrogate_subsets(tree), s));
    SET_VECTOR_ELT(out, 6, real_column(vorn_tree_surrogate_thresholds(tree), s));
    SET_VECTOR_ELT(out, 7, real_column(vorn_tree_surrogate_cutpoints(tree), s));
    SET_VECTOR_ELT(out, 8, flag_column(vorn_tree_surrogate_inclusive(tree), s));
    SET_VECTOR_ELT(out, 9, flag_column(vorn_tree_surrogate_low_left(tree), s));
    SET_VECTOR_ELT(out, 10, int_column(vorn_tree_surrogate_agreeing(tree), s, 0));
    SET_VECTOR_ELT(out, 11, int_column(vorn_tree_surrogate_observed(tree), s, 0));
    SET_VECTOR_ELT(out, 12, int_column(vorn_tree_surrogate_primary_lefts(tree), s, 0));
    SET_VECTOR_ELT(out, 13, offset_column(vorn_tree_surrogate_level_offsets(tree), s + 1));
    SET_VECTOR_ELT(out, 14, int_column(vorn_tree_surrogate_levels(tree), levels, 0));
    SET_VECTOR_ELT(out, 15, flag_column(vorn_tree_surrogate_level_left(tree), levels));
    UNPROTECT(1);
    return out;
}

// Nodes numbered from 1 in preorder, 0 standing for "none" (the root's
// parent, a leaf's children); variables from 1, 0 where no search ran.
SEXP tree_list(const vorn_tree *tree) {
    const char *names[] = {"n", "depth", "parent", "left", "right", "criterion", "node_criterion",
                           "variable", "threshold", "split_criterion", "left_size", "cutpoint",
                           "inclusive", "leaf_of", "left_levels", "surrogates", "variable_weights", ""};
    const R_xlen_t m = vorn_tree_node_count(tree), n = vorn_tree_observation_count(tree);
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, int_column(vorn_tree_sizes(tree), m, 0));
    SET_VECTOR_ELT(out, 1, int_column(vorn_tree_depths(tree), m, 0));
    SET_VECTOR_ELT(out, 2, int_column(vorn_tree_parents(tree), m, 1));
    SET_VECTOR_ELT(out, 3, int_column(vorn_tree_lefts(tree), m, 1));
    SET_VECTOR_ELT(out, 4, int_column(vorn_tree_rights(tree), m, 1));
    SET_VECTOR_ELT(out, 5, real_column(vorn_tree_criteria(tree), m));
    SET_VECTOR_ELT(out, 6, real_column(vorn_tree_node_criteria(tree), m));
    SET_VECTOR_ELT(out, 7, int_column(vorn_tree_variables(tree), m, 1));
    SET_VECTOR_ELT(out, 8, real_column(vorn_tree_thresholds(tree), m));
    SET_VECTOR_ELT(out, 9, real_column(vorn_tree_split_criteria(tree), m));
    SET_VECTOR_ELT(out, 10, int_column(vorn_tree_left_sizes(tree), m, 0));
    SET_VECTOR_ELT(out, 11, real_column(vorn_tree_cutpoints(tree), m));
    SEXP inclusive = Rf_allocVector(LGLSXP, m);
    SET_VECTOR_ELT(out, 12, inclusive);
    for (R_xlen_t i = 0; i < m; ++i) LOGICAL(inclusive)[i] = vorn_tree_inclusive(tree)[i] != 0;
    SET_VECTOR_ELT(out, 13, int_column(vorn_tree_leaf_of(tree), n, 1));
    // A subset split's codes on the left; integer(0) for a cut or a leaf.
    SEXP left_levels = Rf_allocVector(VECSXP, m);
    SET_VECTOR_ELT(out, 14, left_levels);
    const int64_t *offsets = vorn_tree_left_level_offsets(tree);
    for (R_xlen_t i = 0; i < m; ++i)
        SET_VECTOR_ELT(left_levels, i,
                       int_column(vorn_tree_left_levels(tree) + offsets[i],
                                  static_cast<R_xlen_t>(offsets[i + 1] - offsets[i]), 0));
    SET_VECTOR_ELT(out, 15, surrogate_list(tree));
    // The weight each variable's terms took in every criterion of the tree.
    SET_VECTOR_ELT(out, 16, real_column(vorn_tree_variable_weights(tree), vorn_tree_variable_count(tree)));
    UNPROTECT(1);
    return out;
}

// The table as the R side describes it: the criterion (a vorn_criterion),
// the number of categories of a categorical table, and per variable (each
// empty, or one entry per variable) its vorn_variable_kind, its categories
// and its weight.
struct Table {
    int32_t criterion = VORN_CRITERION_CONTINUOUS, categories = 0;
    const int *kinds = nullptr, *variable_categories = nullptr;
    const double *weights = nullptr;
    R_xlen_t variables = 0;
};

struct Outcome {
    vorn_status status = VORN_INTERNAL_ERROR;
    vorn_message message{};
    bool interrupted = false;
};

// Every C++ object of the growth lives and dies in here, so that R's jumps,
// taken by the caller, cross none.
Outcome grow_into(vorn_tree *&tree, const double *values, int32_t n, int32_t p, vorn_tree_control control,
                  const Table &table, bool progress, double show_after) noexcept {
    Outcome outcome;
    std::snprintf(outcome.message.text, sizeof outcome.message.text, "the tree could not be grown");
    try {
        const auto count = static_cast<std::size_t>(table.variables);
        std::vector<int32_t> kinds, categories;
        if (table.kinds != nullptr) {
            kinds.assign(table.kinds, table.kinds + count);
            control.variable_kinds = kinds.data();
        }
        if (table.variable_categories != nullptr) {
            categories.assign(table.variable_categories, table.variable_categories + count);
            control.variable_categories = categories.data();
        }
        control.variable_weights = table.weights;
        vorn::r::Host host(progress, show_after);
        control.cancelled = &vorn::r::Host::cancelled;
        control.progress = progress ? &vorn::r::Host::report : nullptr;
        control.host = &host;
        outcome.status = vorn_tree_grow(values, n, p, &control, &tree, &outcome.message);
        outcome.interrupted = host.interrupted();
    } catch (const std::bad_alloc &) {
        std::snprintf(outcome.message.text, sizeof outcome.message.text, "the tree's scratch memory could not be allocated");
    } catch (...) {
    }
    return outcome;
}

}  // namespace

// data: a double matrix; criterion a vorn_criterion and categories the
// number of categories of a categorical table (0 otherwise); kinds,
// variable_categories (integer) and weights (double) each empty or one entry
// per variable: the vorn_variable_kind, the categories and the weight of
// each (empty weights: 1 each, or the mixed criterion's defaults); progress
// empty (no progress line) or the seconds after which the line is shown and
// between its updates (the R side asks for it only in an interactive
// session); the rest single numbers, checked by the R wrapper and again by
// the engine. `surrogates`: empty (NaN values refused) or the most
// surrogates per split, NaN values then missing values (R's NA and NaN
// alike).
extern "C" SEXP vorn_grow_tree(SEXP data, SEXP criterion, SEXP categories, SEXP kinds, SEXP variable_categories,
                               SEXP weights, SEXP min_size, SEXP max_depth, SEXP min_decrease, SEXP max_leaves,
                               SEXP threads, SEXP progress, SEXP surrogates) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.criterion = Rf_asInteger(criterion);
    control.categories = Rf_asInteger(categories);
    control.min_size = Rf_asInteger(min_size);
    control.max_depth = Rf_asInteger(max_depth);
    control.min_decrease = Rf_asReal(min_decrease);
    control.max_leaves = Rf_asInteger(max_leaves);
    control.threads = Rf_asInteger(threads);
    SEXP dims = Rf_getAttrib(data, R_DimSymbol);
    if (!Rf_isReal(data) || Rf_length(dims) != 2) Rf_error("the tree's data must be a double matrix");
    const int32_t n = INTEGER(dims)[0], p = INTEGER(dims)[1];
    if (!Rf_isInteger(kinds) || !Rf_isInteger(variable_categories) || !Rf_isReal(weights))
        Rf_error("the variable kinds and categories must be integer vectors, the weights a double vector");
    const auto per_variable = [&](SEXP v) { return XLENGTH(v) == 0 || XLENGTH(v) == p; };
    if (!per_variable(kinds) || !per_variable(variable_categories) || !per_variable(weights))
        Rf_error("the variable kinds, categories and weights must each be given for every variable or for none");
    Table table;
    table.variables = p;
    table.kinds = XLENGTH(kinds) != 0 ? INTEGER(kinds) : nullptr;
    table.variable_categories = XLENGTH(variable_categories) != 0 ? INTEGER(variable_categories) : nullptr;
    table.weights = XLENGTH(weights) != 0 ? REAL(weights) : nullptr;
    if (!Rf_isReal(progress) || (XLENGTH(progress) != 0 && XLENGTH(progress) != 2))
        Rf_error("the progress timing must be empty or two numbers");
    if (!Rf_isInteger(surrogates) || XLENGTH(surrogates) > 1)
        Rf_error("the surrogates must be empty or one whole number");
    if (XLENGTH(surrogates) == 1) {
        control.missing_values = VORN_MISSING_SURROGATES;
        control.max_surrogates = INTEGER(surrogates)[0];
    }
    const bool show_progress = XLENGTH(progress) == 2;
    if (show_progress) control.progress_interval = REAL(progress)[1];

    vorn_tree *tree = nullptr;
    const Outcome outcome =
        grow_into(tree, REAL(data), n, p, control, table, show_progress, show_progress ? REAL(progress)[0] : 0.0);
    if (outcome.status != VORN_OK) {
        if (outcome.status == VORN_CANCELLED && outcome.interrupted) vorn::r::signal_interrupt();
        Rf_error("%s", outcome.message.text);
    }
    SEXP holder = PROTECT(R_MakeExternalPtr(tree, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(holder, release_tree, TRUE);
    SEXP out = PROTECT(tree_list(tree));
    release_tree(holder);
    UNPROTECT(2);
    return out;
}

extern "C" SEXP vorn_processors() { return Rf_ScalarInteger(vorn_available_processors()); }
