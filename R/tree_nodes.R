# The structure of a grown tree, read from its frame and `where` alone: which
# rows a node holds, its subtree, its height, its position in a drawing.

# In preorder a node's subtree is the run of nodes from it to the last one
# before the next node at its depth or above.
subtree <- function(frame, id) {
  later <- which(frame$depth[-seq_len(id)] <= frame$depth[id])
  last <- if (length(later) == 0L) nrow(frame) else id + later[1L] - 1L
  id:last
}

# Leaf node of each row of `x` the tree was grown from (NA for rows dropped
# by na_action).
observation_leaves <- function(tree) which(tree$frame$leaf)[tree$where]

# The row of `x` that each row of the tree's data holds: the complete rows,
# each repeated as often as its frequency weight says.
data_rows <- function(tree) {
  kept <- seq_along(tree$where)
  if (length(tree$na_action) > 0L) kept <- kept[-tree$na_action]
  if (is.null(tree$weights)) kept else rep(kept, tree$weights[kept])
}

# The rows of `x` the tree counts: the complete rows, with frequency weights
# those of positive weight.
counted_rows <- function(tree) {
  kept <- seq_along(tree$where)
  if (length(tree$na_action) > 0L) kept <- kept[-tree$na_action]
  if (is.null(tree$weights)) kept else kept[tree$weights[kept] > 0L]
}

# For each of counted_rows(), the row of the tree's data that holds it (its
# first copy).
first_copies <- function(tree) {
  if (is.null(tree$weights)) return(seq_len(nrow(tree$data)))
  copies <- tree$weights[counted_rows(tree)]
  cumsum(copies) - copies + 1L
}

# Leaf node of each row of the tree's data.
row_leaves <- function(tree) observation_leaves(tree)[data_rows(tree)]

# Rows of the tree's data that a node holds: those in its subtree's leaves.
node_observations <- function(tree, id, leaves = row_leaves(tree)) {
  if (id == 1L) return(seq_along(leaves))
  which(leaves %in% subtree(tree$frame, id))
}

# The kind of each variable, "continuous" or "categorical".
variable_kinds <- function(tree) unname(tree$kinds)

# Codes of a factor variable that occur among `values`, ascending.
present_codes <- function(values) sort(unique(values))

# Horizontal positions: leaves at 1, 2, ... from left to right, each inner
# node midway between its two children.
node_positions <- function(frame) {
  at <- numeric(nrow(frame))
  at[frame$leaf] <- seq_len(sum(frame$leaf))
  for (id in rev(which(!frame$leaf)))
    at[id] <- (at[frame$left[id]] + at[frame$right[id]]) / 2
  at
}

# Nodes whose observations are all alike in every variable. Their criterion
# is 0 in exact arithmetic; the library's value can differ from 0 in the last
# bits (a categorical share is n additions of 1/n), and print() shows 0.
pure_nodes <- function(tree) {
  frame <- tree$frame
  leaves <- row_leaves(tree)
  ids <- which(frame$leaf)
  low <- high <- matrix(0, length(ids), ncol(tree$data))
  # Missing values left out: a variable missing on every row of a node adds
  # nothing to its criterion (Inf and -Inf stand for none).
  lowest <- function(v) suppressWarnings(min(v, na.rm = TRUE))
  highest <- function(v) suppressWarnings(max(v, na.rm = TRUE))
  for (j in seq_len(ncol(tree$data))) {
    low[, j] <- tapply(tree$data[, j], factor(leaves, ids), lowest)
    high[, j] <- tapply(tree$data[, j], factor(leaves, ids), highest)
  }
  vapply(seq_len(nrow(frame)), function(id) {
    inside <- ids %in% subtree(frame, id)
    lo <- apply(low[inside, , drop = FALSE], 2, min)
    hi <- apply(high[inside, , drop = FALSE], 2, max)
    all(lo == hi | lo > hi)
  }, logical(1))
}
