# Choosing k: the nested partitions' table, cuts by k and by height, pruning.

usa <- grow_tree(USArrests, scale = TRUE)
iris_tree <- grow_tree(iris[, 1:4], min_size = 2, max_depth = 6, min_decrease = 0)

test_that("the partition table sums the criteria of each cut's clusters", {
  for (tree in list(usa, iris_tree)) {
    table <- partition_table(tree)
    leaves <- sum(tree$frame$leaf)
    expect_identical(table$k, seq_len(leaves))
    for (k in seq_len(leaves)) {
      # The within criterion of the cut into k, from the clusters' own rows.
      clusters <- cut_tree(tree, k)
      by_cluster <- vapply(seq_len(k), function(c)
        critR_by_hand(tree$data[clusters == c, , drop = FALSE], tree$kind, 1L), 1)
      expect_equal(table$criterion[k], sum(by_cluster), tolerance = 1e-12)
    }
    expect_same_bits(table$criterion[1L], tree$frame$criterion[1L])
    expect_equal(table$explained, 1 - table$criterion / table$criterion[1L])
    expect_equal(table$decrease[-1L], -diff(table$criterion))
    expect_true(all(table$decrease[-1L] > 0))
    expect_identical(table$variable[-1L], tree$names[tree$frame$variable[table$node[-1L]]])
  }
})

test_that("summary prints the table and screeplot draws it", {
  out <- capture.output(summary(usa))
  expect_true(any(grepl("^ *k +criterion +explained +decrease +split$", out)))
  expect_true(any(grepl("^ *2 +104.858 +46.5% +91.1424 +node 1 \\(Assault\\)$", out)))
  expect_length(grep("^ *[0-9]+ +[0-9.]+ +[0-9.]+%", out), sum(usa$frame$leaf))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(screeplot(usa, k = 3), partition_table(usa))
  expect_error(screeplot(usa, k = 40), sprintf("`k` must lie in 1..%d", sum(usa$frame$leaf)))
})

test_that("cut_tree takes vectors of k and heights, as cutree does", {
  many <- cut_tree(usa, k = 1:4)
  expect_identical(dim(many), c(50L, 4L))
  expect_identical(dimnames(many), list(rownames(USArrests), as.character(1:4)))
  for (k in 1:4) expect_identical(many[, k], cut_tree(usa, k))
  heights <- sort(usa$frame$criterion[!usa$frame$leaf], decreasing = TRUE)
  # Just below a split's height that split is undone; at it, it is not.
  for (i in seq_along(heights)) {
    expect_identical(cut_tree(usa, h = heights[i]), cut_tree(usa, i))
    expect_identical(cut_tree(usa, h = heights[i] * (1 - 1e-9)), cut_tree(usa, i + 1))
  }
  at_h <- cut_tree(usa, h = c(heights[2], 0))
  expect_identical(colnames(at_h), as.character(c(heights[2], 0)))
  expect_identical(at_h[, 2], usa$where)
  expect_identical(names(cut_tree(usa, 2)), rownames(USArrests))
})

test_that("pruning keeps the original's top: nodes, cuts and clusters", {
  for (k in seq_len(sum(usa$frame$leaf))) {
    small <- prune_tree(usa, k)
    expect_s3_class(small, "vorn_tree")
    expect_identical(sum(small$frame$leaf), k)
    expect_identical(small$where, cut_tree(usa, k))
    expect_identical(cut_tree(small, k), cut_tree(usa, k))
    # Every split of the pruned tree is one of the original's, bit for bit.
    splits <- small$frame[!small$frame$leaf, c("n", "variable", "threshold", "cutpoint",
                                               "inclusive", "split_criterion")]
    original <- usa$frame[!usa$frame$leaf, names(splits)]
    expect_identical(nrow(merge(splits, original)), nrow(splits))
  }
  # Pruned by a larger min_decrease, the tree is the one grown with it.
  for (decrease in c(0.02, 0.05, 0.1, 0.3)) {
    pruned <- prune_tree(iris_tree, min_decrease = decrease)
    grown <- grow_tree(iris[, 1:4], min_size = 2, max_depth = 6, min_decrease = decrease)
    expect_identical(pruned$frame, grown$frame)
    expect_identical(pruned$where, grown$where)
    expect_identical(pruned$control, grown$control)
  }
  expect_identical(prune_tree(iris_tree, min_decrease = 0)$frame, iris_tree$frame)
})
