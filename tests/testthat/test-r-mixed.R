# Mixed tables: numbers and categories in one tree, each variable's term of
# its own kind, weighted. Every split is held to a straightforward search in
# R over the mixed criterion of both children; one-kind tables give the
# one-kind trees bit for bit; the reports read each variable by its kind.

cars <- function() {
  m <- mtcars
  for (v in c("cyl", "gear", "am")) m[[v]] <- factor(m[[v]])
  m
}

# A seeded table of every kind: distinct numbers (so that a cut's children
# have one order, the cut variable's), an unordered factor, a character and a
# logical column.
mixed_table <- function(n, seed) {
  set.seed(seed)
  group <- sample(3L, n, replace = TRUE)
  data.frame(height = runif(n) + group, weight = rnorm(n, 5 * group),
             colour = factor(sample(c("red", "green", "blue", "grey"), n, replace = TRUE)),
             shape = c("round", "square", "oval")[pmin(3L, group + rbinom(n, 1, 0.3))],
             tall = runif(n) < 0.3 * group)
}

# The straightforward search of one node of `table` (a data frame of rows in
# the data's order): every cut of a numeric column (children in the column's
# sorted order, as the library's index sort gives them for distinct values)
# and every subset of a factor's present levels (codes of the tree's levels,
# the lowest present on the left, children in the data's order), scored by the mixed criterion of both
# children with the node's size as divisor; the first strict minimum in
# (variable, candidate) order.
straightforward_mixed <- function(table, levels, weights, min_size) {
  n <- nrow(table)
  score <- function(rows) node_criterion(table[rows, , drop = FALSE], "mixed", divisor = n,
                                         variable_weights = weights)
  best <- list(criterion = score(seq_len(n)), variable = NA_integer_, left_levels = integer(0))
  for (j in seq_along(table)) {
    v <- table[[j]]
    if (is.numeric(v)) {
      sorted <- order(v)
      for (r in seq_len(n - 1L)) {
        if (r < min_size || n - r < min_size) next
        c <- score(sorted[seq_len(r)]) + score(sorted[-seq_len(r)])
        if (best$criterion > c) best <- list(criterion = c, variable = j, left_levels = integer(0))
      }
    } else {
      codes <- match(as.character(v), levels[[j]])
      present <- sort(unique(codes))
      for (rank in seq_len(2^(length(present) - 1L) - 1L) - 1L) {
        left_set <- present[c(TRUE, bitwAnd(rank, 2^(seq_along(present[-1L]) - 1L)) > 0)]
        left <- codes %in% left_set
        if (sum(left) < min_size || sum(!left) < min_size) next
        c <- score(which(left)) + score(which(!left))
        if (best$criterion > c) best <- list(criterion = c, variable = j, left_levels = left_set)
      }
    }
  }
  best
}

test_that("every mixed split is the straightforward search's, with default and given weights", {
  for (seed in 1:3) {
    x <- mixed_table(40, seed)
    weighted <- if (seed == 3L) c(height = 2, weight = 0, colour = 1, shape = 0.5, tall = 3)
    tree <- grow_tree(x, max_depth = 3, min_size = 4, min_decrease = 0, variable_weights = weighted)
    expect_identical(tree$criterion, "mixed")
    if (!is.null(weighted)) expect_identical(tree$variable_weights, weighted)
    frame <- tree$frame
    for (id in which(!frame$leaf)) {
      rows <- members(tree, id)
      # Factor levels absent from a node carry no code there: the node's
      # table keeps the whole data's levels.
      expected <- straightforward_mixed(x[rows, , drop = FALSE], tree$levels, tree$variable_weights, 4L)
      label <- sprintf("seed %d node %d", seed, id)
      expect_identical(frame$variable[id], expected$variable, label = label)
      expect_same_bits(frame$split_criterion[id], expected$criterion)
      expect_identical(frame$left_levels[[id]], as.integer(expected$left_levels), label = label)
      expect_same_bits(frame$node_criterion[id],
                       node_criterion(x[rows, ], "mixed", variable_weights = tree$variable_weights))
    }
  }
})

test_that("one kind of variable with weights 1 gives that kind's tree, bit for bit", {
  same_frames <- function(a, b) {
    for (column in c("criterion", "node_criterion", "split_criterion", "threshold", "cutpoint"))
      expect_same_bits(a$frame[[column]], b$frame[[column]])
    expect_identical(a$frame[c("variable", "n", "left_levels")], b$frame[c("variable", "n", "left_levels")])
  }
  same_frames(grow_tree(USArrests, "mixed", variable_weights = rep(1, 4), min_decrease = 0),
              grow_tree(USArrests, min_decrease = 0))
  people <- titanic_passengers()
  same_frames(grow_tree(people, "mixed", variable_weights = rep(1, ncol(people)), min_decrease = 0),
              grow_tree(people, min_decrease = 0))
})

test_that("the default weights give every variable 1 at the root, 0 to a constant one", {
  x <- cars()
  x$constant <- factor("same")
  x$flat <- 2.5
  tree <- grow_tree(x)
  expected <- vapply(names(x), function(name) {
    v <- x[[name]]
    if (length(unique(v)) == 1L) return(0)
    term <- if (is.numeric(v)) node_criterion(v, divisor = 1) else node_criterion(v, "categorical", divisor = 1)
    1 / term
  }, numeric(1))
  expect_same_bits(tree$variable_weights, expected)
  expect_identical(names(tree$variable_weights), names(x))
  expect_equal(tree$frame$criterion[1L], ncol(x) - 2, tolerance = 1e-12)
  # The same weights given by hand grow the same tree.
  given <- grow_tree(x, variable_weights = rev(tree$variable_weights))
  expect_identical(given$frame, tree$frame)
  expect_output(print(tree), "variable weights: the defaults, every variable 1 at the root \\(1 / its term there\\); constant, weight 0: 'constant', 'flat'")
  expect_output(print(given), "variable weights given: mpg ")
})

test_that("auto picks the criterion from the columns' kinds", {
  expect_identical(grow_tree(USArrests)$criterion, "continuous")
  expect_identical(grow_tree(titanic_passengers())$criterion, "categorical")
  expect_identical(grow_tree(iris)$criterion, "mixed")
  expect_identical(grow_tree(USArrests, variable_weights = c(1, 1, 1, 2))$criterion, "mixed")
  expect_identical(grow_tree(matrix(c(1, 2, 1, 2, 2, 1), 3), categories = 3, min_size = 2)$criterion,
                   "categorical")
  expect_identical(unname(grow_tree(esoph)$kinds), c(rep("categorical", 3), rep("continuous", 2)))
  expect_identical(unname(grow_tree(cars())$kinds),
                   ifelse(names(mtcars) %in% c("cyl", "gear", "am"), "categorical", "continuous"))
})

test_that("the tree is the same for every thread count", {
  x <- mixed_table(3000, 7)
  x$level <- factor(sample(letters[1:12], nrow(x), replace = TRUE))
  x$grade <- factor(sample(c("low", "mid", "high"), nrow(x), replace = TRUE), c("low", "mid", "high"),
                    ordered = TRUE)
  one <- grow_tree(x, max_depth = 5, min_decrease = 0, threads = 1)
  for (threads in c(2, 3, 8)) {
    other <- grow_tree(x, max_depth = 5, min_decrease = 0, threads = threads)
    expect_identical(other$frame, one$frame, label = paste(threads, "threads"))
    expect_identical(other$where, one$where)
  }
})

test_that("best_split and node_criterion read mixed tables as the tree's root does", {
  x <- cars()
  tree <- grow_tree(x, max_depth = 1, min_size = 2, min_decrease = 0)
  split <- best_split(x)
  expect_identical(split$variable, "hp")
  expect_same_bits(split$criterion, tree$frame$split_criterion[1L])
  expect_identical(which(unname(split$left)), members(tree, 2L))
  expect_same_bits(node_criterion(x), tree$frame$node_criterion[1L])
  expect_same_bits(node_criterion(x, divisor = 1), tree$frame$criterion[1L])
  expect_same_bits(node_criterion(x, divisor = 7), tree$frame$criterion[1L] / 7)
})

test_that("scale = TRUE standardises the numeric columns and leaves the categories", {
  x <- cars()
  scaled <- grow_tree(x, scale = TRUE, max_depth = 3)
  numeric <- !names(x) %in% c("cyl", "gear", "am")
  expect_identical(unname(scaled$data[, !numeric]), unname(sapply(x[!numeric], as.numeric)))
  standardised <- scale(as.matrix(x[numeric]))
  attributes(standardised) <- list(dim = dim(standardised))
  expect_identical(unname(scaled$data[, numeric]), standardised)
  expect_identical(unname(scaled$scaling$scale[!numeric]), c(1, 1, 1))
  # Rules in original units send the original rows where the tree put them.
  expect_identical(predict(scaled, x), fitted(scaled))
  # Under the default weights every variable counts as its share of the
  # root's term, so standardising changes the criteria only by rounding.
  expect_equal(partition_table(scaled)$criterion,
               partition_table(grow_tree(x, max_depth = 3))$criterion, tolerance = 1e-12)
})

test_that("frequency weights with a mixed table give the tree of the expanded rows", {
  set.seed(11)
  x <- mixed_table(30, 5)
  counts <- sample(0:3, nrow(x), replace = TRUE)
  weighted <- grow_tree(x, weights = counts, min_decrease = 0)
  expanded <- grow_tree(x[rep(seq_len(nrow(x)), counts), ], min_decrease = 0)
  expect_identical(weighted$frame, expanded$frame)
  expect_same_bits(weighted$variable_weights, expanded$variable_weights)
})

test_that("a mixed tree prints, predicts, cuts, profiles and converts like any other", {
  x <- cars()
  tree <- grow_tree(x)
  out <- capture.output(print(tree))
  expect_match(out[1L], "^vorn tree: 32 observations, 11 variables, mixed criterion, 6 leaves$")
  expect_true(any(grepl("2\\) hp < 136.5  17", out)))
  expect_true(any(grepl("3\\) am in \\{0\\}  7", out)))
  expect_output(print(summary(tree)), "Nested partitions")
  # New data with the factors as character strings, or with other levels.
  new <- x
  new$am <- as.character(new$am)
  expect_identical(predict(tree, new), fitted(tree))
  new$am[1L] <- "2"
  expect_error(predict(tree, new), "`newdata` column 'am' has levels the tree has not seen: 2")
  numbers <- x
  numbers$cyl <- as.numeric(as.character(x$cyl))
  expect_error(predict(tree, numbers),
               "`newdata` column 'cyl' must hold category codes in 1..3, as in the tree; it holds 6 \\(the tree's 'cyl' is a factor of levels 4, 6, 8: give them as a factor or as text, for example factor\\(cyl\\)\\)")
  numbers$cyl <- as.character(numbers$cyl)
  expect_identical(predict(tree, numbers), fitted(tree))
  bad <- x
  bad$mpg <- as.character(bad$mpg)
  expect_error(predict(tree, bad), "`newdata` column 'mpg' must be numeric, as in the tree \\(it is character\\)")
  for (k in seq_len(6)) {
    expect_identical(cut_tree(tree, k), cut_tree(grow_tree(x, max_leaves = k), k))
    # cutree() numbers clusters by first observation, cut_tree() from left to right.
    first_seen <- function(labels) match(labels, unique(labels))
    expect_identical(first_seen(unname(stats::cutree(as.hclust(tree), k))),
                     first_seen(unname(cut_tree(tree, k))))
  }
  expect_identical(prune_tree(tree, k = 3)$frame$n, c(32L, 17L, 7L, 10L, 15L))
  profiles <- cluster_profiles(tree, 4)
  expect_identical(colnames(profiles$means), names(x)[!names(x) %in% c("cyl", "gear", "am")])
  expect_identical(names(profiles$shares), c("cyl", "am", "gear"))
  expect_equal(unname(profiles$shares$am[, "1"]), c(0, 1, 0.6, 0))
  cells <- format(profiles)
  expect_identical(unname(cells[1L, c("mpg", "am")]), c("20.7 (2.47)", "0 (100%)"))
  expect_s3_class(as.dendrogram(tree), "dendrogram")
  skip_if_not_installed("partykit")
  party <- partykit::as.party(tree)
  expect_identical(unname(predict(party, x, type = "node")), unname(vorn:::observation_leaves(tree)))
  pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_silent(plot(party))
  expect_silent(plot(tree))
})
