# Draws a tree like a dendrogram: each split node at its height, leaves at 0.
# Labels are placed so that none overlaps another: a split's rule that would
# collide with a label already placed (higher splits go first) is shortened
# to its node number in brackets, or left out if even that collides; leaf
# labels are turned upright when they are wider than the space of a leaf.
plot.vorn_tree <- function(x, k = NULL, digits = 3L, main = NULL, ylab = NULL, cex = 0.8,
                           leaf_labels = TRUE, col = NULL, ...) {
  frame <- x$frame
  h <- node_heights(x)
  at <- node_positions(frame)
  leaves <- which(frame$leaf)
  colour <- node_colours(x, k, col)
  number <- if (is.null(k)) cumsum(frame$leaf) else cluster_of_nodes(x, check_k(x, k))
  if (is.null(main))
    main <- sprintf("vorn tree: %d observations, %d leaves%s", frame$n[1L], length(leaves),
                    if (is.null(k)) "" else sprintf(", %d clusters", k))
  if (is.null(ylab)) ylab <- criterion_label(x, short = TRUE)
  old <- graphics::par(mar = c(1, 4.5, 3.6, 1) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot.new()
  labels <- sprintf("%d\nn = %d", number[leaves], frame$n[leaves])
  upright <- leaf_labels && max(graphics::strwidth(labels, "inches", cex)) >
    0.9 * graphics::par("pin")[1L] / length(leaves)
  if (upright) labels <- sprintf("%d: n = %d", number[leaves], frame$n[leaves])
  below <- if (!leaf_labels) 0.1 else if (upright)
    max(graphics::strwidth(labels, "inches", cex)) + 0.15
  else max(graphics::strheight(labels, "inches", cex)) + 0.15
  tree_window(max(h), length(leaves), below, graphics::strheight("M", "inches", cex) * 1.8, ...)
  graphics::axis(2, las = 1)
  graphics::title(main = main, line = 2)
  graphics::title(ylab = ylab, line = 3.2)
  draw_branches(frame, h, at, colour)
  note <- draw_rules(x, h, at, digits, cex)
  graphics::mtext(paste0("each split is labelled with the rule of its left branch", note),
                  side = 3, line = 0.5, cex = cex)
  graphics::points(at[leaves], h[leaves], pch = 19, cex = 0.6, col = colour[leaves])
  if (leaf_labels) {
    if (upright)
      graphics::text(at[leaves], h[leaves] - graphics::strheight("M", cex = cex) * 0.6, labels,
                     srt = 90, adj = c(1, 0.5), cex = cex, col = colour[leaves], xpd = TRUE)
    else
      graphics::text(at[leaves], h[leaves], labels, pos = 1, cex = cex, offset = 0.4,
                     col = colour[leaves], xpd = TRUE)
  }
  invisible(x)
}

# A window in which heights 0..top leave `below` inches under the leaves and
# `above` inches over the root for labels.
tree_window <- function(top, leaves, below, above, ...) {
  span <- if (top > 0) top else 1
  inches <- graphics::par("pin")[2L]
  per_inch <- span / max(inches - below - above, 0.2 * inches)
  graphics::plot.window(xlim = c(0.5, leaves + 0.5),
                        ylim = c(-below * per_inch, span + above * per_inch), ...)
}

# Colours of the nodes: with k, each cluster's subtree in its own colour and
# the splits above the clusters in black.
node_colours <- function(tree, k, col) {
  m <- nrow(tree$frame)
  if (is.null(k)) return(rep(if (is.null(col)) "black" else col[1L], m))
  k <- check_whole(k, "k", 1L, leaf_count(tree))
  palette <- if (is.null(col)) grDevices::hcl.colors(max(k, 2L), "Dark 3")[seq_len(k)]
             else rep_len(col, k)
  cluster <- cluster_of_nodes(tree, k)
  ifelse(is.na(cluster), "black", palette[cluster])
}

draw_branches <- function(frame, h, at, colour) {
  for (id in which(!frame$leaf)) {
    l <- frame$left[id]
    r <- frame$right[id]
    graphics::segments(c(at[l], at[r]), h[id], c(at[l], at[r]), h[c(l, r)],
                       col = colour[c(l, r)])
    graphics::segments(at[l], h[id], at[id], h[id], col = colour[l])
    graphics::segments(at[id], h[id], at[r], h[id], col = colour[r])
  }
}

# Places each split's rule above its bar, highest split first; returns a note
# for the subtitle when rules were shortened or left out.
draw_rules <- function(tree, h, at, digits, cex) {
  frame <- tree$frame
  leaves <- row_leaves(tree)
  placed <- matrix(numeric(0), 0, 4)
  shortened <- dropped <- 0L
  gap <- graphics::strheight("M", cex = cex) * 0.4
  for (id in split_order(tree)) {
    choices <- c(node_rule(tree, frame$left[id], digits, leaves), sprintf("[%d]", id))
    for (i in seq_along(choices)) {
      half <- graphics::strwidth(choices[i], cex = cex) / 2
      box <- c(at[id] - half, at[id] + half, h[id] + gap,
               h[id] + gap + graphics::strheight(choices[i], cex = cex))
      if (!any(overlaps(placed, box))) break
      box <- NULL
    }
    if (is.null(box)) {
      dropped <- dropped + 1L
      next
    }
    if (i == 2L) shortened <- shortened + 1L
    placed <- rbind(placed, box)
    # A white ground keeps the rule readable where it crosses a branch.
    graphics::rect(box[1L], box[3L], box[2L], box[4L], col = "white", border = NA, xpd = TRUE)
    graphics::text(at[id], box[3L], choices[i], adj = c(0.5, 0), cex = cex, xpd = TRUE)
  }
  paste0(if (shortened > 0L) "; [n]: node n's rule (see print())" else "",
         if (dropped > 0L) sprintf("; %d rule%s left out for room", dropped,
                                   if (dropped > 1L) "s" else "") else "")
}

overlaps <- function(placed, box) {
  placed[, 1L] < box[2L] & box[1L] < placed[, 2L] &
    placed[, 3L] < box[4L] & box[3L] < placed[, 4L]
}

# The nested partitions' criterion against k, with the chosen k marked.
screeplot.vorn_tree <- function(x, k = NULL, main = NULL, xlab = "number of clusters k",
                                ylab = NULL, ...) {
  table <- partition_table(x)
  if (is.null(main)) main <- "vorn tree: within-cluster criterion against k"
  if (is.null(ylab)) ylab <- paste("total", criterion_label(x, short = TRUE))
  old <- graphics::par(mar = c(5, 4.5, 4, 5) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot(table$k, table$criterion, type = "b", pch = 19, xlab = xlab, ylab = ylab,
                 main = main, xaxt = "n", ...)
  graphics::axis(1, at = table$k)
  explained <- pretty(c(0, max(table$explained)))
  graphics::axis(4, at = table$criterion[1L] * (1 - explained),
                 labels = sprintf("%.0f%%", 100 * explained), las = 1)
  graphics::mtext("share of the root's criterion explained", side = 4, line = 3.5)
  if (!is.null(k)) {
    k <- check_whole(k, "k", 1L, nrow(table))
    graphics::abline(v = k, lty = 2, col = "grey40")
    graphics::points(k, table$criterion[k], pch = 21, cex = 2, col = "firebrick", lwd = 2)
  }
  invisible(table)
}
