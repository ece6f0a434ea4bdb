# Pruning keeps the top of a tree: its nodes, cuts and numbers are the
# original's, and the nodes that lose their split become leaves.
prune_tree <- function(tree, k = NULL, min_decrease = NULL) {
  check_tree(tree)
  if (is.null(k) == is.null(min_decrease))
    fail("prune_tree() needs exactly one of `k` (the number of clusters) and `min_decrease`")
  frame <- tree$frame
  if (!is.null(k)) {
    k <- check_k(tree, k, several = FALSE)
    splits <- split_order(tree)[seq_len(k - 1L)]
  } else {
    min_decrease <- check_number(min_decrease, "min_decrease", 0, 1)
    splits <- splits_kept(frame, min_decrease)
    tree$control$min_decrease <- max(tree$control$min_decrease, min_decrease)
  }
  keep_split <- seq_len(nrow(frame)) %in% splits
  keep <- c(TRUE, keep_split[frame$parent[-1L]])
  pruned_tree(tree, keep, keep_split)
}

# The splits that the rule min_decrease lets through, from the root down: a
# split stays when its parent's does and it lowers the criterion enough, as
# grow_tree() would have decided.
splits_kept <- function(frame, min_decrease) {
  kept <- logical(nrow(frame))
  root_total <- frame$criterion[1L]
  for (id in which(!frame$leaf)) {
    parent_kept <- id == 1L || kept[frame$parent[id]]
    kept[id] <- parent_kept && decrease_enough(frame$n[id], frame$node_criterion[id],
                                               frame$split_criterion[id], min_decrease,
                                               root_total)
  }
  which(kept)
}

pruned_tree <- function(tree, keep, keep_split) {
  frame <- tree$frame
  renumber <- cumsum(keep)
  leaves <- observation_leaves(tree)
  new_leaf <- integer(nrow(frame))
  for (id in which(keep & !keep_split)) new_leaf[subtree(frame, id)] <- id
  cut <- keep & !keep_split & !frame$leaf
  frame[cut, c("variable", "threshold", "cutpoint", "inclusive", "split_criterion")] <- NA
  frame$left_levels[cut] <- list(integer(0))
  if (!is.null(frame$surrogates)) {
    frame[cut, c("observed_left", "observed_right", "blind_left")] <- NA
    frame$surrogates[cut] <- list(frame$surrogates[[1L]][0L, ])
  }
  frame$leaf <- !keep_split
  frame <- frame[keep, , drop = FALSE]
  frame$parent <- c(0L, renumber[frame$parent[-1L]])
  children <- split_children(frame$parent)
  frame$left <- children$left
  frame$right <- children$right
  rownames(frame) <- NULL
  leaf_number <- cumsum(frame$leaf)
  tree$frame <- frame
  tree$where <- stats::setNames(leaf_number[renumber[new_leaf[leaves]]], tree$rownames)
  tree
}
