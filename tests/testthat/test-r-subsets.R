# Subset splits of unordered factors: each split node is the first strict
# minimum of the straightforward search over every subset of an unordered
# factor's present levels and every cut of the other variables, scored by the
# library's criterion of both children; ordered factors and numeric codes
# keep the cuts; rules, predictions and partykit follow the level sets.

hair_eye_people <- function() {
  counts <- as.data.frame(HairEyeColor)
  people <- counts[rep(seq_len(nrow(counts)), counts$Freq), c("Hair", "Eye", "Sex")]
  rownames(people) <- NULL
  people
}

m_ln_m <- function(m) if (m > 0) m * log(m) else 0

# The ordering whose prefixes a factor of more than 16 levels tries, as the
# README states it: the variable that j's levels tell most about (the
# largest sum over levels and categories of m ln m - N_level ln N_level, less
# its own sum over the node, added one term at a time; the first on ties),
# its most frequent category, and the levels by their share of it, highest
# first, equal shares in code order.
prefix_order <- function(sub, kind, j) {
  v <- sub[, j]
  present <- sort(unique(v))
  guide <- j
  most <- -Inf
  for (w in seq_len(ncol(sub))[-j]) {
    within <- 0
    for (l in present) {
      for (m in tabulate(sub[v == l, w], nbins = kind)) within <- within + m_ln_m(m)
      within <- within - m_ln_m(sum(v == l))
    }
    whole <- -m_ln_m(nrow(sub))
    for (m in tabulate(sub[, w], nbins = kind)) whole <- whole + m_ln_m(m)
    if (within - whole > most) {
      most <- within - whole
      guide <- w
    }
  }
  category <- which.max(tabulate(sub[, guide], nbins = kind))
  share <- vapply(present, function(l) sum(v == l & sub[, guide] == category) / sum(v == l), numeric(1))
  present[order(-share, seq_along(present))]
}

# The straightforward search of one node, in R: candidates in (variable,
# candidate) order, a subset variable's by canonical rank (the lowest present
# level on the left, bit l - 1 for the l-th other level) up to 16 levels and
# its ordered prefixes by length above (and always for `prefix`, 2), a cut
# variable's by left size; both children's criteria with the node's n as
# divisor; both children at least min_size.
straightforward_node <- function(sub, kind, how, min_size) {
  n <- nrow(sub)
  best <- list(criterion = critR_by_hand(sub, kind, n), variable = NA_integer_, left_levels = integer(0))
  subset <- how != 0L
  for (j in seq_len(ncol(sub))) {
    v <- sub[, j]
    present <- sort(unique(v))
    sides <- if (subset[j] && (how[j] == 2L || length(present) > 16L)) {
      ordered <- prefix_order(sub, kind, j)
      lapply(seq_len(length(present) - 1L), function(r) {
        prefix <- ordered[seq_len(r)]
        if (present[1L] %in% prefix) sort(prefix) else setdiff(present, prefix)
      })
    } else if (subset[j]) {
      lapply(seq_len(2^(length(present) - 1L) - 1L) - 1L, function(rank)
        present[c(TRUE, bitwAnd(rank, 2^(seq_along(present[-1L]) - 1L)) > 0)])
    } else {
      lapply(sort(unique(v))[-length(unique(v))], function(last) sort(unique(v[v <= last])))
    }
    for (left_set in sides) {
      left <- v %in% left_set
      if (sum(left) < min_size || sum(!left) < min_size) next
      c <- critR_by_hand(sub[left, , drop = FALSE], kind, n) + critR_by_hand(sub[!left, , drop = FALSE], kind, n)
      if (best$criterion > c)
        best <- list(criterion = c, variable = j, left_levels = if (subset[j]) as.integer(left_set) else integer(0))
    }
  }
  best
}

expect_straightforward_subsets <- function(tree) {
  frame <- tree$frame
  how <- tree$control$factor_splits
  for (id in which(!frame$leaf)) {
    rows <- members(tree, id)
    sub <- tree$data[rows, , drop = FALSE]
    expected <- straightforward_node(sub, tree$kind, how, tree$control$min_size)
    expect_identical(frame$variable[id], expected$variable)
    expect_same_bits(frame$split_criterion[id], expected$criterion)
    expect_identical(frame$left_levels[[id]], expected$left_levels)
    if (length(expected$left_levels) > 0L) {
      left <- tree$data[, frame$variable[id]] %in% expected$left_levels
      expect_identical(members(tree, frame$left[id]), rows[left[rows]])
      expect_identical(members(tree, frame$right[id]), rows[!left[rows]])
    }
  }
}

passengers <- titanic_passengers()
people <- hair_eye_people()
subset_trees <- list(
  titanic = grow_tree(passengers, "categorical", max_depth = 4, min_decrease = 0),
  hair_eye = grow_tree(people, "categorical", max_depth = 4, min_size = 3, min_decrease = 0),
  mixed = grow_tree(data.frame(people, Age = factor(rep_len(c("young", "mid", "old"), nrow(people)),
                                                    c("young", "mid", "old"), ordered = TRUE)),
                    "categorical", max_depth = 3, min_decrease = 0)
)

test_that("every split is the straightforward search's over subsets and cuts", {
  for (name in names(subset_trees)) expect_straightforward_subsets(subset_trees[[name]])
  expect_identical(subset_trees$mixed$control$factor_splits, c(1L, 1L, 1L, 0L))
  used <- vapply(subset_trees, function(tree) any(lengths(tree$frame$left_levels) > 1L), logical(1))
  expect_true(all(used[c("titanic", "hair_eye")]))
})

test_that("a factor of many levels splits as the straightforward search of its prefixes", {
  set.seed(24)
  n <- 1500
  levels <- 120
  class_of <- sample(3, levels, replace = TRUE)
  f <- c(seq_len(levels / 2), sample(levels, n - levels / 2, replace = TRUE))  # half the levels carried once
  follow <- function() factor(ifelse(runif(n) < 0.8, class_of[f], sample(3, n, replace = TRUE)))
  x <- data.frame(f = factor(f, seq_len(levels)), a = follow(), b = follow())
  tree <- grow_tree(x, "categorical", max_depth = 3, min_size = 3, min_decrease = 0)
  expect_identical(tree$control$factor_splits, c(1L, 1L, 1L))
  expect_true(any(tree$frame$variable[!tree$frame$leaf] == 1L))
  expect_straightforward_subsets(tree)
  prefix <- grow_tree(x, "categorical", max_depth = 2, min_decrease = 0, factor_splits = "prefix")
  expect_straightforward_subsets(prefix)
  skip_on_cran()  # four threads, more than CRAN allows a check
  again <- grow_tree(x, "categorical", max_depth = 3, min_size = 3, min_decrease = 0, threads = 4)
  expect_identical(again$frame, tree$frame)
})

test_that("subsets do at least as well as code order and do not depend on it", {
  total <- function(tree) sum(tree$frame$criterion[tree$frame$leaf])
  reversed <- people
  for (j in seq_along(reversed)) reversed[[j]] <- factor(people[[j]], rev(levels(people[[j]])))
  for (k in 2:6) {
    grow <- function(x, how) grow_tree(x, "categorical", max_depth = 8, min_decrease = 0,
                                       max_leaves = k, factor_splits = how)
    subsets <- grow(people, "subset")
    root <- function(tree) tree$frame$split_criterion[1L]
    expect_lte(root(subsets), root(grow(people, "order")))
    expect_lte(root(subsets), root(grow(reversed, "order")))
    expect_equal(total(grow(reversed, "subset")), total(subsets), tolerance = 1e-12)
  }
})

test_that("ordered factors and numeric codes keep the cuts along the codes", {
  for (x in list(esoph[, 1:3], matrix(sample(1:4, 200, replace = TRUE), 50, 4))) {
    expect_identical(grow_tree(x, "categorical", min_size = 3)$frame,
                     grow_tree(x, "categorical", min_size = 3, factor_splits = "order")$frame)
  }
  expect_identical(grow_tree(esoph[, 1:3], "categorical")$control$factor_splits, integer(0))
  expect_error(grow_tree(people, "categorical", factor_splits = "any"),
               "`factor_splits` must be one of \"subset\", \"order\"")
})

test_that("rules, best_split, predictions and partykit follow the level sets", {
  tree <- subset_trees$hair_eye
  out <- capture.output(print(tree))
  expect_true(any(grepl("^  2\\) Eye in \\{Brown, Hazel\\}  313 ", out)))
  expect_true(any(grepl("^  [0-9]+\\) Eye in \\{Blue, Green\\}  279 ", out)))
  s <- best_split(people, "categorical")
  expect_identical(unname(s$rule), c("Eye in {Brown, Hazel}", "Eye in {Blue, Green}"))
  expect_identical(s$left, people$Eye %in% c("Brown", "Hazel"))
  expect_same_bits(s$criterion, tree$frame$split_criterion[1L])

  expect_identical(predict(tree, people), tree$where)
  shuffled <- people[sample(nrow(people)), ]
  shuffled$Eye <- factor(as.character(shuffled$Eye), c("Green", "Hazel", "Blue", "Brown"))
  expect_identical(unname(predict(tree, shuffled)), tree$where[as.integer(rownames(shuffled))])
  unseen <- people[1:2, ]
  unseen$Eye <- factor(c("Brown", "Violet"))
  expect_error(predict(tree, unseen), "`newdata` column 'Eye' has levels the tree has not seen: Violet")

  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(tree), tree)
  expect_identical(attr(as.dendrogram(tree)[[1]], "edgetext"), "Eye in {Brown, Hazel}")

  skip_if_not_installed("partykit")
  party <- partykit::as.party(tree)
  nodes <- which(tree$frame$leaf)[tree$where]
  expect_identical(as.integer(predict(party, people, type = "node")), nodes)
  expect_identical(as.integer(predict(party, shuffled, type = "node")), nodes[as.integer(rownames(shuffled))])
})

test_that("a subset tree is the same for every thread count", {
  skip_on_cran()  # four threads, more than CRAN allows a check
  for (x in list(passengers, people)) {
    one <- grow_tree(x, "categorical", max_depth = 5, threads = 1)
    four <- grow_tree(x, "categorical", max_depth = 5, threads = 4)
    expect_identical(one$frame, four$frame)
    expect_identical(one$where, four$where)
  }
})

test_that("a level the node's observations did not carry goes right", {
  # Level r of b occurs only where a is v; node 2 (a in {u}) splits b into
  # {p} and {q}, so an observation with a = u and b = r goes to node 4.
  x <- data.frame(a = factor(rep(c("u", "v"), each = 40)),
                  b = factor(c(rep(c("p", "q"), 20), rep("r", 40))),
                  c = factor(c(rep(c("s", "t"), 20), rep(c("s", "t"), each = 20))))
  tree <- grow_tree(x, "categorical", min_size = 2, min_decrease = 0, threads = 1)
  expect_identical(tree$frame$variable[2L], 2L)
  expect_identical(tree$frame$left_levels[[2L]], 1L)
  new <- data.frame(a = "u", b = "r", c = "t")
  expect_identical(unname(predict(tree, new)), 2L)
  skip_if_not_installed("partykit")
  expect_identical(as.integer(predict(partykit::as.party(tree), new, type = "node")), 4L)
})

test_that("prefix splits score their own children and keep the first level left", {
  for (x in list(people, passengers)) {
    tree <- grow_tree(x, "categorical", max_depth = 4, min_decrease = 0, factor_splits = "prefix")
    expect_true(all(tree$control$factor_splits %in% c(0L, 2L)))
    frame <- tree$frame
    for (id in which(!frame$leaf)) {
      rows <- members(tree, id)
      v <- tree$data[rows, frame$variable[id]]
      left <- v %in% frame$left_levels[[id]]
      sub <- tree$data[rows, , drop = FALSE]
      expect_identical(frame$left_levels[[id]][1L], as.integer(min(v)))
      expect_identical(members(tree, frame$left[id]), rows[left])
      expect_same_bits(frame$split_criterion[id],
                       critR_by_hand(sub[left, , drop = FALSE], tree$kind, length(rows)) +
                         critR_by_hand(sub[!left, , drop = FALSE], tree$kind, length(rows)))
    }
    exhaustive <- grow_tree(x, "categorical", max_depth = 1)
    expect_lte(exhaustive$frame$split_criterion[1L], frame$split_criterion[1L])
  }
})
