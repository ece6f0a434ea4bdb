# The nested partitions of a tree. A cut into k clusters starts from the
# root as the one cluster and k - 1 times replaces the cluster that stands
# highest (the largest criterion with divisor 1, the lower node number on a
# tie) by its two children. Heights never rise towards the leaves, so this is
# the cut of the tree's dendrogram at one height, and the cut into k + 1
# clusters refines the cut into k. Clusters are numbered 1..k from left to
# right; with k the number of leaves they are the leaves' numbers.

# Inner nodes in the order the cuts split them.
split_order <- function(tree) {
  h <- node_heights(tree)
  inner <- which(!tree$frame$leaf)
  inner[order(-h[inner], inner)]
}

# The nodes of the cut into k clusters, from left to right (disjoint
# subtrees follow each other in preorder).
cluster_nodes <- function(tree, k, order = split_order(tree)) {
  frame <- tree$frame
  splits <- order[seq_len(k - 1L)]
  sort(setdiff(c(1L, frame$left[splits], frame$right[splits]), splits))
}

# The cluster (1..k) of every node at or below a cluster's node; NA above.
cluster_of_nodes <- function(tree, k) {
  frame <- tree$frame
  of <- rep(NA_integer_, nrow(frame))
  clusters <- cluster_nodes(tree, k)
  of[clusters] <- seq_along(clusters)
  for (id in seq_len(nrow(frame))[-1L])
    if (is.na(of[id])) of[id] <- of[frame$parent[id]]
  of
}

leaf_count <- function(tree) sum(tree$frame$leaf)

check_k <- function(tree, k) check_wholes(k, "k", 1L, leaf_count(tree))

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
  frame <- tree$frame
  leaves <- leaf_count(tree)
  within <- vapply(seq_len(leaves), function(k)
    sum(frame$criterion[cluster_nodes(tree, k, order)]), numeric(1))
  split <- c(NA_integer_, order)
  data.frame(k = seq_len(leaves), criterion = within,
             explained = 1 - within / within[1L],
             decrease = c(NA, within[-leaves] - within[-1L]),
             node = split, variable = tree$names[frame$variable[split]])
}

cut_tree <- function(tree, k = NULL, h = NULL) {
  check_tree(tree)
  if (is.null(k) && is.null(h))
    fail("cut_tree() needs `k` (numbers of clusters) or `h` (heights at which to cut)")
  k <- if (!is.null(k)) check_k(tree, k) else clusters_at_height(tree, h)
  leaves <- row_leaves(tree)
  columns <- lapply(k, function(one) cluster_of_nodes(tree, one)[leaves])
  if (length(k) == 1L)
    return(by_observation(columns[[1L]], tree$na_action, tree$rownames))
  result <- vapply(columns, by_observation, integer(length(tree$where)),
                   omitted = tree$na_action, rownames = NULL)
  dim(result) <- c(length(tree$where), length(k))
  dimnames(result) <- list(tree$rownames,
                           if (is.null(h) || length(h) == 0L) as.character(k) else as.character(h))
  result
}
