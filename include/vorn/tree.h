/*
 * vorn tree engine: a whole divisive clustering tree grown in one call.
 *
 * Plain C interface of libvorn_tree, beside the library's own vorn.h. Every
 * node is split exactly as the library's best-split search splits that
 * node's observations (with a smallest child of min_size), on as many
 * threads as the caller allows, and the tree is the same, bit for bit, for
 * every thread count.
 *
 * Conventions:
 *  - Nothing crosses this interface but plain C types. Every call returns a
 *    vorn_status; a message, when the caller passes room for one, says why a
 *    call was refused. No call ends the process or throws.
 *  - The data matrix is n x p doubles, column-major: observation i of
 *    variable j (both 0-based) at data[i + j * n]. It is only read, and only
 *    during the call.
 *  - A grown tree is an opaque handle whose results are flat arrays owned by
 *    the handle, valid until vorn_tree_free: node fields are arrays of one
 *    entry per node, nodes in preorder (a node, its left subtree, its right
 *    subtree) and numbered from 0; -1 stands for "none".
 *  - The host's hooks (cancellation check, progress report) are called on
 *    the calling thread only, between units of work; no other thread ever
 *    calls into the host.
 *  - The engine keeps no state between calls; calls on different threads
 *    are independent.
 */
#ifndef VORN_TREE_H
#define VORN_TREE_H

#include <stddef.h>
#include <stdint.h>

#if defined(VORN_BUILDING_LIBRARY) && defined(__GNUC__)
#define VORN_TREE_API __attribute__((visibility("default")))
#else
#define VORN_TREE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ status */

/* What a call of the engine ended in. The values are fixed. */
typedef enum vorn_status {
    VORN_OK = 0,
    /* The input was refused before any other work; the message says which
       argument or which variable and value. */
    VORN_INVALID_INPUT = 1,
    /* Scratch memory could not be had; everything the call held is
       released, and the message says how many bytes the tree needs. */
    VORN_OUT_OF_MEMORY = 2,
    /* A node whose values the fast search cannot take is too large for the
       straightforward search. Not returned by this version, which answers
       every such node; kept so that the values stay fixed. */
    VORN_NODE_TOO_LARGE = 3,
    /* The host's cancellation check asked the call to stop. */
    VORN_CANCELLED = 4,
    /* A failure the engine did not foresee; the message says what. */
    VORN_INTERNAL_ERROR = 5
} vorn_status;

/* A short lower-case name of a status ("ok", "invalid input", ...); a
   static string, never null, also for values outside the enumeration
   (hence an int32_t: any value may be asked about). */
VORN_TREE_API const char *vorn_status_name(int32_t status);

/* Room for a message, passed by the caller and filled by value. */
#define VORN_MESSAGE_SIZE 256
typedef struct vorn_message {
    char text[VORN_MESSAGE_SIZE]; /* NUL-terminated; empty after success */
} vorn_message;

/* ----------------------------------------------------------------- control */

/* The criterion of a node: the within-node sum of squared deviations over
   every variable (continuous), or the node's size times the sum of its
   variables' category entropies (categorical, codes 1..categories), or for
   a table of several kinds of variable the weighted sum of each variable's
   term of its kind (mixed): sum over the continuous variables, in column
   order, of w_v var_v, times N - 1, plus the sum over the categorical ones
   of w_v H_v times N, divided by the divisor. With every variable of one
   kind and every weight 1 the mixed criterion is that kind's, bit for bit. */
typedef enum vorn_criterion {
    VORN_CRITERION_CONTINUOUS = 0,
    VORN_CRITERION_CATEGORICAL = 1,
    VORN_CRITERION_MIXED = 2
} vorn_criterion;

/* How each variable is read and split. */
typedef enum vorn_variable_kind {
    /* A number, split by cuts between neighbouring values. */
    VORN_VARIABLE_CONTINUOUS = 0,
    /* Category codes 1..categories, split by cuts along the codes, as the
       library's split does (ordered factors, numeric codes). */
    VORN_VARIABLE_CODES = 1,
    /* An unordered factor: split by subsets of its levels, every partition of
       the levels present at a node for up to 16 of them, the prefixes of one
       ordering of the levels above that. */
    VORN_VARIABLE_FACTOR = 2,
    /* An unordered factor split by the prefixes of that ordering only. */
    VORN_VARIABLE_FACTOR_PREFIXES = 3
} vorn_variable_kind;

/* What a missing value (NaN) in the data means. */
typedef enum vorn_missing_values {
    /* Refused: a NaN or an infinite value is invalid input. */
    VORN_MISSING_REFUSED = 0,
    /* Missing: a NaN (any sign or payload, R's NA_real_ included) in any
       column is a missing value; infinite values are still refused. Every
       criterion takes each variable's term over the node's rows observed on
       it; a candidate of variable j is scored over the node's rows observed
       on j, with their number as divisor; the rows missing a split's
       variable are sent by the split's surrogate splits (at most
       max_surrogates, ranked by the rows they send the split's way), and a
       row none can place goes to the blind side, the side the split sends
       most of its observed rows to (the left on a tie). Without a NaN the
       tree is the one grown with VORN_MISSING_REFUSED, bit for bit. */
    VORN_MISSING_SURROGATES = 1
} vorn_missing_values;

/* Where a call stands, for the host's progress report. */
typedef enum vorn_stage {
    VORN_STAGE_CHECKING = 0, /* the input scan */
    VORN_STAGE_SORTING = 1,  /* each variable sorted once */
    VORN_STAGE_GROWING = 2,  /* rounds of node searches and partitions */
    VORN_STAGE_DONE = 3      /* reported once, at the end of a grown tree */
} vorn_stage;

typedef struct vorn_progress {
    int32_t stage;          /* a vorn_stage */
    int32_t depth;          /* depth of the nodes being searched (the root: 0) */
    int32_t rounds;         /* rounds of searches completed */
    int32_t nodes;          /* nodes in the tree so far */
    int32_t nodes_searched; /* nodes whose search has ended */
    int32_t leaves;         /* leaves of the tree so far */
    double elapsed_seconds; /* since the call began */
} vorn_progress;

/* Nonzero asks the call to stop: it then returns VORN_CANCELLED with
   everything released, within a few units of work. */
typedef int (*vorn_cancel_check)(void *host);
typedef void (*vorn_progress_report)(void *host, const vorn_progress *progress);

typedef struct vorn_tree_control {
    /* sizeof(vorn_tree_control), set by vorn_tree_control_init: fields added
       in later versions go at the end, and the engine reads only those that
       the caller's size covers. */
    uint32_t size;

    int32_t criterion;  /* a vorn_criterion */
    /* k >= 1 for the categorical criterion; 0 for the continuous one; under
       the mixed criterion the categories of every categorical variable when
       variable_categories is null (then >= 1 if there is one), else 0. */
    int32_t categories;
    /* Null: every variable of the criterion's own kind (continuous, or codes
       split by cuts); not null under the mixed criterion. Otherwise p
       entries of vorn_variable_kind: all continuous under the continuous
       criterion, all categorical (codes, factor or factor prefixes) under
       the categorical one, any under the mixed one. */
    const int32_t *variable_kinds;
    /* Null: every variable weighs 1, or under the mixed criterion the default
       weights: 1 / (the variable's term over the whole data), 0 for a
       variable constant there, so that every variable has the same share of
       the root's criterion (which, with divisor 1, is then about the number
       of non-constant variables). Otherwise p weights, finite and >= 0, under
       the mixed criterion; under the others they must all be 1. A variable of
       weight 0 adds nothing to any criterion and can still be split on. */
    const double *variable_weights;
    int32_t missing_values; /* a vorn_missing_values */

    int32_t min_size;    /* smallest child, at least 2 (default 2) */
    int32_t max_depth;   /* the root has depth 0 (default 4) */
    double min_decrease; /* a split must lower the criterion (divisor 1) by this
                            fraction of the root's at least, in [0, 1] (default 0) */
    int32_t max_leaves;  /* 0: no limit; otherwise grown best first to at most
                            this many leaves (default 0) */
    /* Workers at most, at least 1 (default 1). A worker is started only while
       each has enough work; the tree is the same for every count. */
    int32_t threads;

    /* Host hooks, each may be null; called on the calling thread only. The
       cancellation check is asked at most about every 10 ms; the progress
       report comes at most every progress_interval seconds. */
    vorn_cancel_check cancelled;
    vorn_progress_report progress;
    void *host;               /* passed back to both hooks */
    double progress_interval; /* seconds (default 0.25) */

    /* Under the mixed criterion, null (every categorical variable has
       `categories`) or p entries: each categorical variable's categories,
       >= 1 (an entry of a continuous variable is not read). Null otherwise. */
    const int32_t *variable_categories;

    /* Version 2: missing values. Callers of version 1 (whose size ends
       before these fields) get the defaults. */
    /* At most this many surrogate splits per split, >= 0 (default 5); read
       with VORN_MISSING_SURROGATES only. With 0 every row missing a split's
       variable goes to the blind side. */
    int32_t max_surrogates;

    /* Version 3: a subtree. Callers of versions 1 and 2 (whose size ends
       before these fields) get the defaults.

       A subtree of a tree grown in pieces, such as a tree whose top levels
       are grown across machines (vorn/pieces.h). When `subtree` is nonzero
       the data are the observations of one node of that larger tree, in the
       data's order: the call's root is that node, at depth `subtree_depth`
       of the larger tree, searched and split by the rules of an inner node
       (not the root's: a root is searched whenever it has a cut); max_depth
       counts from the larger tree's root, and the depths reported include
       `subtree_depth`; min_decrease is a fraction of `tree_root_criterion`,
       the larger tree's root criterion (divisor 1). The subtree is then the
       larger tree's below that node, bit for bit; under max_leaves it is
       grown best first on its own, the first max_leaves - 1 splits of the
       larger tree's best-first order that fall inside it. Under the mixed
       criterion a subtree needs variable_weights (the larger tree's: its
       default weights come from the whole table). Defaults 0, 0, 0. */
    int32_t subtree;
    int32_t subtree_depth;
    double tree_root_criterion;
} vorn_tree_control;

/* The size of a version 1 control (without the missing values' fields),
   and of a version 2 one (without the subtree's). */
#define VORN_TREE_CONTROL_SIZE_1 offsetof(vorn_tree_control, max_surrogates)
#define VORN_TREE_CONTROL_SIZE_2 offsetof(vorn_tree_control, subtree)

/* The defaults above, with size set. */
VORN_TREE_API void vorn_tree_control_init(vorn_tree_control *control);

/* The number of processors this process may run on (its CPU affinity), at
   least 1: a sensible default for threads. */
VORN_TREE_API int32_t vorn_available_processors(void);

/* -------------------------------------------------------------------- tree */

typedef struct vorn_tree vorn_tree;

/* Grows the tree of the n x p data. On VORN_OK *tree holds the grown tree,
   to be released with vorn_tree_free; otherwise *tree is null and, when
   message is not null, message->text says why. Invalid input (n < 1, p < 1,
   n p beyond 2^31 - 1, a control outside its range, an infinite value, a
   NaN unless missing values are VORN_MISSING_SURROGATES, a code that does
   not truncate to 1..its variable's categories) is refused before any other
   work. */
VORN_TREE_API vorn_status vorn_tree_grow(const double *data, int32_t n, int32_t p,
                                         const vorn_tree_control *control, vorn_tree **tree,
                                         vorn_message *message);

/* Releases a tree and every array it holds; null is accepted. */
VORN_TREE_API void vorn_tree_free(vorn_tree *tree);

VORN_TREE_API int32_t vorn_tree_node_count(const vorn_tree *tree);
VORN_TREE_API int32_t vorn_tree_observation_count(const vorn_tree *tree); /* n */
VORN_TREE_API int32_t vorn_tree_variable_count(const vorn_tree *tree);    /* p */

/* One entry per node. */
VORN_TREE_API const int32_t *vorn_tree_sizes(const vorn_tree *tree);   /* observations */
VORN_TREE_API const int32_t *vorn_tree_depths(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_parents(const vorn_tree *tree); /* -1 for the root */
VORN_TREE_API const int32_t *vorn_tree_lefts(const vorn_tree *tree);   /* -1 for a leaf */
VORN_TREE_API const int32_t *vorn_tree_rights(const vorn_tree *tree);  /* -1 for a leaf */
/* The node criterion with divisor 1, and with divisor n (the same bits as
   criterion / n). */
VORN_TREE_API const double *vorn_tree_criteria(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_node_criteria(const vorn_tree *tree);

/* The search's answer at every searched node, split or not: the variable
   (0-based; -1 where no search ran), the library's threshold and split
   criterion (divisor n; NaN where no search ran), and the observations the
   cut sends left (0 when no cut lowers the criterion). At a leaf that was
   searched these are the answer of the split that was not taken. */
VORN_TREE_API const int32_t *vorn_tree_variables(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_thresholds(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_split_criteria(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_left_sizes(const vorn_tree *tree);

/* The rule of a cut: value < cutpoint goes left, or value <= cutpoint where
   inclusive is 1. It sends exactly the node's left child left, also where
   the midpoint threshold rounds to one of the two values at the cut. NaN
   (and 0) for a subset split and where no cut is taken. */
VORN_TREE_API const double *vorn_tree_cutpoints(const vorn_tree *tree);
VORN_TREE_API const uint8_t *vorn_tree_inclusive(const vorn_tree *tree);

/* A subset split's codes (1..categories, ascending) that go left; every
   other code goes right, codes absent from the node included. The codes of
   node i are left_levels[offsets[i]] .. left_levels[offsets[i + 1] - 1]; a
   node with a cut, or a leaf, has none. offsets has node_count + 1 entries. */
VORN_TREE_API const int64_t *vorn_tree_left_level_offsets(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_left_levels(const vorn_tree *tree);

/* One entry per observation: the node number of its leaf. */
VORN_TREE_API const int32_t *vorn_tree_leaf_of(const vorn_tree *tree);

/* Missing values (VORN_MISSING_SURROGATES): how each split node places a
   row. A row whose split variable is observed goes by the split (its cut
   rule, or its left levels; with missing values left_sizes counts the
   observed rows sent left, and the child may hold more). Otherwise it goes
   by the first of the node's surrogates that can place it, in rank order:
   a surrogate cut places any observed value (value < cutpoint, or <= where
   inclusive, is its low side, which goes left where low_left is 1); a
   surrogate subset places the codes it lists, each to the side it gives.
   A row that none can place goes to the blind side. Trees grown without
   missing values have no surrogates and every blind side is left.

   Per node (node_count entries): the blind side (1: left, 0: right; 1 at a
   leaf), and the split variable's observed rows sent left and right (0 at
   a leaf). */
VORN_TREE_API const uint8_t *vorn_tree_blind_left(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_observed_lefts(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_observed_rights(const vorn_tree *tree);
/* Node i's surrogates are s = offsets[i] .. offsets[i + 1] - 1, in rank
   order; offsets has node_count + 1 entries. */
VORN_TREE_API const int64_t *vorn_tree_surrogate_offsets(const vorn_tree *tree);
VORN_TREE_API int64_t vorn_tree_surrogate_count(const vorn_tree *tree);
/* Per surrogate: its variable (0-based), whether it is a subset of an
   unordered factor's levels (1) or a cut (0), a cut's midpoint threshold,
   its rule (cutpoint, inclusive) and low_left (NaN, 0 and 0 for a subset);
   among the rows observed on both the split variable and its own: how many
   it sends the split's way (agreeing), their number (observed), and how
   many of them the split sends left (primary_lefts). */
VORN_TREE_API const int32_t *vorn_tree_surrogate_variables(const vorn_tree *tree);
VORN_TREE_API const uint8_t *vorn_tree_surrogate_subsets(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_surrogate_thresholds(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_surrogate_cutpoints(const vorn_tree *tree);
VORN_TREE_API const uint8_t *vorn_tree_surrogate_inclusive(const vorn_tree *tree);
VORN_TREE_API const uint8_t *vorn_tree_surrogate_low_left(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_surrogate_agreeing(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_surrogate_observed(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_surrogate_primary_lefts(const vorn_tree *tree);
/* A subset surrogate's codes (ascending) and the side of each (1: left,
   0: right): surrogate s's are levels[level_offsets[s]] ..
   levels[level_offsets[s + 1] - 1]; a code it does not list cannot be
   placed by it. level_offsets has surrogate_count + 1 entries. */
VORN_TREE_API const int64_t *vorn_tree_surrogate_level_offsets(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_surrogate_levels(const vorn_tree *tree);
VORN_TREE_API const uint8_t *vorn_tree_surrogate_level_left(const vorn_tree *tree);

/* The table the tree was grown of: its criterion (a vorn_criterion), and per
   variable (p entries) its vorn_variable_kind (the criterion's own kind where
   none was given), its categories (0 for a continuous variable) and the
   weight its terms took in every criterion of the tree (the default weights
   where none were given; 1 under the continuous and categorical criteria). */
VORN_TREE_API int32_t vorn_tree_criterion(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_variable_kinds(const vorn_tree *tree);
VORN_TREE_API const int32_t *vorn_tree_variable_categories(const vorn_tree *tree);
VORN_TREE_API const double *vorn_tree_variable_weights(const vorn_tree *tree);

#ifdef __cplusplus
}
#endif

#endif /* VORN_TREE_H */
