# Draws a tree like a dendrogram: each split node at its height (the total
# criterion of the partition its split refines), leaves at 0. Every label
# stays inside the plot region, off the axis, and overlaps no other label
# and no branch: a split's rule goes above its bar within the width of its
# subtree (higher splits first), shortened with "..." when it is wider, to
# its node number in brackets when even a shortened rule would collide, or
# left out; leaf labels are turned upright when they are wider than the
# space of a leaf. The subtitle is wrapped to the device's width.
plot.vorn_tree <- function(x, k = NULL, digits = 3L, main = NULL, ylab = NULL, cex = 0.8,
                           leaf_labels = TRUE, col = NULL, ...) {
  frame <- x$frame
  order <- split_order(x)
  h <- node_heights(x, order)
  at <- node_positions(frame)
  leaves <- which(frame$leaf)
  colour <- node_colours(x, k, col)
  number <- if (is.null(k)) cumsum(frame$leaf) else cluster_of_nodes(x, check_k(x, k, FALSE), order)
  if (is.null(main))
    main <- sprintf("vorn tree: %d observations, %d leaves%s", frame$n[1L], length(leaves),
                    if (is.null(k)) "" else sprintf(", %d clusters", k))
  if (is.null(ylab)) ylab <- total_label(x)
  old <- graphics::par(mar = c(1, 4.5, 4.4, 1) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot.new()
  labels <- sprintf("%d\nn = %d", number[leaves], frame$n[leaves])
  upright <- leaf_labels && max(graphics::strwidth(labels, "inches", cex)) >
    0.75 * graphics::par("pin")[1L] / length(leaves)
  if (upright) labels <- sprintf("%d: n = %d", number[leaves], frame$n[leaves])
  below <- if (!leaf_labels) 0.1 else if (upright)
    max(graphics::strwidth(labels, "inches", cex)) + 0.15
  else max(graphics::strheight(labels, "inches", cex)) + 0.15
  ticks <- height_ticks(h[1L])
  tree_window(max(ticks), length(leaves), below, graphics::strheight("M", "inches", cex) * 1.8, ...)
  graphics::axis(2, at = ticks, las = 1)
  graphics::title(ylab = ylab, line = 3.2)
  draw_branches(frame, h, at, colour)
  rules <- draw_rules(x, h, at, digits, cex, order)
  lines <- subtitle_lines(c("each split is labelled with the rule of its left branch", rules$notes),
                          cex)
  for (i in seq_along(lines))
    graphics::mtext(lines[i], side = 3, line = 0.3 + 0.85 * cex * (length(lines) - i), cex = cex)
  graphics::title(main = main, line = 1.2 + 0.85 * cex * length(lines))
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

# Ticks of the height axis: from 0 up to the first tick at or above the root.
height_ticks <- function(top) {
  ticks <- pretty(c(0, if (is.finite(top) && top > 0) top else 1))
  ticks[seq_len(max(which(ticks <= top), 0L) + 1L)]
}

# A window in which heights 0..top leave `below` inches under the leaves and
# `above` inches over the top for labels.
tree_window <- function(top, leaves, below, above, ...) {
  inches <- graphics::par("pin")[2L]
  per_inch <- top / max(inches - below - above, 0.2 * inches)
  graphics::plot.window(xlim = c(0.5, leaves + 0.5),
                        ylim = c(-below * per_inch, top + above * per_inch), yaxs = "i", ...)
}

# The subtitle's pieces, joined with "; " on as few lines as keep each within
# the device's width, centred over the plot region as mtext() places them.
subtitle_lines <- function(pieces, cex) {
  pieces <- pieces[nzchar(pieces)]
  centre <- graphics::par("mai")[2L] + graphics::par("pin")[1L] / 2
  room <- 2 * (min(centre, graphics::par("din")[1L] - centre) - 0.05)
  lines <- character(0)
  for (piece in pieces) {
    last <- length(lines)
    joined <- if (last > 0L) paste(lines[last], piece, sep = "; ") else piece
    if (last > 0L && graphics::strwidth(joined, "inches", cex) <= room) lines[last] <- joined
    else lines <- c(lines, piece)
  }
  unname(vapply(lines, fitted_text, "", room = room, cex = cex, units = "inches"))
}

# `text` as it fits in `room` (in `units`): whole, or cut short with "..."
# (a subtitle on a very narrow device), or "" when not even a few characters
# would show.
fitted_text <- function(text, room, cex, units = "user", shortest = 8L) {
  if (graphics::strwidth(text, units, cex) <= room) return(text)
  chars <- nchar(text)
  fits <- function(m) graphics::strwidth(paste0(substr(text, 1L, m), "..."), units, cex) <= room
  if (chars <= shortest || !fits(shortest)) return("")
  low <- shortest
  high <- chars - 1L
  while (low < high) {
    mid <- (low + high + 1L) %/% 2L
    if (fits(mid)) low <- mid else high <- mid - 1L
  }
  paste0(sub(" +$", "", substr(text, 1L, low)), "...")
}

# Colours of the nodes: with k, each cluster's subtree in its own colour and
# the splits above the clusters in black.
node_colours <- function(tree, k, col) {
  m <- nrow(tree$frame)
  if (is.null(k)) return(rep(if (is.null(col)) "black" else col[1L], m))
  k <- check_k(tree, k, several = FALSE)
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

# Places each split's rule by its bar, in the order of the cuts (from the
# highest split down), within the horizontal span of its subtree's leaves and
# clear of every branch and label already there: above the bar where there
# is room (its white ground then interrupts only the node's own branch
# upwards), else below it. Returns the notes for the subtitle when rules were
# shortened or left out, and the boxes (left, right, bottom, top) of the
# rules placed.
draw_rules <- function(tree, h, at, digits, cex, order) {
  frame <- tree$frame
  leaves <- row_leaves(tree)
  gap <- graphics::strheight("M", cex = cex) * 0.4
  tall <- graphics::strheight("M", cex = cex)
  # Branches are obstacles, each with the node it belongs to: a bar, or the
  # line that rises from a node to its parent's bar.
  inner <- which(!frame$leaf)
  below_root <- seq_len(nrow(frame))[-1L]
  placed <- rbind(cbind(at[frame$left[inner]], at[frame$right[inner]], h[inner], h[inner], inner),
                  cbind(at[below_root], at[below_root], h[below_root], h[frame$parent[below_root]],
                        below_root))
  spans <- subtree_spans(frame, at)
  branches <- nrow(placed)
  cut_short <- shortened <- dropped <- 0L
  for (id in order) {
    # The rule whole, else (a factor's) with fewer of its levels, else [id].
    choices <- unique(c(node_rule(tree, frame$left[id], digits, leaves,
                                  most = c(Inf, rev(seq_len(max(levels_at(tree, id) - 1L, 0L))))),
                        sprintf("[%d]", id)))
    others <- placed[placed[, 5L] != id, 1:4, drop = FALSE]
    box <- NULL
    for (choice in choices) {
      half <- graphics::strwidth(choice, cex = cex) / 2
      if (2 * half > spans[id, 2L] - spans[id, 1L]) next
      centre <- min(max(at[id], spans[id, 1L] + half), spans[id, 2L] - half)
      for (bottom in c(h[id] + gap, h[id] - gap - tall)) {
        if (bottom < 0) next  # the leaves' labels lie below 0
        candidate <- c(centre - half, centre + half, bottom, bottom + tall)
        if (!any(overlaps(others, candidate))) {
          box <- candidate
          break
        }
      }
      if (!is.null(box)) break
    }
    if (is.null(box)) {
      dropped <- dropped + 1L
      next
    }
    if (choice == sprintf("[%d]", id)) shortened <- shortened + 1L
    else if (choice != choices[1L]) cut_short <- cut_short + 1L
    placed <- rbind(placed, c(box, 0))
    graphics::rect(box[1L], box[3L], box[2L], box[4L], col = "white", border = NA)
    graphics::text(mean(box[1:2]), box[3L], choice, adj = c(0.5, 0), cex = cex)
  }
  notes <- c(if (cut_short > 0L) "{a, ...}: more levels",
             if (cut_short > 0L || shortened > 0L) "print() shows every rule in full",
             if (shortened > 0L) "[n]: the rule of node n",
             if (dropped > 0L) sprintf("%d rule%s left out for room", dropped,
                                       if (dropped > 1L) "s" else ""))
  list(notes = notes, boxes = placed[-seq_len(branches), 1:4, drop = FALSE])
}

# The number of levels of a split node's factor that its observations carry
# (0 for a numeric variable).
levels_at <- function(tree, id) {
  j <- tree$frame$variable[id]
  if (is.null(tree$levels[[j]])) return(0L)
  length(present_codes(tree$data[node_observations(tree, id), j]))
}

# The horizontal span of each node's leaves, half a leaf beyond them on each
# side: the room of the node's rule.
subtree_spans <- function(frame, at) {
  low <- high <- at
  for (id in rev(which(!frame$leaf))) {
    low[id] <- low[frame$left[id]]
    high[id] <- high[frame$right[id]]
  }
  cbind(low - 0.5, high + 0.5)
}

# Which boxes (rows: left, right, bottom, top) meet `box`; a branch is a box
# of no width or no height, so it meets a box it passes through.
overlaps <- function(placed, box) {
  placed[, 1L] <= box[2L] & box[1L] <= placed[, 2L] &
    placed[, 3L] <= box[4L] & box[3L] <= placed[, 4L]
}

# The nested partitions' criterion against k, with the chosen k marked.
screeplot.vorn_tree <- function(x, k = NULL, main = NULL, xlab = "number of clusters k",
                                ylab = NULL, ...) {
  table <- partition_table(x)
  if (is.null(main)) main <- "vorn tree: within-cluster criterion against k"
  if (is.null(ylab)) ylab <- total_label(x)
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
    k <- check_k(x, k, several = FALSE)
    graphics::abline(v = k, lty = 2, col = "grey40")
    graphics::points(k, table$criterion[k], pch = 21, cex = 2, col = "firebrick", lwd = 2)
  }
  invisible(table)
}
