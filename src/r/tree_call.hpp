// The .Call routines of the tree engine's door (see tree_call.cpp).
#ifndef VORN_R_TREE_CALL_HPP
#define VORN_R_TREE_CALL_HPP

#include <Rinternals.h>

extern "C" SEXP vorn_grow_tree(SEXP data, SEXP criterion, SEXP categories, SEXP kinds, SEXP variable_categories,
                               SEXP weights, SEXP min_size, SEXP max_depth, SEXP min_decrease, SEXP max_leaves,
                               SEXP threads, SEXP progress, SEXP surrogates);
extern "C" SEXP vorn_processors();

#endif
