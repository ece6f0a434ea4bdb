# The nested partitions of a tree, in the order in which growth best first
# (grow_tree(max_leaves = k)) makes them: starting from the root as the one
# cluster, the cluster whose split lowers the total criterion most is split
# next, by the tree engine's measure n x (node criterion - split criterion)
# and its arithmetic; among equal decreases the cluster made first. So the
# cut into k clusters is the tree that max_leaves = k grows, and the cut into
# k + 1 clusters refines the cut into k. Clusters are numbered 1..k from left
# to right; with k the number of leaves they are the leaves' numbers.

# Inner nodes in the order the cuts split them.
split_order <- function(tree) {
  frame <- tree$frame
  decrease <- frame$n * (frame$node_criterion - frame$split_criterion)
  open <- 1L  # the current clusters, in the order they were made
  order <- integer(0)
  repeat {
    splittable <- open[!frame$leaf[open]]
    if (length(splittable) == 0L) break
    best <- splittable[which.max(decrease[splittable])]
    order <- c(order, best)
    open <- c(open[open != best], frame$left[best], frame$right[best])
  }
  order
}

# The total criterion (divisor 1) of the partitions k = 1, ..., leaves. Each
# is added up in the tree's own order: a cluster counts its criterion, a node
# split above the clusters the total of its left child plus that of its
# right. A split changes only the totals of its node and the node's
# ancestors, so every partition is summed exactly so, in time proportional
# to the depth.
partition_totals <- function(tree, order = split_order(tree)) {
  frame <- tree$frame
  total <- frame$criterion
  totals <- c(total[1L], numeric(length(order)))
  for (i in seq_along(order)) {
    id <- order[i]
    repeat {
      total[id] <- total[frame$left[id]] + total[frame$right[id]]
      if (id == 1L) break
      id <- frame$parent[id]
    }
    totals[i + 1L] <- total[1L]
  }
  totals
}

# Node heights for drawing and cutting, as in a dendrogram: a split node
# stands at the total criterion of the partition its split refines, held at
# or below the height of the split before it (a split lowers the total, but
# rounding could raise it in the last bits), so heights fall along the order
# of the cuts and from every node to its children; leaves stand at 0. The
# root stands at its criterion, and cutting at a height h undoes every split
# above h: the partition of the fewest clusters whose total is at most h.
node_heights <- function(tree, order = split_order(tree)) {
  h <- numeric(nrow(tree$frame))
  h[order] <- cummin(partition_totals(tree, order)[seq_along(order)])
  h
}

# The nodes of the cut into k clusters, from left to right (disjoint
# subtrees follow each other in preorder).
cluster_nodes <- function(tree, k, order = split_order(tree)) {
  frame <- tree$frame
  splits <- order[seq_len(k - 1L)]
  sort(setdiff(c(1L, frame$left[splits], frame$right[splits]), splits))
}

# The cluster (1..k) of every node at or below a cluster's node; NA above.
cluster_of_nodes <- function(tree, k, order = split_order(tree)) {
  frame <- tree$frame
  of <- rep(NA_integer_, nrow(frame))
  clusters <- cluster_nodes(tree, k, order)
  of[clusters] <- seq_along(clusters)
  for (id in seq_len(nrow(frame))[-1L])
    if (is.na(of[id])) of[id] <- of[frame$parent[id]]
  of
}

leaf_count <- function(tree) sum(tree$frame$leaf)

# A number of clusters, or several, between 1 and the tree's leaves; a larger
# one is refused with the ways to grow a tree of more leaves.
check_k <- function(tree, k, several = TRUE) {
  leaves <- leaf_count(tree)
  wanted <- if (is.numeric(k) && length(k) > 0L && !anyNA(k)) max(k) else NA
  if (!is.na(wanted) && is.finite(wanted) && wanted == trunc(wanted) && wanted > leaves) {
    control <- tree$control
    fail("`k` must lie in 1..%d, the tree's number of leaves (got %s): for more clusters grow a larger tree, for example with max_leaves = %s, min_decrease = 0 and a larger max_depth (this tree: max_depth = %d, min_decrease = %s, min_size = %d)",
         leaves, format(wanted, digits = 15), format(wanted, digits = 15),
         control$max_depth, shown(control$min_decrease), control$min_size)
  }
  if (several) check_wholes(k, "k", 1L, leaves) else check_whole(k, "k", 1L, leaves)
}

# The number of clusters of the cut at height h: one more than the splits
# that stand above h, as for cutree().
clusters_at_height <- function(tree, h) {
  if (!is.numeric(h) || length(h) == 0L || anyNA(h))
    fail("`h` must be one or more heights (numbers)")
  inner <- node_heights(tree)[!tree$frame$leaf]
  vapply(h, function(at) 1L + sum(inner > at), integer(1))
}

partition_table <- function(tree) {
  check_tree(tree)
  order <- split_order(tree)
  within <- partition_totals(tree, order)
  leaves <- length(within)
  split <- c(NA_integer_, order)
  data.frame(k = seq_len(leaves), criterion = within,
             explained = 1 - within / within[1L],
             decrease = c(NA, within[-leaves] - within[-1L]),
             node = split, variable = tree$names[tree$frame$variable[split]])
}

cut_tree <- function(tree, k = NULL, h = NULL) {
  check_tree(tree)
  if (is.null(k) && is.null(h))
    fail("cut_tree() needs `k` (numbers of clusters) or `h` (heights at which to cut)")
  by_height <- is.null(k)
  k <- if (!by_height) check_k(tree, k) else clusters_at_height(tree, h)
  leaves <- observation_leaves(tree)
  order <- split_order(tree)
  columns <- lapply(k, function(one) cluster_of_nodes(tree, one, order)[leaves])
  if (length(k) == 1L) return(by_action(tree, stats::setNames(columns[[1L]], tree$rownames)))
  result <- matrix(unlist(columns, use.names = FALSE), length(leaves), length(k))
  dimnames(result) <- list(tree$rownames, as.character(if (by_height) h else k))
  by_action(tree, result)
}
