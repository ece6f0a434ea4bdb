# Grows the nodes of a divisive clustering tree in one call of the native
# tree engine: the root holds every observation, and each node is split by
# the library's best split of its own observations (rows in the data's
# order) among the cuts that leave `min_size` or more on each side, until a
# stopping rule holds. Nodes are numbered in preorder (a node, then its left
# subtree, then its right subtree), so the root is node 1 and a parent always
# precedes its children.
#
# Returns the frame, one row per node: parent (0 for the root), depth, n,
# criterion (divisor 1), node_criterion (divisor n), and for split nodes the
# library's variable, threshold and split_criterion (divisor n) with the rule
# cutpoint/inclusive that reproduces the cut, or for a subset split of an
# unordered factor the codes it sends left (left_levels, a list column;
# integer(0) for a cut or a leaf, and cutpoint, threshold NaN); leaf, left and
# right; for split nodes the rows of the split variable observed and sent
# left and right, the blind side (blind_left) and the surrogates (a list
# column of tables, surrogate_tables()). `where` is the leaf node of each
# row of `data`, rows with missing values placed by the surrogates;
# `variable_weights` the weight each variable took (see engine_table()).
grow_nodes <- function(data, table, control, progress = FALSE) {
  grown <- native_tree(data, table, control, progress)
  leaf <- grown$left == 0L
  split_only <- function(v, missing) ifelse(leaf, missing, v)
  frame <- data.frame(parent = grown$parent, depth = grown$depth, n = grown$n,
                      criterion = grown$criterion, node_criterion = grown$node_criterion,
                      variable = split_only(grown$variable, NA_integer_),
                      threshold = split_only(grown$threshold, NA_real_),
                      cutpoint = split_only(grown$cutpoint, NA_real_),
                      inclusive = split_only(grown$inclusive, NA),
                      split_criterion = split_only(grown$split_criterion, NA_real_),
                      leaf = leaf,
                      left = split_only(grown$left, NA_integer_),
                      right = split_only(grown$right, NA_integer_))
  frame$left_levels <- ifelse(leaf, list(integer(0)), grown$left_levels)
  routing <- grown$surrogates
  frame$observed_left <- split_only(routing$observed_left, NA_integer_)
  frame$observed_right <- split_only(routing$observed_right, NA_integer_)
  frame$blind_left <- split_only(routing$blind_left, NA)
  frame$surrogates <- surrogate_tables(routing, leaf)
  list(frame = frame, where = grown$leaf_of, variable_weights = grown$variable_weights)
}

# The rule `min_decrease`: a node of `size` observations with node criterion
# g and split criterion c (both divided by size) is split only when the split
# lowers the tree's total criterion by at least that share of the root's.
decrease_enough <- function(size, g, c, min_decrease, root_total) {
  !(size * (g - c) < min_decrease * root_total)
}

# The library's best split of the data as one node (a tree of depth one):
# its node criterion (divisor n) and answer, `found` when a cut lowers the
# criterion, then `left` (the rows that go left) and the rule
# cutpoint/inclusive.
split_node <- function(data, table, threads, progress = FALSE, max_depth = 1L) {
  root <- native_tree(data, table, list(min_size = 2L, max_depth = max_depth, min_decrease = 0,
                                        max_leaves = 0L, threads = threads), progress)
  found <- root$left[1L] != 0L
  list(threshold = root$threshold[1L], variable = root$variable[1L],
       criterion = root$split_criterion[1L], node_criterion = root$node_criterion[1L],
       found = found, left = if (found) root$leaf_of == root$left[1L],
       cutpoint = if (found) root$cutpoint[1L] else NA_real_,
       inclusive = if (found) root$inclusive[1L] else NA,
       left_levels = if (found) root$left_levels[[1L]] else integer(0),
       root_criterion = root$criterion[1L])
}

# The table as the engine reads it: the criterion (0 continuous, 1
# categorical, 2 mixed), the categories of a categorical table, and per
# variable (each empty, or one entry per variable) its kind, its categories
# and its weight. A variable's kind: 0 continuous (numbers, under the
# continuous and mixed criteria), 1 codes cut along their order (ordered
# factors, numeric codes, and every factor with factor_splits = "order"), 2
# an unordered factor (character and logical columns included) split by
# subsets (every subset up to 16 levels present) or 3 by the prefixes of the
# level ordering only (factor_splits = "prefix"). Empty weights are 1 each,
# or under the mixed criterion the default weights.
engine_table <- function(prepared, factor_splits = "subset", variable_weights = NULL) {
  factor_splits <- check_choice(factor_splits, c("subset", "order", "prefix"), "factor_splits")
  criterion <- prepared$criterion
  kinds <- prepared$kinds
  unordered <- kinds == "factor" & factor_splits != "order"
  engine_kinds <- ifelse(kinds == "numeric" & criterion != "categorical", 0L, 1L)
  engine_kinds[unordered] <- if (factor_splits == "subset") 2L else 3L
  table <- list(criterion = match(criterion, c("continuous", "categorical", "mixed")) - 1L,
                categories = prepared$kind, kinds = integer(0), variable_categories = integer(0),
                weights = if (is.null(variable_weights)) double(0) else variable_weights)
  if (criterion == "mixed") {
    table$kinds <- as.integer(engine_kinds)
    table$variable_categories <- as.integer(prepared$variable_categories)
  } else if (criterion == "categorical" && any(unordered)) {
    table$kinds <- as.integer(engine_kinds)
  }
  table
}

# Variable weights, one per variable: a numeric vector in the variables'
# order, or named by every variable in any order; finite and >= 0.
check_variable_weights <- function(weights, names) {
  if (is.null(weights)) return(NULL)
  p <- length(names)
  if (!is.numeric(weights) || is.factor(weights) || !is.null(dim(weights)))
    fail("`variable_weights` must be a numeric vector, one weight per variable (it is %s)",
         shown_class(weights))
  given <- names(weights)
  if (!is.null(given) && all(given != "")) {
    unknown <- setdiff(given, names)
    if (length(unknown) > 0L)
      fail("`variable_weights` names %s, not among the variables (%s)",
           paste0("'", unknown, "'", collapse = ", "), paste0("'", names, "'", collapse = ", "))
    if (anyDuplicated(given))
      fail("`variable_weights` names '%s' more than once", given[duplicated(given)][1L])
    absent <- setdiff(names, given)
    if (length(absent) > 0L)
      fail("`variable_weights` gives no weight to %s: name every variable, or give one weight per variable in their order (0 leaves a variable out of the criterion)",
           paste0("'", absent, "'", collapse = ", "))
    weights <- weights[names]
  } else if (length(weights) != p) {
    fail("`variable_weights` must hold one weight per variable: %d variables, %d weights", p,
         length(weights))
  }
  bad <- which(is.na(weights) | !is.finite(weights) | weights < 0)
  if (length(bad) > 0L)
    fail("`variable_weights` must be finite and 0 or more: variable '%s' has %s", names[bad[1L]],
         shown(weights[[bad[1L]]]))
  stats::setNames(as.double(weights), names)
}

# Threads for the tree engine: getOption("vorn.threads"), else the
# processors this process may run on (its CPU affinity, as taskset, cgroups
# and job schedulers set it), two at most under R CMD check's core limit. A
# bad option is reported as the option, not as the `threads` argument the
# user did not give.
default_threads <- function() {
  threads <- getOption("vorn.threads")
  if (!is.null(threads)) return(check_threads_option(threads))
  threads <- .Call(C_vorn_processors)
  if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) threads <- min(threads, 2L)
  threads
}

check_threads_option <- function(value) {
  whole <- is.numeric(value) && length(value) == 1L && !is.na(value) && is.finite(value) &&
    value == trunc(value) && value >= 1 && value <= int_max
  if (!whole)
    fail("option `vorn.threads` must be a single whole number of at least 1 (it is %s); set it with options(vorn.threads = 2), or to NULL to use every core",
         shown_value(value))
  as.integer(value)
}

# Child ids from the parent column: in preorder the first child listed is the
# left one.
split_children <- function(parent) {
  m <- length(parent)
  left <- rep(NA_integer_, m)
  right <- rep(NA_integer_, m)
  for (id in seq_len(m)[-1L]) {
    p <- parent[id]
    if (is.na(left[p])) left[p] <- id else right[p] <- id
  }
  list(left = left, right = right)
}
