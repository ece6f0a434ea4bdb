# The clustering tree: its partitions are the library's cuts, growth stops by
# its rules, and cutting, assignment and the dendrogram agree with each other.

# The left size of the library's own cut of `sub`, NA where the threshold
# equals a value of the variable (a rounded midpoint: the side of that value
# is not told by the threshold alone).
direct_left_size <- function(sub, direct) {
  v <- sub[, direct$variable]
  if (any(v == direct$threshold)) NA_integer_ else sum(v < direct$threshold)
}

# Checks every node of `tree` against direct calls of the library: with a
# smallest child of 2 every split is the library's split of the node's
# observations; with a larger one it is wherever the library's cut leaves
# that many on each side, and never better than the library's otherwise.
expect_library_partitions <- function(tree) {
  frame <- tree$frame
  root <- critR_by_hand(tree$data, tree$kind, 1L)
  control <- tree$control
  for (id in seq_len(nrow(frame))) {
    rows <- members(tree, id)
    sub <- tree$data[rows, , drop = FALSE]
    expect_identical(frame$n[id], length(rows))
    expect_same_bits(frame$criterion[id], critR_by_hand(sub, tree$kind, 1L))
    g <- critR_by_hand(sub, tree$kind, length(rows))
    expect_same_bits(frame$node_criterion[id], g)
    if (frame$depth[id] >= control$max_depth || length(rows) < max(4L, 2L * control$min_size)) {
      expect_true(frame$leaf[id])
      next
    }
    direct <- split_by_hand(sub, tree$kind)
    n_left <- direct_left_size(sub, direct)
    admissible <- control$min_size == 2L ||
      (!is.na(n_left) && min(n_left, length(rows) - n_left) >= control$min_size)
    if (!frame$leaf[id]) {
      if (admissible) {
        expect_identical(frame$variable[id], direct$variable)
        expect_same_bits(frame$threshold[id], direct$threshold)
        expect_same_bits(frame$split_criterion[id], direct$criterion)
      } else {
        expect_gte(frame$split_criterion[id], direct$criterion)
      }
      left <- members(tree, frame$left[id])
      right <- members(tree, frame$right[id])
      expect_identical(sort(c(left, right)), rows)
      v <- tree$data[, frame$variable[id]]
      # A cut of the sorted variable whose midpoint is the threshold...
      expect_true(max(v[left]) < min(v[right]))
      expect_same_bits((max(v[left]) + min(v[right])) * 0.5, frame$threshold[id])
      # ...whose children's criteria add up to the split criterion (up to the
      # order in which the library adds the values).
      parts <- critR_by_hand(tree$data[left, , drop = FALSE], tree$kind, length(rows)) +
        critR_by_hand(tree$data[right, , drop = FALSE], tree$kind, length(rows))
      expect_lte(abs(parts - frame$split_criterion[id]), 1e-9 * max(1, abs(g)))
      # ...and which the stopping rules let through.
      expect_gte(min(length(left), length(right)), control$min_size)
      expect_gte(length(rows) * (g - frame$split_criterion[id]), control$min_decrease * root)
    } else if (admissible) {
      # A leaf whose best cut is the library's failed a rule.
      stopped <- !(direct$criterion < g) ||
        length(rows) * (g - direct$criterion) < control$min_decrease * root
      expect_true(stopped, label = sprintf("leaf %d stopped by a rule", id))
    }
  }
  # Each observation lies in one leaf, numbered 1, 2, ... from left to right.
  leaves <- which(frame$leaf)
  expect_identical(tabulate(tree$where, length(leaves)), frame$n[leaves])
  expect_identical(sort(unlist(lapply(leaves, members, tree = tree))), seq_len(nrow(tree$data)))
}

set.seed(7)
passengers <- titanic_passengers()
trees <- list(
  iris = grow_tree(iris[, 1:4]),
  iris_deep = grow_tree(iris[, 1:4], min_size = 2, max_depth = 6, min_decrease = 0),
  mtcars = grow_tree(mtcars, min_size = 3, max_depth = 3),
  normal = grow_tree(matrix(rnorm(80 * 3), 80, 3), min_size = 4, min_decrease = 0.02),
  titanic = grow_tree(passengers, "categorical", factor_splits = "order"),
  esoph = grow_tree(esoph[, 1:3], "categorical", min_size = 3),
  codes = grow_tree(matrix(sample(1:3, 60 * 4, replace = TRUE), 60, 4), "categorical",
                    categories = 4, min_size = 3)
)

test_that("every node is the library's answer for its own observations", {
  for (name in names(trees)) expect_library_partitions(trees[[name]])
})

# The cut's midpoint rounds to a neighbour when the two values are adjacent
# doubles; the partition must still be the cut the library chose.
up <- 1 + 2^-52                  # (1 + up) * 0.5 rounds down to 1
down <- 1 - 2^-53                # (down + 1) * 0.5 rounds up to 1
rounding_cases <- list(
  list(name = "rounds to the left value",
       x = cbind(a = rep(c(1, up), each = 4), b = rep(c(0, 10), each = 4)),
       threshold = 1, left = rep(c(TRUE, FALSE), each = 4)),
  list(name = "rounds to the right value",
       x = cbind(a = rep(c(up, 1 + 2^-51), each = 4), b = rep(c(0, 10), each = 4)),
       threshold = 1 + 2^-51, left = rep(c(TRUE, FALSE), each = 4)),
  # Two cuts round to the same threshold 1: below the 1s and above them.
  list(name = "ambiguous threshold, the 1s go left",
       x = cbind(a = rep(c(down, 1, up), each = 3), b = rep(c(0, 0, 10), each = 3)),
       threshold = 1, left = rep(c(TRUE, TRUE, FALSE), each = 3)),
  list(name = "ambiguous threshold, the 1s go right",
       x = cbind(a = rep(c(down, 1, up), each = 3), b = rep(c(0, 10, 10), each = 3)),
       threshold = 1, left = rep(c(TRUE, FALSE, FALSE), each = 3))
)

test_that("cuts whose midpoint rounds to a neighbouring value are reproduced", {
  for (case in rounding_cases) {
    # Shuffle the observations so that the host order is not the sorted one.
    order <- c(5, 1, 8, 3, 7, 2, 6, 4, 9)[c(5, 1, 8, 3, 7, 2, 6, 4, 9) <= nrow(case$x)]
    x <- case$x[order, ]
    expected_left <- case$left[order]
    direct <- split_by_hand(x, 0L)
    expect_identical(direct$variable, 1L, label = case$name)
    expect_same_bits(direct$threshold, case$threshold)
    s <- best_split(x)
    expect_identical(s$left, expected_left, label = case$name)
    tree <- grow_tree(x, min_size = 2, max_depth = 1)
    expect_identical(tree$where, ifelse(expected_left, 1L, 2L), label = case$name)
    expect_identical(predict(tree, x), tree$where, label = case$name)
    expect_library_partitions(tree)
  }
})

test_that("growth stops cleanly and by its rules", {
  # No admissible cut: equal values, or changes of value only next to the ends.
  for (x in list(matrix(5, 10, 2), c(0, 1, 1, 1, 2))) {
    tree <- grow_tree(x, min_size = 2)
    expect_identical(nrow(tree$frame), 1L)
    expect_identical(tree$where, rep(1L, NROW(x)))
  }
  expect_identical(nrow(grow_tree(iris[, 1:4], max_depth = 0)$frame), 1L)
  expect_identical(nrow(grow_tree(iris[, 1:4], min_decrease = 1)$frame), 1L)
  expect_identical(nrow(grow_tree(iris[, 1:4], min_size = 76)$frame), 1L)
  deep <- trees$iris_deep
  expect_lte(max(deep$frame$depth), 6L)
  expect_gt(sum(deep$frame$leaf), sum(trees$iris$frame$leaf))
  # Looser rules only grow the tree further: both trees split the root alike.
  shallow <- trees$iris
  for (side in c("left", "right"))
    expect_identical(members(shallow, shallow$frame[[side]][1]),
                     members(deep, deep$frame[[side]][1]))
})

test_that("cutting into k clusters refines step by step and matches predict", {
  for (name in names(trees)) {
    tree <- trees[[name]]
    leaves <- sum(tree$frame$leaf)
    previous <- NULL
    for (k in seq_len(leaves)) {
      clusters <- cut_tree(tree, k)
      expect_identical(sort(unique(clusters)), seq_len(k), label = name)
      expect_identical(predict(tree, k = k), clusters)
      if (!is.null(previous)) {
        # Each cluster of the finer cut lies inside one cluster of the coarser.
        inside <- tapply(previous, clusters, function(p) length(unique(p)))
        expect_true(all(inside == 1L), label = sprintf("%s, k = %d", name, k))
      }
      previous <- clusters
    }
    expect_identical(unname(cut_tree(tree, 1)), rep(1L, length(tree$where)))
    expect_identical(previous, tree$where)
  }
  # The cut follows the heights: for iris the first two clusters are the
  # root's two children.
  tree <- trees$iris
  in_left <- seq_along(tree$where) %in% members(tree, 2L)
  expect_identical(cut_tree(tree, 2), ifelse(in_left, 1L, 2L))
})

test_that("predict sends observations to the leaves the tree put them in", {
  for (name in c("iris", "iris_deep", "mtcars", "normal")) {
    tree <- trees[[name]]
    x <- tree$data
    colnames(x) <- tree$names
    where <- unname(tree$where)
    expect_identical(predict(tree), tree$where)
    expect_identical(predict(tree, x), where, label = name)
    shuffled <- sample(nrow(x))
    expect_identical(predict(tree, x[shuffled, ]), where[shuffled], label = name)
    # Columns matched by name, whatever their order and extra columns.
    reordered <- as.data.frame(x[, rev(seq_len(ncol(x)))])
    reordered$extra <- "ignored"
    expect_identical(predict(tree, reordered), where, label = name)
    expect_identical(predict(tree, unname(x)), where, label = name)
  }
  expect_identical(predict(trees$iris, iris), trees$iris$where)
  expect_identical(predict(trees$iris, unlist(iris[51, 1:4])), trees$iris$where[51])

  # Factors are matched by level name, not by code.
  tree <- trees$titanic
  expect_identical(predict(tree, passengers), tree$where)
  relevelled <- passengers
  relevelled$Class <- factor(as.character(relevelled$Class), levels = c("Crew", "3rd", "2nd", "1st"))
  expect_identical(predict(tree, relevelled), tree$where)
  expect_identical(predict(tree, as.data.frame(lapply(passengers, as.character))), tree$where)
})

test_that("the dendrogram has the tree's leaves, heights and rules", {
  tree <- trees$iris
  frame <- tree$frame
  d <- as.dendrogram(tree)
  leaves <- which(frame$leaf)
  expect_s3_class(d, "dendrogram")
  expect_identical(attr(d, "members"), length(leaves))
  expect_same_bits(attr(d, "height"), frame$criterion[1])
  expect_identical(order.dendrogram(d), seq_along(leaves))
  expect_identical(labels(d), sprintf("%d (n=%d)", seq_along(leaves), frame$n[leaves]))
  expect_identical(attr(d[[1]], "edgetext"), "Petal.Length < 3.4")
  # The (k - 1)-th split stands at the total of k - 1 clusters: cutting the
  # dendrogram between that and the total of k clusters gives the groups of
  # leaves of cut_tree.
  totals <- partition_table(tree)$criterion
  for (k in 2:length(leaves)) {
    h <- (totals[k - 1] + totals[k]) / 2
    branches <- cut(d, h = h)$lower
    expect_length(branches, k)
    leaf_cluster <- cut_tree(tree, k)[match(seq_along(leaves), tree$where)]
    from_dendrogram <- rep(seq_along(branches), vapply(branches, function(b) attr(b, "members"), 1L))
    expect_identical(leaf_cluster, from_dendrogram)
  }
})

test_that("print shows every node indented, with its rule, size and leaf mark", {
  for (name in c("iris", "titanic")) {
    tree <- trees[[name]]
    frame <- tree$frame
    out <- capture.output(print(tree))
    nodes <- out[grepl("^ *[0-9]+\\) ", out)]
    expect_length(nodes, nrow(frame))
    expect_identical(nchar(sub("[0-9].*", "", nodes)), 2L * frame$depth)
    expect_identical(grepl(" \\* leaf [0-9]+$", nodes), frame$leaf)
    expect_identical(as.integer(sub("^ *([0-9]+)\\).*", "\\1", nodes)), seq_len(nrow(frame)))
    sizes <- as.integer(sub("^.*  ([0-9]+)  [^ ]+( \\* leaf [0-9]+)?$", "\\1", nodes))
    expect_identical(sizes, frame$n)
  }
  out <- capture.output(print(trees$iris))
  expect_true("1) root  150  681.37" %in% out)
  expect_true(any(grepl("^  2\\) Petal.Length < 3.4  53 ", out)))
  expect_true(any(grepl("^  [0-9]+\\) Petal.Length >= 3.4  97 ", out)))
  # Factor rules list the levels the parent's observations carry.
  out <- capture.output(print(trees$titanic))
  expect_true(any(grepl("^  2\\) Class in \\{1st, 2nd, 3rd\\}  1316 ", out)))
  expect_true(any(grepl("^  [0-9]+\\) Class in \\{Crew\\}  885 ", out)))
})

test_that("plot draws trees of one node and of many", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (tree in c(trees, list(grow_tree(iris[, 1:4], max_depth = 0)))) {
    expect_identical(plot(tree), tree)
  }
  plot(as.dendrogram(trees$titanic))
})

test_that("plots at report size keep every label inside, apart and off the bars", {
  long <- as.data.frame(HairEyeColor)
  levels(long$Eye) <- paste(levels(long$Eye), "eyes as recorded by the interviewer")
  names(long)[1] <- "Hair colour of the student"
  cases <- list(
    grow_tree(long, "categorical", weights = Freq, max_leaves = 14, max_depth = 8,
              min_decrease = 0, min_size = 2),
    grow_tree(iris[, 1:4], max_leaves = 30, min_size = 2, max_depth = 12, min_decrease = 0),
    grow_tree(USArrests, scale = TRUE, max_leaves = 4))
  draw_rules <- vorn:::draw_rules
  subtitle_lines <- vorn:::subtitle_lines
  seen <- NULL
  # 7 x 5 inches, and 1000 x 650 pixels at 72 dpi.
  for (size in list(c(7, 5), c(1000, 650) / 72)) {
    grDevices::pdf(NULL, width = size[1], height = size[2])
    for (tree in cases) {
      frame <- tree$frame
      with_binding("draw_rules", function(...) {
        placed <- draw_rules(...)
        seen <<- list(boxes = placed$boxes, usr = graphics::par("usr"))
        placed
      }, with_binding("subtitle_lines", function(...) {
        lines <- subtitle_lines(...)
        seen$lines <<- lines
        seen$widths <<- graphics::strwidth(lines, "inches", cex = 0.8)
        lines
      }, plot(tree, k = 4)))
      boxes <- seen$boxes
      leaves <- sum(frame$leaf)
      label <- sprintf("%d leaves at %.1f x %.1f in", leaves, size[1], size[2])
      expect_gt(nrow(boxes), 0L)
      expect_true(all(boxes[, 1] >= 0.5 - 1e-9 & boxes[, 2] <= leaves + 0.5 + 1e-9), label = label)
      expect_true(all(boxes[, 3] >= 0 & boxes[, 4] <= seen$usr[4]), label = label)
      for (i in seq_len(nrow(boxes))) {
        others <- boxes[-i, , drop = FALSE]
        expect_false(any(others[, 1] < boxes[i, 2] & boxes[i, 1] < others[, 2] &
                           others[, 3] < boxes[i, 4] & boxes[i, 3] < others[, 4]), label = label)
      }
      h <- vorn:::node_heights(tree)
      at <- vorn:::node_positions(frame)
      for (id in which(!frame$leaf)) {
        crossed <- boxes[, 3] <= h[id] & h[id] <= boxes[, 4] &
          boxes[, 1] <= at[frame$right[id]] & at[frame$left[id]] <= boxes[, 2]
        expect_false(any(crossed), label = sprintf("%s, the bar of node %d", label, id))
      }
      expect_true(all(seen$widths <= size[1]), label = label)
      ticks <- vorn:::height_ticks(h[1])
      expect_identical(ticks[1], 0)
      expect_gte(max(ticks), h[1])
    }
    grDevices::dev.off()
  }
})

test_that("the tree is the same for every thread count", {
  skip_on_cran()  # four threads, more than CRAN allows a check
  x <- rbind(as.matrix(iris[, 1:4]), matrix(rnorm(400 * 4), 400, 4))
  for (args in list(list(x), list(x, min_size = 2, max_depth = 6, min_decrease = 0),
                    list(passengers, "categorical", max_depth = 5),
                    list(x, max_leaves = 7))) {
    one <- do.call(grow_tree, c(args, threads = 1))
    four <- do.call(grow_tree, c(args, threads = 4))
    expect_identical(one$frame, four$frame)
    expect_identical(one$where, four$where)
  }
})

test_that("a smallest child is searched, not only checked", {
  # Three outlying rows: the best cut of all parts them from the rest, which
  # min_size forbids; an allowed cut still splits the flowers.
  x <- rbind(as.matrix(iris[, 1:4]), matrix(c(30, 31, 32), 3, 4))
  tree <- grow_tree(x, min_size = 5, threads = 2)
  expect_gt(sum(tree$frame$leaf), 1L)
  inner <- which(!tree$frame$leaf)
  expect_true(all(tree$frame$n[c(tree$frame$left[inner], tree$frame$right[inner])] >= 5L))
  # max_leaves grows best first to exactly that many clusters.
  for (k in 2:6) {
    grown <- grow_tree(iris[, 1:4], max_leaves = k, max_depth = 10, min_decrease = 0,
                       threads = 2)
    expect_identical(sum(grown$frame$leaf), k)
  }
})
