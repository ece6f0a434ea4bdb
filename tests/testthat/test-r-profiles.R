# Profiles, row names and the one numbering of leaves and clusters.

test_that("continuous profiles give sizes, means and spreads in the data's units", {
  tree <- grow_tree(USArrests, scale = TRUE)
  profile <- cluster_profiles(tree, 3)
  clusters <- cut_tree(tree, 3)
  expect_identical(unname(profile$size), tabulate(clusters, 3))
  for (name in names(USArrests)) {
    expect_equal(unname(profile$means[, name]),
                 as.vector(tapply(USArrests[[name]], clusters, mean)), tolerance = 1e-12)
    expect_equal(unname(profile$sds[, name]),
                 as.vector(tapply(USArrests[[name]], clusters, sd)), tolerance = 1e-12)
  }
  out <- capture.output(print(profile))
  expect_identical(out[1:2], c("Profiles of 3 clusters: size n, then mean (sd)",
                               "   n      Murder     Assault    UrbanPop        Rape"))
  first <- clusters == 1L
  expect_identical(out[3], sprintf("1 %2d %s (%s) %s (%s) %s (%s) %s (%s)", sum(first),
                                   format(mean(USArrests$Murder[first]), digits = 3),
                                   format(sd(USArrests$Murder[first]), digits = 3),
                                   format(mean(USArrests$Assault[first]), digits = 3),
                                   format(sd(USArrests$Assault[first]), digits = 3),
                                   format(mean(USArrests$UrbanPop[first]), digits = 3),
                                   format(sd(USArrests$UrbanPop[first]), digits = 3),
                                   format(mean(USArrests$Rape[first]), digits = 3),
                                   format(sd(USArrests$Rape[first]), digits = 3)))
  expect_identical(dim(cluster_profiles(tree)$means), c(sum(tree$frame$leaf), 4L))
})

test_that("categorical profiles give modal levels and level shares", {
  passengers <- titanic_passengers()
  tree <- grow_tree(passengers, "categorical", max_depth = 2)
  profile <- cluster_profiles(tree, 3)
  clusters <- cut_tree(tree, 3)
  for (name in names(passengers)) {
    counts <- table(clusters, passengers[[name]])
    expect_equal(unname(profile$shares[[name]]), unname(unclass(counts / rowSums(counts))))
    expect_identical(unname(profile$modal[, name]),
                     colnames(counts)[apply(counts, 1, which.max)])
  }
  out <- capture.output(print(profile))
  expect_identical(out[1], "Profiles of 3 clusters: size n, then modal level (its share)")
  expect_length(out, 2L + 3L + 1L)
  expect_match(out[6], "as.data.frame\\(profiles, levels = TRUE\\)")
})

test_that("row names are carried through where, cut_tree, predict and fitted", {
  tree <- grow_tree(USArrests, scale = TRUE)
  states <- rownames(USArrests)
  expect_identical(names(tree$where), states)
  expect_identical(names(cut_tree(tree, 3)), states)
  expect_identical(names(predict(tree)), states)
  expect_identical(predict(tree, USArrests[c("Texas", "Ohio"), ]), tree$where[c("Texas", "Ohio")])
  expect_identical(fitted(tree), tree$where)
  expect_identical(fitted(tree, k = 2), cut_tree(tree, 2))
  expect_identical(nobs(tree), 50L)
  # Without row names of their own, results carry none.
  expect_null(names(cut_tree(grow_tree(iris[, 1:4]), 2)))
  matrix_tree <- grow_tree(as.matrix(USArrests))
  expect_identical(names(matrix_tree$where), states)
})

test_that("leaves are numbered as the clusters of the finest cut, from left to right", {
  tree <- grow_tree(iris[, 1:4], min_decrease = 0.005)
  leaves <- sum(tree$frame$leaf)
  expect_identical(tree$where, cut_tree(tree, leaves))
  expect_identical(predict(tree, type = "leaf"), tree$where)
  expect_identical(predict(tree, iris, type = "cluster", k = 3), cut_tree(tree, 3))
  # Leaf j is the j-th leaf met in preorder, which runs from left to right.
  at <- vorn:::node_positions(tree$frame)
  expect_identical(order(at[tree$frame$leaf]), seq_len(leaves))
  out <- capture.output(print(tree))
  expect_identical(sub(".* leaf ", "", grep("\\* leaf", out, value = TRUE)),
                   as.character(seq_len(leaves)))
})

test_that("print shows a pure node's criterion as 0 and keeps the exact value", {
  # Six identical rows: six additions of 1/6 give a share of 1 - 2^-53.
  x <- data.frame(a = factor(rep(c("u", "v"), c(6, 6))), b = factor(rep(c("s", "t"), c(6, 6))))
  tree <- grow_tree(x, "categorical", min_size = 2)
  expect_identical(sum(tree$frame$leaf), 2L)
  expect_false(tree$frame$criterion[2L] == 0)
  out <- capture.output(print(tree))
  expect_true("  2) a in {u}  6  0 * leaf 1" %in% out)
  expect_true("  3) a in {v}  6  0 * leaf 2" %in% out)
})
