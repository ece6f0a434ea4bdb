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
  titanic <- grow_tree(passengers, "categorical", max_depth = 3)
  party <- check(titanic, passengers)
  expect_true(any(grepl("Class in 1st, 2nd, 3rd", capture.output(print(party)))))
})

test_that("as.party's leaves carry their observations, and partykit's panels draw them", {
  skip_if_not_installed("partykit")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # Every leaf prints its size and holds its rows of every variable.
  party <- partykit::as.party(usa)
  leaves <- which(usa$frame$leaf)
  out <- capture.output(print(party))
  sizes <- as.integer(sub("^.*: n = ([0-9]+) *$", "\\1", grep(": n = ", out, value = TRUE)))
  expect_identical(sizes, usa$frame$n[leaves])
  for (i in seq_along(leaves)) {
    response <- partykit::data_party(party, leaves[i])[["(response)"]]
    expect_equal(response, USArrests[usa$where == i, ], ignore_attr = TRUE)
  }
  plot(party)  # node_mvar: a box plot of each variable in each leaf
  plot(partykit::as.party(usa, variables = c("Murder", "Rape")))
  plot(partykit::as.party(usa, variables = "Murder"), terminal_panel = partykit::node_boxplot)
  titanic <- partykit::as.party(grow_tree(titanic_passengers(), "categorical", max_depth = 2),
                                variables = "Survived")
  plot(titanic, terminal_panel = partykit::node_barplot)
  expect_error(partykit::as.party(usa, variables = "Speed"),
               "`variables` names 'Speed', not among the tree's variables")
  # With frequency weights each row carries its count: sizes are people.
  counts <- as.data.frame(HairEyeColor)
  weighted <- grow_tree(counts, "categorical", weights = Freq, max_leaves = 4)
  party <- partykit::as.party(weighted)
  out <- capture.output(print(party))
  sizes <- as.integer(sub("^.*: n = ([0-9]+) *$", "\\1", grep(": n = ", out, value = TRUE)))
  expect_identical(sizes, weighted$frame$n[weighted$frame$leaf])
  expect_identical(sum(party$fitted[["(weights)"]]), 592L)
  plot(party)
})
