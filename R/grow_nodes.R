# Grows the nodes of a divisive clustering tree: the root holds every
# observation, and each node is split by the library's best split of its own
# observations (rows in the data's order) until a stopping rule holds. Nodes
# are numbered in preorder (a node, then its left subtree, then its right
# subtree), so the root is node 1 and a parent always precedes its children.
#
# Returns the frame, one row per node: parent (0 for the root), depth, n,
# criterion (divisor 1), node_criterion (divisor n), and for split nodes the
# library's variable, threshold and split_criterion (divisor n) with the rule
# cutpoint/inclusive that reproduces the cut; leaf, left and right. `where`
# is the leaf node of each row of `data`.
grow_nodes <- function(data, kind, control) {
  n <- nrow(data)
  root_total <- native_criterion(data, kind, 1L)
  nodes <- list()
  where <- integer(n)
  stack <- list(list(rows = seq_len(n), depth = 0L, parent = 0L))
  while (length(stack) > 0L) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    id <- length(nodes) + 1L
    rows <- node$rows
    sub <- data[rows, , drop = FALSE]
    size <- length(rows)
    record <- list(parent = node$parent, depth = node$depth, n = size,
                   criterion = native_criterion(sub, kind, 1L),
                   node_criterion = native_criterion(sub, kind, size),
                   variable = NA_integer_, threshold = NA_real_,
                   cutpoint = NA_real_, inclusive = NA,
                   split_criterion = NA_real_)
    cut <- try_split(sub, kind, record, control, root_total)
    if (is.null(cut)) {
      where[rows] <- id
    } else {
      record[names(cut$fields)] <- cut$fields
      # Right pushed first so that the left subtree is numbered first.
      stack[[length(stack) + 1L]] <- list(rows = rows[!cut$left], depth = node$depth + 1L,
                                          parent = id)
      stack[[length(stack) + 1L]] <- list(rows = rows[cut$left], depth = node$depth + 1L,
                                          parent = id)
    }
    nodes[[id]] <- record
  }
  list(frame = node_frame(nodes), where = where)
}

node_frame <- function(nodes) {
  fields <- names(nodes[[1L]])
  frame <- as.data.frame(stats::setNames(lapply(fields, function(f)
    unlist(lapply(nodes, `[[`, f), use.names = FALSE)), fields))
  frame$leaf <- is.na(frame$variable)
  children <- split_children(frame$parent)
  frame$left <- children$left
  frame$right <- children$right
  frame
}

# The library's best split of one node, if every stopping rule lets it
# through: NULL for a leaf, otherwise the split's fields and its left set.
try_split <- function(sub, kind, record, control, root_total) {
  size <- record$n
  g <- record$node_criterion
  if (record$depth >= control$max_depth || size < 2L * control$min_size || size < 4L ||
      !(root_total > 0) || !is.finite(g))
    return(NULL)
  answer <- split_node(sub, kind, g)
  if (!answer$found) return(NULL)
  c <- answer$criterion
  if (!decrease_enough(size, g, c, control$min_decrease, root_total)) return(NULL)
  n_left <- sum(answer$left)
  if (n_left < control$min_size || size - n_left < control$min_size) return(NULL)
  list(left = answer$left,
       fields = list(variable = answer$variable, threshold = answer$threshold,
                     cutpoint = answer$cutpoint, inclusive = answer$inclusive,
                     split_criterion = c))
}

# The rule `min_decrease`: a node of `size` observations with node criterion
# g and split criterion c (both divided by size) is split only when the split
# lowers the tree's total criterion by at least that share of the root's.
decrease_enough <- function(size, g, c, min_decrease, root_total) {
  !(size * (g - c) < min_decrease * root_total)
}

# The library's best split of one node whose node criterion (divisor n) is g,
# with the partition it implies: `found` when a cut lowers the criterion,
# then `left` (the rows that go left) and the rule cutpoint/inclusive.
split_node <- function(data, kind, g) {
  answer <- native_split(data, kind)
  result <- c(answer, list(found = isTRUE(answer$criterion < g), left = NULL,
                           cutpoint = NA_real_, inclusive = NA))
  if (result$found) {
    cut <- rebuild_cut(data, answer$variable, answer$threshold, answer$criterion, kind)
    result[c("left", "cutpoint", "inclusive")] <- cut[c("left", "cutpoint", "inclusive")]
  }
  result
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
