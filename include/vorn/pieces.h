/*
 * vorn tree engine: the pieces of a tree grown in pieces.
 *
 * A host that grows the top levels of a tree itself, over data held in
 * pieces on several machines, and hands every node that fits one machine to
 * vorn_tree_grow (with the control's subtree fields), needs the engine's own
 * rules and arithmetic for the nodes it searches: which nodes are searched
 * and split, a node criterion's terms, the index sort's order, the rule of a
 * cut, intervals that hold the literal criterion of cuts from approximate
 * sums of their children (however those sums were added up), and the whole
 * search of a categorical node from its counts. Each routine here is the
 * engine's own code, so that the tree the host assembles is the engine's,
 * bit for bit.
 *
 * Conventions are those of vorn/tree.h: plain C types, nothing thrown, no
 * state kept between calls. Routines that read a control read only the
 * fields they name.
 */
#ifndef VORN_PIECES_H
#define VORN_PIECES_H

#include <stddef.h>
#include <stdint.h>

#include "vorn/tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ growth rules */

/* Whether the engine searches a node of `size` observations at `depth`
   (max_depth and min_size of the control): a tree's root whenever it has a
   cut (size >= 3), another node only where a split could be taken, which
   needs a root criterion above 0. `root_criterion` is the tree root's
   criterion with divisor 1. */
VORN_TREE_API int32_t vorn_tree_may_search(const vorn_tree_control *control, int32_t tree_root, int32_t size,
                                           int32_t depth, double root_criterion);

/* What a split removes from the total criterion: size (node criterion -
   split criterion), both with the node's size as divisor. */
VORN_TREE_API double vorn_tree_split_decrease(int32_t size, double node_criterion, double split_criterion);

/* Whether the engine splits a searched node (max_depth, min_size and
   min_decrease of the control): its search found a cut (left_size > 0)
   that lowers its finite criterion by at least min_decrease times the root
   criterion. Under max_leaves the engine splits such nodes best first. */
VORN_TREE_API int32_t vorn_tree_splittable(const vorn_tree_control *control, int32_t size, int32_t depth,
                                           double root_criterion, int32_t searched, int32_t left_size,
                                           double node_criterion, double split_criterion);

/* The bytes vorn_tree_grow holds at its peak for n x p data under this
   control (criterion, categories, variable_kinds, threads), besides the
   data itself. */
VORN_TREE_API double vorn_tree_bytes(int32_t n, int32_t p, const vorn_tree_control *control);

/* ------------------------------------------------- the literal arithmetic */

/* One variable's term of the node criterion over `count` >= 1 values in
   the order given: its variance by the library's two passes (kind 0), or
   the entropy of its codes 1..kind (kind >= 1). The node criterion of
   observations whose variables' values are given in one order is
   vorn_criterion_from_terms of the p terms. VORN_OUT_OF_MEMORY when the
   entropy's table of kind cells cannot be had; VORN_INVALID_INPUT for a
   count below 1 or a kind below 0. */
VORN_TREE_API vorn_status vorn_variable_term(const double *values, int32_t count, int32_t kind, double *term);

/* The two passes of one variable's variance (its term under the continuous
   criterion) over values that come in pieces, or through an order of
   positions: vorn_add_values adds `count` values to *sum in their order
   (values[order[i]] when order is not null, else values[i]); the mean of N
   values is vorn_pass_mean of their sum; vorn_add_deviations adds each
   value's deviation from that mean to *e and its square to *q, in order;
   vorn_pass_variance gives the variance of the N values from e and q. Sums
   start at 0 and each pass may be continued piece after piece: the result is
   the library's variance of the values in that order, bit for bit. */
VORN_TREE_API void vorn_add_values(double *sum, const double *values, const uint32_t *order, int64_t count);
VORN_TREE_API double vorn_pass_mean(double sum, int64_t count);
VORN_TREE_API void vorn_add_deviations(double *e, double *q, double mean, const double *values,
                                       const uint32_t *order, int64_t count);
VORN_TREE_API double vorn_pass_variance(double e, double q, int64_t count);

/* The node criterion of `count` observations from its p variables' terms,
   added in variable order: times count - 1 (kind 0) or count (kind >= 1),
   then divided by the divisor. */
VORN_TREE_API double vorn_criterion_from_terms(const double *terms, int32_t p, int32_t count, int32_t kind,
                                               int32_t divisor);

/* The index sort's order of `count` >= 1 values (the library's indexx, ties
   in its own order, which depends on every value): order[r] is the 0-based
   position of the value at rank r. */
VORN_TREE_API void vorn_index_order(const double *values, int32_t count, uint32_t *order);

/* A cut between sorted neighbours below < above: its threshold (the two
   added, then halved) and its rule, value < cutpoint goes left, or value <=
   cutpoint where inclusive is 1; the rule sends exactly the values up to
   `below` left, also where the threshold rounds to one of the two. */
VORN_TREE_API void vorn_cut_of(double below, double above, double *threshold, double *cutpoint,
                               int32_t *inclusive);

/* ------------------------------------- the continuous filter of a node */

/* The continuous criterion's cuts of a node of `node_size` observations and
   p variables, bounded from approximate sums of each child:
     count, the child's observations;
     z, a computed sum over them of r_i = fl(sum over v in order of
       fl(y_iv * y_iv)), y_iv = fl(x_iv - c_v) with one centre c_v per
       variable for the whole node;
     sums, the p computed sums over them of y_iv.
   The sums may be formed by any order of rounded additions (in pieces on
   several machines, added up in any order), each starting from 0.
   `largest` holds the p largest magnitudes max |x_v| over the node.

   The filter's bound holds for nodes whose values lie in its range (every
   literal value finite, the largest magnitude at least 2^-400):
   vorn_filter_range says whether the node does (1) or not (0); outside it,
   the intervals are the whole line. */
VORN_TREE_API int32_t vorn_filter_range(int32_t node_size, int32_t p, const double *largest);

/* For each of `cuts` cuts, an interval [low, high] that holds the literal
   split criterion (divisor node_size) of the cut whose children have the
   left and the right sums; left_sums and right_sums hold p sums per cut,
   cut after cut. */
VORN_TREE_API void vorn_cut_intervals(int64_t cuts, int32_t p, int32_t node_size, const double *largest,
                                      const double *left_count, const double *left_z, const double *left_sums,
                                      const double *right_count, const double *right_z,
                                      const double *right_sums, double *low, double *high);

/* For each of `gaps` runs of observations between two cuts (a gap: the
   observations whose values of the split variable lie between those of two
   cuts, `gap_count` of them with computed z `gap_z`), a value at or below
   the literal split criterion of every cut inside the gap: such a cut's
   left child holds the observations before the gap and a part of it, its
   right child the rest of it and those after. `before_*` and `after_*` are
   the sums of the observations before and after the gap, as in
   vorn_cut_intervals (a count of 0 for none). */
VORN_TREE_API void vorn_gap_low_ends(int64_t gaps, int32_t p, int32_t node_size, const double *largest,
                                     const double *before_count, const double *before_z,
                                     const double *before_sums, const double *after_count,
                                     const double *after_z, const double *after_sums, const double *gap_count,
                                     const double *gap_z, double *low);

/* ----------------------------------------- a categorical node from counts */

/* The findings of one node, as the tree's arrays hold them. */
typedef struct vorn_node_findings {
    double criterion;      /* divisor 1 */
    double node_criterion; /* divisor n */
    int32_t searched;
    /* When searched: the search's answer. The variable is 0-based; the
       threshold is NaN for a subset split; left_size is 0 when no split
       lowers the criterion (then variable 0, the node criterion and the
       default threshold). */
    int32_t variable;
    double threshold;
    double split_criterion;
    int32_t left_size;
    double cutpoint;       /* NaN unless a cut is taken */
    int32_t inclusive;
    int32_t subset;        /* 1 for a subset split: `sides` says which codes go left */
} vorn_node_findings;

/* The categorical criterion's node of n observations and p variables with
   codes 1..categories (k), from its pair counts: pair_counts[(j k + a) p k +
   v k + b] observations carry code a + 1 of variable j and code b + 1 of
   variable v (the diagonal blocks j = v hold each variable's own counts).
   The criterion only, or with `search` the node's search as the engine
   makes it (control's min_size and variable_kinds: cuts along the codes,
   subsets of a factor's levels, or their ordered prefixes). sides, when not
   null, receives k entries: 1 for a code that goes left in a subset split,
   0 otherwise. VORN_INVALID_INPUT when the counts are not those of n
   observations or the control is not categorical. */
VORN_TREE_API vorn_status vorn_counted_node(int32_t n, int32_t p, const int64_t *pair_counts,
                                            const vorn_tree_control *control, int32_t search,
                                            vorn_node_findings *findings, uint8_t *sides,
                                            vorn_message *message);

/* ----------------------------------------------------- a split's surrogates */

/* One surrogate split of a primary split, as the tree's arrays hold it. */
typedef struct vorn_surrogate {
    int32_t variable;      /* 0-based */
    int32_t subset;        /* 1: an unordered factor's levels (then level sides), 0: a cut */
    double threshold;      /* a cut's midpoint threshold; NaN for a subset */
    double cutpoint;       /* a cut's rule: value < cutpoint, or <= where inclusive; NaN for a subset */
    int32_t inclusive;
    int32_t low_left;      /* a cut: 1 when its low side goes left */
    int32_t agreeing;      /* rows observed on both that it sends the primary's way */
    int32_t observed;      /* rows observed on both */
    int32_t primary_left;  /* of those, the rows the primary sends left */
} vorn_surrogate;

/* The surrogate candidate of one variable for a primary split of a node of
   `count` observations, as the engine's surrogate search finds it:
   `values` holds the variable's values over the node (NaN where missing),
   `primary_sides` the primary's side of each observation (0 where it
   misses the split's variable, 1 left, 2 right), both in the same order;
   `kind` is the variable's vorn_variable_kind and `categories` its codes
   (read for a factor only). *kept is 1 when the candidate is one of the
   split's surrogates if it ranks high enough (it sends two or more of the
   rows observed on both each way and agrees on more of them than the
   blind rule), else 0. For a factor, `level_sides` receives `categories`
   entries: 0 for a level absent from those rows, 1 left, 2 right. The
   candidate's variable is left as 0 for the caller to set. */
VORN_TREE_API vorn_status vorn_surrogate_candidate(const double *values, const uint8_t *primary_sides,
                                                   int32_t count, int32_t kind, int32_t categories,
                                                   int32_t *kept, vorn_surrogate *candidate,
                                                   uint8_t *level_sides, vorn_message *message);

/* The split's surrogates among `count` kept candidates of distinct
   variables: `order` receives the positions of the first min(count,
   capacity) in the engine's rank order (more agreeing rows first, then the
   lower variable); returns their number. */
VORN_TREE_API int32_t vorn_rank_surrogates(const vorn_surrogate *candidates, int32_t count, int32_t capacity,
                                           int32_t *order);

#ifdef __cplusplus
}
#endif

#endif /* VORN_PIECES_H */
