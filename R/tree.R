# A divisive clustering tree: the root holds every observation, and each node
# is split by the library's best split of its own observations until a
# stopping rule holds. Nodes are numbered in preorder (a node, then its left
# subtree, then its right subtree), so the root is node 1 and a parent always
# precedes its children.
grow_tree <- function(x, criterion = c("continuous", "categorical"), k = NULL,
                      min_size = 5, max_depth = 4, min_decrease = 0.01) {
  prepared <- prepare(x, criterion, k, minimum = 2L, why = " for a tree")
  min_size <- check_whole(min_size, "min_size", 2L)
  max_depth <- check_whole(max_depth, "max_depth", 0L)
  min_decrease <- check_number(min_decrease, "min_decrease", 0, 1)
  data <- prepared$data
  kind <- prepared$kind
  n <- nrow(data)

  root_total <- native_criterion(data, kind, 1L)
  nodes <- list()
  members <- list()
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
    cut <- try_split(sub, kind, record, min_size, max_depth, min_decrease, root_total)
    if (!is.null(cut)) {
      record[names(cut$fields)] <- cut$fields
      # Right pushed first so that the left subtree is numbered first.
      stack[[length(stack) + 1L]] <- list(rows = rows[!cut$left], depth = node$depth + 1L,
                                          parent = id)
      stack[[length(stack) + 1L]] <- list(rows = rows[cut$left], depth = node$depth + 1L,
                                          parent = id)
    }
    nodes[[id]] <- record
    members[[id]] <- rows
  }

  fields <- names(nodes[[1L]])
  frame <- as.data.frame(stats::setNames(lapply(fields, function(f)
    unlist(lapply(nodes, `[[`, f), use.names = FALSE)), fields))
  frame$leaf <- is.na(frame$variable)
  children <- split_children(frame$parent)
  frame$left <- children$left
  frame$right <- children$right
  where <- integer(n)
  for (id in which(frame$leaf)) where[members[[id]]] <- id

  structure(list(frame = frame, where = where, members = members, data = data,
                 names = prepared$names, levels = prepared$levels,
                 criterion = prepared$criterion, kind = kind,
                 control = list(min_size = min_size, max_depth = max_depth,
                                min_decrease = min_decrease),
                 call = match.call()),
            class = "vorn_tree")
}

# The library's best split of one node, if every stopping rule lets it
# through: NULL for a leaf, otherwise the split's fields and its left set.
try_split <- function(sub, kind, record, min_size, max_depth, min_decrease, root_total) {
  size <- record$n
  g <- record$node_criterion
  if (record$depth >= max_depth || size < 2L * min_size || size < 4L ||
      !(root_total > 0) || !is.finite(g))
    return(NULL)
  answer <- native_split(sub, kind)
  c <- answer$criterion
  if (!isTRUE(c < g)) return(NULL)  # no admissible cut lowers the criterion
  if (size * (g - c) < min_decrease * root_total) return(NULL)
  cut <- rebuild_cut(sub, answer$variable, answer$threshold, c, kind)
  n_left <- sum(cut$left)
  if (n_left < min_size || size - n_left < min_size) return(NULL)
  list(left = cut$left,
       fields = list(variable = answer$variable, threshold = answer$threshold,
                     cutpoint = cut$cutpoint, inclusive = cut$inclusive,
                     split_criterion = c))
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

# Node heights for drawing and cutting, as in a dendrogram: an inner node
# stands at its criterion (divisor 1), held at or below its parent's so that
# heights never rise towards the leaves (the criterion cannot rise, but
# rounding could make a child exceed its parent in the last bits); leaves
# stand at 0.
node_heights <- function(tree) {
  frame <- tree$frame
  h <- frame$criterion
  for (id in seq_len(nrow(frame))[-1L]) h[id] <- min(h[id], h[frame$parent[id]])
  h[frame$leaf] <- 0
  h
}
