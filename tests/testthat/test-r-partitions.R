# Choosing k: one meaning of k clusters (the partition best-first growth
# makes), the nested partitions' table, cuts by k and by height, pruning.

usa <- grow_tree(USArrests, scale = TRUE)
iris_tree <- grow_tree(iris[, 1:4], min_size = 2, max_depth = 6, min_decrease = 0)
hair_eye <- as.data.frame(HairEyeColor)

# Data sets and settings for which cut_tree(k) must be the tree that
# max_leaves = k grows, for every k. `twins` holds two blocks of the same
# categorical rows told apart by two copies of one variable, on which the
# root splits: its two children and their subtrees then tie exactly, so the
# first made must win.
set.seed(20261225)
twin_block <- matrix(sample(1:3, 40 * 3, replace = TRUE), 40, 3)
block <- rep(1:2, each = 40)
growths <- list(
  usa = list(x = USArrests, scale = TRUE),
  usa_deep = list(x = USArrests, scale = TRUE, min_size = 2, max_depth = 8, min_decrease = 0),
  mtcars = list(x = mtcars),
  mtcars_scaled = list(x = mtcars, scale = TRUE, min_size = 3, max_depth = 6, min_decrease = 0),
  hair_eye = list(x = hair_eye, criterion = "categorical", weights = "Freq", min_size = 2,
                  max_depth = 6, min_decrease = 0),
  twins = list(x = cbind(block = block, copy = block, rbind(twin_block, twin_block)),
               criterion = "categorical", min_size = 3, max_depth = 5, min_decrease = 0)
)

test_that("cut_tree(tree, k) is the tree that max_leaves = k grows, for every k", {
  for (name in names(growths)) {
    args <- growths[[name]]
    full <- do.call(grow_tree, args)
    table <- partition_table(full)
    for (k in seq_len(sum(full$frame$leaf))) {
      label <- sprintf("%s, k = %d", name, k)
      grown <- do.call(grow_tree, c(args, max_leaves = k))
      expect_identical(sum(grown$frame$leaf), k, label = label)
      expect_identical(cut_tree(full, k), grown$where, label = label)
      pruned <- prune_tree(full, k)
      expect_identical(pruned$frame, grown$frame, label = label)
      expect_identical(pruned$where, grown$where, label = label)
      expect_identical(predict(full, type = "cluster", k = k), grown$where, label = label)
      # The same total, bit for bit, and the sum of the clusters' criteria.
      expect_same_bits(table$criterion[k], partition_table(grown)$criterion[k])
      expect_equal(table$criterion[k], sum(grown$frame$criterion[grown$frame$leaf]),
                   tolerance = 1e-13, label = label)
      expect_identical(cluster_profiles(full, k)$size, cluster_profiles(grown)$size, label = label)
    }
  }
  # The issue's two cases: best first is not the cut of the largest cluster.
  expect_equal(partition_table(usa)$criterion[3], 81.30, tolerance = 1e-4)
  expect_equal(partition_table(grow_tree(mtcars, scale = TRUE))$criterion[4], 112.25, tolerance = 1e-4)
})

test_that("among equal decreases the cluster made first is split first", {
  args <- growths$twins
  tree <- do.call(grow_tree, args)
  frame <- tree$frame
  decrease <- frame$n * (frame$node_criterion - frame$split_criterion)
  # The root's children hold the same rows of the other variables.
  expect_same_bits(decrease[frame$left[1]], decrease[frame$right[1]])
  order <- partition_table(tree)$node[-1]
  expect_identical(order[1:2], c(1L, frame$left[1]))
})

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
  # Each split lowers the total by its node's decrease, up to rounding.
  table <- partition_table(usa)
  frame <- usa$frame[table$node[-1L], ]
  expect_equal(table$decrease[-1L], frame$n * (frame$node_criterion - frame$split_criterion),
               tolerance = 1e-12)
})

test_that("summary prints the table and screeplot draws it", {
  out <- capture.output(summary(usa))
  expect_true(any(grepl("^ *k +criterion +explained +decrease +split$", out)))
  expect_true(any(grepl("^ *2 +104.858 +46.5% +91.1424 +node 1 \\(Assault\\)$", out)))
  expect_true(any(grepl("^ *3 +81.304 +58.5% +23.5536 +node 2 \\(UrbanPop\\)$", out)))
  expect_length(grep("^ *[0-9]+ +[0-9.]+ +[0-9.]+%", out), sum(usa$frame$leaf))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(screeplot(usa, k = 3), partition_table(usa))
  expect_error(screeplot(usa, k = 40), sprintf("`k` must lie in 1..%d", sum(usa$frame$leaf)))
})

test_that("heights are the totals of the partitions the splits refine", {
  for (tree in list(usa, iris_tree, do.call(grow_tree, growths$hair_eye))) {
    table <- partition_table(tree)
    h <- vorn:::node_heights(tree)
    splits <- table$node[-1L]
    # Each split at the total before it, held to fall along the order.
    expect_same_bits(h[splits], cummin(table$criterion[-nrow(table)]))
    expect_identical(h[tree$frame$leaf], rep(0, sum(tree$frame$leaf)))
    inner <- which(!tree$frame$leaf)[-1L]
    expect_true(all(h[inner] <= h[tree$frame$parent[inner]]))
  }
})

test_that("cut_tree takes vectors of k and heights, as cutree does", {
  many <- cut_tree(usa, k = 1:4)
  expect_identical(dim(many), c(50L, 4L))
  expect_identical(dimnames(many), list(rownames(USArrests), as.character(1:4)))
  for (k in 1:4) expect_identical(many[, k], cut_tree(usa, k))
  heights <- partition_table(usa)$criterion
  # Just below a split's height that split is undone; at it, it is not.
  for (i in seq_len(length(heights) - 1L)) {
    expect_identical(cut_tree(usa, h = heights[i]), cut_tree(usa, i))
    expect_identical(cut_tree(usa, h = heights[i] * (1 - 1e-9)), cut_tree(usa, i + 1))
  }
  at_h <- cut_tree(usa, h = c(heights[2], 0))
  expect_identical(colnames(at_h), as.character(c(heights[2], 0)))
  expect_identical(at_h[, 2], usa$where)
  # With both, k wins and names the columns.
  expect_identical(colnames(cut_tree(usa, k = 2:3, h = 0)), c("2", "3"))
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
