// The tree engine's door for R (built only into the R package): one .Call
// that grows the whole tree and returns it as plain vectors.
#include <R.h>
#include <Rinternals.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tree/tree_engine.hpp"

namespace {

// The grown tree lives in an external pointer while its R vectors are made,
// so that it is released even if R's allocation jumps out.
void release_tree(SEXP pointer) {
    delete static_cast<vorn::tree::GrownTree *>(R_ExternalPtrAddr(pointer));
    R_ClearExternalPtr(pointer);
}

SEXP int_column(const vorn::tree::GrownTree &tree, std::int32_t vorn::tree::TreeNode::*field, int shift) {
    SEXP column = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(tree.nodes.size())));
    int *out = INTEGER(column);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) out[i] = tree.nodes[i].*field + shift;
    UNPROTECT(1);
    return column;
}

SEXP real_column(const vorn::tree::GrownTree &tree, double vorn::tree::TreeNode::*field) {
    SEXP column = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(tree.nodes.size())));
    double *out = REAL(column);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) out[i] = tree.nodes[i].*field;
    UNPROTECT(1);
    return column;
}

// Nodes numbered from 1 in preorder, 0 standing for "none" (the root's
// parent, a leaf's children); variables from 1, 0 where no search ran.
SEXP tree_list(const vorn::tree::GrownTree &tree) {
    using vorn::tree::TreeNode;
    const char *names[] = {"n", "depth", "parent", "left", "right", "criterion", "node_criterion",
                           "variable", "threshold", "split_criterion", "left_size", "cutpoint",
                           "inclusive", "leaf_of", "left_levels", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, int_column(tree, &TreeNode::n, 0));
    SET_VECTOR_ELT(out, 1, int_column(tree, &TreeNode::depth, 0));
    SET_VECTOR_ELT(out, 2, int_column(tree, &TreeNode::parent, 1));
    SET_VECTOR_ELT(out, 3, int_column(tree, &TreeNode::left, 1));
    SET_VECTOR_ELT(out, 4, int_column(tree, &TreeNode::right, 1));
    SET_VECTOR_ELT(out, 5, real_column(tree, &TreeNode::criterion));
    SET_VECTOR_ELT(out, 6, real_column(tree, &TreeNode::node_criterion));
    SET_VECTOR_ELT(out, 7, int_column(tree, &TreeNode::variable, 0));
    SET_VECTOR_ELT(out, 8, real_column(tree, &TreeNode::threshold));
    SET_VECTOR_ELT(out, 9, real_column(tree, &TreeNode::split_criterion));
    SET_VECTOR_ELT(out, 10, int_column(tree, &TreeNode::left_size, 0));
    SET_VECTOR_ELT(out, 11, real_column(tree, &TreeNode::cutpoint));
    SEXP inclusive = PROTECT(Rf_allocVector(LGLSXP, static_cast<R_xlen_t>(tree.nodes.size())));
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) LOGICAL(inclusive)[i] = tree.nodes[i].inclusive;
    SET_VECTOR_ELT(out, 12, inclusive);
    SEXP leaf_of = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(tree.leaf_of.size())));
    for (std::size_t i = 0; i < tree.leaf_of.size(); ++i) INTEGER(leaf_of)[i] = tree.leaf_of[i] + 1;
    SET_VECTOR_ELT(out, 13, leaf_of);
    // A subset split's codes on the left; integer(0) for a cut or a leaf.
    SEXP left_levels = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(tree.nodes.size())));
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const std::vector<std::int32_t> &codes = tree.nodes[i].left_levels;
        SEXP set = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(codes.size()));
        SET_VECTOR_ELT(left_levels, static_cast<R_xlen_t>(i), set);
        for (std::size_t c = 0; c < codes.size(); ++c) INTEGER(set)[c] = codes[c];
    }
    SET_VECTOR_ELT(out, 14, left_levels);
    UNPROTECT(4);
    return out;
}

struct Outcome {
    bool grown;
    char message[512];
};

// The factor splits as R holds them: 0 cut, 1 subsets, 2 ordered subsets.
struct Flags {
    const int *codes;
    R_xlen_t count;
};

// Every C++ object of the growth lives and dies in here, so that R's error
// exit, taken by the caller, jumps over none.
Outcome grow_into(vorn::tree::GrownTree &tree, const double *values, std::int32_t n, std::int32_t p,
                  vorn::tree::TreeControl control, Flags flags) noexcept {
    Outcome outcome{false, "the tree could not be grown"};
    try {
        // A code outside 0..2 becomes a value outside the enumeration, which the engine refuses.
        for (R_xlen_t j = 0; j < flags.count; ++j) {
            const int code = flags.codes[j];
            control.factor_splits.push_back(static_cast<vorn::tree::FactorSplit>(code >= 0 && code <= 2 ? code : 3));
        }
        std::string message;
        outcome.grown = vorn::tree::grow_tree(values, n, p, control, tree, message) ==
                        vorn::tree::GrowStatus::grown;
        if (!outcome.grown) std::snprintf(outcome.message, sizeof outcome.message, "%s", message.c_str());
    } catch (const std::exception &e) {
        std::snprintf(outcome.message, sizeof outcome.message, "%s", e.what());
    } catch (...) {
    }
    return outcome;
}

}  // namespace

// data: a double matrix; factor_splits an integer vector, empty or one entry
// per variable (0 cut, 1 subsets, 2 ordered subsets); the rest single
// numbers, checked by the R wrapper and again by the engine.
extern "C" SEXP vorn_grow_tree(SEXP data, SEXP kind, SEXP min_size, SEXP max_depth, SEXP min_decrease,
                               SEXP max_leaves, SEXP threads, SEXP factor_splits) {
    vorn::tree::TreeControl control;
    control.kind = Rf_asInteger(kind);
    control.min_size = Rf_asInteger(min_size);
    control.max_depth = Rf_asInteger(max_depth);
    control.min_decrease = Rf_asReal(min_decrease);
    control.max_leaves = Rf_asInteger(max_leaves);
    control.threads = Rf_asInteger(threads);
    SEXP dims = Rf_getAttrib(data, R_DimSymbol);
    if (!Rf_isReal(data) || Rf_length(dims) != 2) Rf_error("the tree's data must be a double matrix");
    const std::int32_t n = INTEGER(dims)[0], p = INTEGER(dims)[1];
    if (!Rf_isInteger(factor_splits)) Rf_error("the factor splits must be an integer vector");
    const Flags flags{INTEGER(factor_splits), XLENGTH(factor_splits)};

    auto *tree = new (std::nothrow) vorn::tree::GrownTree;
    if (tree == nullptr) Rf_error("the tree's scratch memory could not be allocated");
    SEXP holder = PROTECT(R_MakeExternalPtr(tree, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(holder, release_tree, TRUE);
    const Outcome outcome = grow_into(*tree, REAL(data), n, p, control, flags);
    if (!outcome.grown) {
        release_tree(holder);
        UNPROTECT(1);
        Rf_error("%s", outcome.message);
    }
    SEXP out = PROTECT(tree_list(*tree));
    release_tree(holder);
    UNPROTECT(2);
    return out;
}
