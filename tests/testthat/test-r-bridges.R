# The tree as an hclust and as a partykit party.

usa <- grow_tree(USArrests, scale = TRUE)

# TRUE when two labellings make the same partition.
same_partition <- function(a, b) {
  all(rowSums(table(a, b) > 0) == 1L) && all(colSums(table(a, b) > 0) == 1L)
}

test_that("as.hclust gives an hclust whose cutree is cut_tree", {
  for (tree in list(usa, grow_tree(iris[, 1:4], min_size = 2, max_depth = 5),
                    grow_tree(titanic_passengers()[1:400, ], "categorical", min_size = 3))) {
    hc <- as.hclust(tree)
    expect_s3_class(hc, "hclust")
    n <- nobs(tree)
    expect_identical(dim(hc$merge), c(n - 1L, 2L))
    expect_false(is.unsorted(hc$height))
    expect_identical(sort(hc$order), seq_len(n))
    for (k in seq_len(sum(tree$frame$leaf)))
      expect_true(same_partition(cutree(hc, k), cut_tree(tree, k)), label = sprintf("k = %d", k))
    # The root merges at the root's criterion.
    expect_same_bits(hc$height[n - 1L], tree$frame$criterion[1L])
  }
  hc <- as.hclust(usa)
  expect_identical(hc$labels, rownames(USArrests))
  expect_identical(hc$labels[hc$order][1:3], names(usa$where)[usa$where == 1L][1:3])
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  plot(hc)
})

test_that("as.party gives partykit the tree's nodes, rules and leaves", {
  skip_if_not_installed("partykit")
  check <- function(tree, data) {
    party <- partykit::as.party(tree)
    expect_s3_class(party, "party")
    expect_identical(length(party), nrow(tree$frame))
    expect_equal(partykit::width(party), sum(tree$frame$leaf))
    # Training observations sit in the tree's leaves (node ids in preorder).
    leaf_ids <- which(tree$frame$leaf)
    expect_identical(unname(predict(party, type = "node")), leaf_ids[unname(tree$where)])
    # New observations go down partykit's rules as down the tree's.
    expect_identical(unname(predict(party, newdata = data, type = "node")),
                     leaf_ids[unname(predict(tree, data))])
    party
  }
  party <- check(usa, USArrests)
  out <- capture.output(print(party))
  expect_true(any(grepl("^\\|   \\[2\\] Assault < 176", out)))
  passengers <- titanic_passengers()
  party <- check(grow_tree(passengers, "categorical", max_depth = 3), passengers)
  expect_true(any(grepl("Class in 1st, 2nd, 3rd", capture.output(print(party)))))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  plot(party)
})
