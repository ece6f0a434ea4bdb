# A divisive clustering tree: the root holds every observation, and each node
# is split by the library's best split of its own observations until a
# stopping rule holds. Nodes are numbered in preorder (a node, then its left
# subtree, then its right subtree), so the root is node 1 and a parent always
# precedes its children.
grow_tree <- function(x, criterion = c("continuous", "categorical"), k = NULL,
                      min_size = 5, max_depth = 4, min_decrease = 0.01,
                      max_leaves = NULL, threads = default_threads()) {
  prepared <- prepare(x, criterion, k, minimum = 2L, why = " for a tree")
  control <- list(min_size = check_whole(min_size, "min_size", 2L),
                  max_depth = check_whole(max_depth, "max_depth", 0L),
                  min_decrease = check_number(min_decrease, "min_decrease", 0, 1),
                  max_leaves = if (is.null(max_leaves)) 0L
                               else check_whole(max_leaves, "max_leaves", 1L),
                  threads = check_whole(threads, "threads", 1L))
  grown <- grow_nodes(prepared$data, prepared$kind, control)
  members <- lapply(seq_len(nrow(grown$frame)), function(id) integer())
  leaves <- which(grown$frame$leaf)
  for (id in leaves) members[[id]] <- which(grown$where == id)
  for (id in rev(seq_len(nrow(grown$frame)))) {
    parent <- grown$frame$parent[id]
    if (parent > 0L) members[[parent]] <- sort(c(members[[parent]], members[[id]]))
  }
  structure(list(frame = grown$frame, where = grown$where, members = members,
                 data = prepared$data, names = prepared$names, levels = prepared$levels,
                 criterion = prepared$criterion, kind = prepared$kind,
                 control = control[c("min_size", "max_depth", "min_decrease", "max_leaves")],
                 call = match.call()),
            class = "vorn_tree")
}

# Threads for the tree engine: getOption("vorn.threads"), else the cores
# available, two at most under R CMD check's core limit.
default_threads <- function() {
  threads <- getOption("vorn.threads")
  if (is.null(threads)) {
    threads <- parallel::detectCores(logical = TRUE)
    if (is.na(threads) || threads < 1L) threads <- 1L
    if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) threads <- min(threads, 2L)
  }
  threads
}

# The whole tree from the native engine: each node split as the library
# splits its own observations, children at least `min_size`. Returns the
# frame (nodes in preorder) and each observation's leaf.
grow_nodes <- function(data, kind, control) {
  grown <- native(C_vorn_grow_tree, data, kind, control$min_size, control$max_depth,
                  control$min_decrease, control$max_leaves, control$threads, call = TRUE)
  leaf <- grown$left == 0L
  split_or_na <- function(v) ifelse(leaf, NA, v)
  frame <- data.frame(parent = grown$parent, depth = grown$depth, n = grown$n,
                      criterion = grown$criterion, node_criterion = grown$node_criterion,
                      variable = split_or_na(grown$variable),
                      threshold = split_or_na(grown$threshold),
                      cutpoint = split_or_na(grown$cutpoint),
                      inclusive = split_or_na(grown$inclusive),
                      split_criterion = split_or_na(grown$split_criterion),
                      leaf = leaf,
                      left = ifelse(leaf, NA_integer_, grown$left),
                      right = ifelse(leaf, NA_integer_, grown$right))
  list(frame = frame, where = grown$leaf_of, root = grown)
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
