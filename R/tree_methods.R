criterion_label <- function(tree, short = FALSE) {
  if (tree$criterion == "continuous") {
    if (short) "within-node sum of squares" else "within-node sum of squared deviations"
  } else {
    if (short) "n x summed entropies (nats)"
    else "observations times summed category entropies (nats)"
  }
}

# The rule that sends a node's observations to it from its parent. A factor
# rule lists the levels that the parent's own observations carry on that side.
node_rule <- function(tree, id, digits) {
  frame <- tree$frame
  p <- frame$parent[id]
  if (p == 0L) return("root")
  j <- frame$variable[p]
  side <- if (frame$left[p] == id) "left" else "right"
  present <- if (!is.null(tree$levels[[j]]))
    sort(unique(tree$data[tree$members[[p]], j]))
  rule_text(tree$names[j], frame$cutpoint[p], frame$inclusive[p],
            tree$levels[[j]], side, digits, present)
}

print.vorn_tree <- function(x, digits = getOption("digits") - 2L, ...) {
  frame <- x$frame
  cat(sprintf("vorn tree: %d observations, %d variables, %s criterion, %d leaves\n",
              frame$n[1L], length(x$names), x$criterion, sum(frame$leaf)))
  cat(sprintf("criterion: %s; * marks a leaf\n\n", criterion_label(x)))
  cat("node) rule  n  criterion\n")
  for (id in seq_len(nrow(frame))) {
    cat(sprintf("%s%d) %s  %d  %s%s\n", strrep("  ", frame$depth[id]), id,
                node_rule(x, id, digits), frame$n[id],
                format(frame$criterion[id], digits = digits),
                if (frame$leaf[id]) " *" else ""))
  }
  invisible(x)
}

# Horizontal positions: leaves at 1, 2, ... from left to right, each inner
# node midway between its two children.
node_positions <- function(frame) {
  at <- numeric(nrow(frame))
  at[frame$leaf] <- seq_len(sum(frame$leaf))
  for (id in rev(which(!frame$leaf)))
    at[id] <- (at[frame$left[id]] + at[frame$right[id]]) / 2
  at
}

plot.vorn_tree <- function(x, digits = 3L, main = NULL, ylab = NULL, cex = 0.8,
                           leaf_labels = TRUE, ...) {
  frame <- x$frame
  h <- node_heights(x)
  at <- node_positions(frame)
  leaves <- which(frame$leaf)
  top <- max(h)
  span <- if (top > 0) top else 1
  if (is.null(main))
    main <- sprintf("vorn tree: %d observations, %d leaves", frame$n[1L], length(leaves))
  if (is.null(ylab)) ylab <- criterion_label(x, short = TRUE)
  old <- graphics::par(mar = c(1, 4.5, 3.6, 1) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = c(0.5, length(leaves) + 0.5),
                        ylim = c(-0.1 * span, top + 0.05 * span), ...)
  graphics::axis(2, las = 1)
  graphics::title(main = main, line = 2)
  graphics::title(ylab = ylab, line = 3.2)
  graphics::mtext("each split stands at its node's criterion and is labelled with the rule of its left branch",
                  side = 3, line = 0.5, cex = cex)
  inner <- which(!frame$leaf)
  for (id in inner) {
    l <- frame$left[id]
    r <- frame$right[id]
    graphics::segments(at[l], h[id], at[r], h[id])
    graphics::segments(c(at[l], at[r]), h[id], c(at[l], at[r]), h[c(l, r)])
  }
  if (length(inner) > 0L) {
    # A rule wider than its split's bar would run into its neighbours' rules;
    # such a split shows its node number instead (print() lists every rule).
    rules <- vapply(frame$left[inner], function(l) node_rule(x, l, digits), "")
    bar <- at[frame$right[inner]] - at[frame$left[inner]]
    fits <- graphics::strwidth(rules, cex = cex) <= bar + 0.8
    rules[!fits] <- sprintf("[%d]", inner[!fits])
    graphics::text(at[inner], h[inner], rules, pos = 3, cex = cex, offset = 0.3)
  }
  graphics::points(at[leaves], h[leaves], pch = 19, cex = 0.6)
  if (leaf_labels)
    graphics::text(at[leaves], h[leaves],
                   sprintf("leaf %d\nn = %d", leaves, frame$n[leaves]),
                   pos = 1, cex = cex, offset = 0.4)
  invisible(x)
}

# The k - 1 inner nodes of a cut into k clusters: starting from the root,
# repeatedly split the cluster that stands highest (lowest node number on a
# tie). Heights never rise towards the leaves, so this is the cut of the
# dendrogram at one height, and the cut into k + 1 clusters refines it.
cluster_of_nodes <- function(tree, k) {
  frame <- tree$frame
  leaves <- sum(frame$leaf)
  k <- check_whole(k, "k", 1L, leaves)
  h <- node_heights(tree)
  clusters <- 1L
  while (length(clusters) < k) {
    inner <- clusters[!frame$leaf[clusters]]
    pick <- inner[order(-h[inner], inner)[1L]]
    clusters <- sort(c(setdiff(clusters, pick), frame$left[pick], frame$right[pick]))
  }
  # Every node at or below a cluster's node takes that cluster's number.
  of <- rep(NA_integer_, nrow(frame))
  of[clusters] <- seq_along(clusters)
  for (id in seq_len(nrow(frame))[-1L])
    if (is.na(of[id])) of[id] <- of[frame$parent[id]]
  of
}

cut_tree <- function(tree, k) {
  if (!inherits(tree, "vorn_tree")) fail("`tree` must be a tree from grow_tree()")
  cluster_of_nodes(tree, k)[tree$where]
}

# New observations, as numbers the tree's rules compare: the tree's variables
# by name (or by position when `newdata` has no column names), factors turned
# into the tree's level codes by level name.
new_observations <- function(tree, newdata) {
  p <- length(tree$names)
  if (is.null(dim(newdata)) && !is.data.frame(newdata)) {
    if (!is.numeric(newdata) || length(newdata) != p)
      fail("`newdata` must be a matrix or data frame with the tree's %d variables", p)
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  }
  if (!is.data.frame(newdata) && !(is.matrix(newdata) && is.numeric(newdata)))
    fail("`newdata` must be a numeric matrix or a data frame")
  present <- colnames(newdata)
  if (!is.null(present) && all(tree$names %in% present)) {
    columns <- match(tree$names, present)
  } else if (is.null(present) && ncol(newdata) == p) {
    columns <- seq_len(p)
  } else {
    fail("`newdata` lacks the tree's variable%s %s", if (p > 1L) "s" else "",
         paste0("'", setdiff(tree$names, present), "'", collapse = ", "))
  }
  m <- nrow(newdata)
  values <- matrix(0, m, p)
  for (j in seq_len(p)) {
    v <- if (is.data.frame(newdata)) newdata[[columns[j]]] else newdata[, columns[j]]
    known <- tree$levels[[j]]
    if (is.factor(v) || is.character(v)) {
      if (is.null(known))
        fail("`newdata` column '%s' must be numeric, as in the tree", tree$names[j])
      codes <- match(as.character(v), known)
      unseen <- !is.na(v) & is.na(codes)
      if (any(unseen))
        fail("`newdata` column '%s' has levels the tree has not seen: %s", tree$names[j],
             paste(unique(as.character(v)[unseen]), collapse = ", "))
      v <- codes
    } else if (!is.numeric(v)) {
      fail("`newdata` column '%s' must be numeric (it is %s)", tree$names[j], class(v)[1L])
    }
    if (anyNA(v))
      fail("`newdata` must not contain missing values: column '%s' has %d",
           tree$names[j], sum(is.na(v)))
    values[, j] <- as.double(v)
  }
  values
}

# Leaf of each row of `values`, following the rules from the root.
route <- function(frame, values) {
  node <- rep(1L, nrow(values))
  repeat {
    moving <- which(!frame$leaf[node])
    if (length(moving) == 0L) break
    at <- node[moving]
    v <- values[cbind(moving, frame$variable[at])]
    left <- goes_left(v, frame$cutpoint[at], frame$inclusive[at])
    node[moving] <- ifelse(left, frame$left[at], frame$right[at])
  }
  node
}

predict.vorn_tree <- function(object, newdata, k = NULL, ...) {
  leaves <- if (missing(newdata)) object$where
            else route(object$frame, new_observations(object, newdata))
  if (is.null(k)) return(leaves)
  cluster_of_nodes(object, k)[leaves]
}

as.dendrogram.vorn_tree <- function(object, digits = 3L, ...) {
  frame <- object$frame
  h <- node_heights(object)
  ordinal <- cumsum(frame$leaf)
  build <- function(id) {
    if (frame$leaf[id]) {
      node <- ordinal[id]
      attr(node, "members") <- 1L
      attr(node, "height") <- h[id]
      attr(node, "label") <- sprintf("%d (n=%d)", id, frame$n[id])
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
    if (id > 1L) attr(node, "edgetext") <- node_rule(object, id, digits)
    class(node) <- "dendrogram"
    node
  }
  mid <- function(d) if (is.leaf(d)) 0 else attr(d, "midpoint")
  is.leaf <- function(d) isTRUE(attr(d, "leaf"))
  build(1L)
}
