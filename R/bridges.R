# The tree in the forms other R tools read: a dendrogram of its leaves, an
# hclust of its observations, and a partykit party.

as.dendrogram.vorn_tree <- function(object, digits = 3L, ...) {
  frame <- object$frame
  h <- node_heights(object)
  number <- cumsum(frame$leaf)
  leaves <- row_leaves(object)
  build <- function(id) {
    if (frame$leaf[id]) {
      node <- number[id]
      attr(node, "members") <- 1L
      attr(node, "height") <- h[id]
      attr(node, "label") <- sprintf("%d (n=%d)", number[id], frame$n[id])
      attr(node, "leaf") <- TRUE
    } else {
      l <- build(frame$left[id])
      r <- build(frame$right[id])
      node <- list(l, r)
      ml <- attr(l, "members")
      attr(node, "members") <- ml + attr(r, "members")
      attr(node, "midpoint") <- (mid(l) + ml + mid(r)) / 2
      attr(node, "height") <- h[id]
    }
    if (id > 1L) attr(node, "edgetext") <- node_rule(object, id, digits, leaves)
    class(node) <- "dendrogram"
    node
  }
  mid <- function(d) if (isTRUE(attr(d, "leaf"))) 0 else attr(d, "midpoint")
  build(1L)
}

# An hclust whose objects are the rows the tree was grown from (with
# frequency weights, each row once, whatever its count): those of one leaf
# merge at height 0 (in their order in the data), and each split node merges its two
# children at its height. Merges come in ascending height, a tie in the
# reverse of the order in which cut_tree() splits, so cutree(as.hclust(tree),
# k) gives the partition of cut_tree(tree, k) (cutree numbers clusters by
# first observation, cut_tree from left to right).
as.hclust.vorn_tree <- function(x, ...) {
  frame <- x$frame
  leaves <- observation_leaves(x)
  if (length(x$na_action) > 0L) leaves <- leaves[-x$na_action]
  n <- length(leaves)
  groups <- split(seq_len(n), factor(leaves, which(frame$leaf)))
  merge <- matrix(0L, n - 1L, 2L)
  height <- numeric(n - 1L)
  top <- integer(nrow(frame))  # what stands for each node in `merge`
  row <- 0L
  for (id in which(frame$leaf)) {
    members <- groups[[as.character(id)]]
    top[id] <- -members[1L]
    for (o in members[-1L]) {
      row <- row + 1L
      merge[row, ] <- c(top[id], -o)
      top[id] <- row
    }
  }
  h <- node_heights(x)
  for (id in rev(split_order(x))) {
    row <- row + 1L
    merge[row, ] <- c(top[frame$left[id]], top[frame$right[id]])
    height[row] <- h[id]
    top[id] <- row
  }
  labels <- if (is.null(x$rownames)) NULL
            else if (length(x$na_action)) x$rownames[-x$na_action] else x$rownames
  structure(list(merge = merge, height = height, order = unlist(groups, use.names = FALSE),
                 labels = labels, method = "vorn", call = match.call(),
                 dist.method = x$criterion),
            class = "hclust")
}

# A partykit party with the tree's nodes, rules (in the data's own units) and
# each observation's leaf (rows of weight 0 left out). The variables are its
# response, so that partykit's print shows each leaf's size and its plot
# draws, in every leaf, a box plot of each numeric variable and a bar plot of
# each factor (node_mvar(); with one variable chosen, node_boxplot() or
# node_barplot() themselves). With frequency weights each row carries its
# count as a case weight.
as.party.vorn_tree <- function(obj, variables = NULL, ...) {
  if (!requireNamespace("partykit", quietly = TRUE))
    fail("as.party() needs the package partykit")
  frame <- obj$frame
  build <- function(id) {
    if (frame$leaf[id]) return(partykit::partynode(id))
    partykit::partynode(id, split = party_split(obj, id),
                        kids = list(build(frame$left[id]), build(frame$right[id])),
                        surrogates = party_surrogates(obj, id))
  }
  data <- party_data(obj)
  chosen <- party_variables(obj, variables)
  rows <- counted_rows(obj)
  fitted <- data.frame(`(fitted)` = observation_leaves(obj)[rows], check.names = FALSE)
  fitted[["(response)"]] <- if (length(chosen) == 1L) data[[chosen]] else data[chosen]
  if (!is.null(obj$weights)) fitted[["(weights)"]] <- obj$weights[rows]
  # The terms let predict() take new data whose numeric columns are integer.
  terms <- stats::terms(stats::reformulate(sprintf("`%s`", obj$names)))
  party <- partykit::party(build(1L), data = data, fitted = fitted, terms = terms,
                           names = as.character(seq_len(nrow(frame))))
  class(party) <- c("vorn_party", "constparty", class(party))
  party
}

party_variables <- function(tree, variables) {
  if (is.null(variables)) return(tree$names)
  if (!is.character(variables) || length(variables) == 0L || anyNA(variables))
    fail("`variables` must name one or more of the tree's variables")
  unknown <- setdiff(variables, tree$names)
  if (length(unknown) > 0L)
    fail("`variables` names %s, not among the tree's variables (%s)",
         paste0("'", unknown, "'", collapse = ", "), paste0("'", tree$names, "'", collapse = ", "))
  unique(variables)
}

# partykit's print of the party, each leaf with its size (the sum of its
# case weights).
print.vorn_party <- function(x, FUN = NULL, ...) {
  if (is.null(FUN)) FUN <- function(y, w, digits) sprintf("n = %s", format(sum(w)))
  print(structure(x, class = setdiff(class(x), "vorn_party")), FUN = FUN, ...)
}

# Factors go left or right by level (by the set of a subset split); numeric
# variables at the cut point, in
# original units, with the cut's side (inclusive: value <= cut goes left).
party_split <- function(tree, id) {
  frame <- tree$frame
  j <- frame$variable[id]
  levels <- tree$levels[[j]]
  if (!is.null(levels)) {
    side <- ifelse(sends_left(frame, rep(id, length(levels)), seq_along(levels)), 1L, 2L)
    return(partykit::partysplit(j, index = side, prob = blind_prob(frame, id)))
  }
  partykit::partysplit(j, breaks = original_units(tree, j, frame$cutpoint[id]),
                       right = frame$inclusive[id], prob = blind_prob(frame, id))
}

# The blind side as partykit's `prob`, which sends the rows that no
# surrogate places: all of them to that side.
blind_prob <- function(frame, id) {
  if (is.null(frame$blind_left) || is.na(frame$blind_left[id])) return(NULL)
  if (frame$blind_left[id]) c(1, 0) else c(0, 1)
}

# A split's surrogates as partysplits, in rank order: a cut's low side to
# the kid it goes to, a subset's levels to theirs (NA for a level it does
# not know, which partykit then leaves to the next surrogate).
party_surrogates <- function(tree, id) {
  table <- tree$frame$surrogates[[id]]
  if (is.null(table) || nrow(table) == 0L) return(NULL)
  lapply(seq_len(nrow(table)), function(s) {
    g <- table[s, ]
    j <- g$variable
    if (g$subset) {
      index <- rep(NA_integer_, max(length(tree$levels[[j]]), unlist(g$left_levels), unlist(g$right_levels)))
      index[g$left_levels[[1L]]] <- 1L
      index[g$right_levels[[1L]]] <- 2L
      return(partykit::partysplit(j, index = index))
    }
    partykit::partysplit(j, breaks = original_units(tree, j, g$cutpoint), right = g$inclusive,
                         index = if (g$low_left) 1:2 else 2:1)
  })
}

# The rows the tree was grown from, in the data's own units: the complete
# rows, with frequency weights each row of positive weight once.
party_data <- function(tree) {
  values <- profile_values(tree)
  if (!is.null(tree$weights)) values <- values[first_copies(tree), , drop = FALSE]
  columns <- lapply(seq_along(tree$names), function(j) {
    levels <- tree$levels[[j]]
    if (is.null(levels)) values[, j] else factor(levels[values[, j]], levels)
  })
  stats::setNames(as.data.frame(columns, optional = TRUE), tree$names)
}
