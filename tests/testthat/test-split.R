column <- function(...) matrix(c(...), ncol = 1)

test_that("the results stand at positions 5-7 of split and 6-8 of surr", {
  x <- column(10, 1, 11, 2)
  s <- split_c(x)
  expect_identical(s[[5]], 6)
  expect_identical(s[[6]], 1L)
  expect_identical(s[[7]], 0.25)
  r <- surr_c(x)
  expect_identical(r[[5]], 0L)
  expect_identical(unname(r[6:8]), unname(s[5:7]))
})

test_that("worked examples give their exact answers", {
  cases <- list(
    list(x = column(10, 1, 11, 2), kind = 0L, thr = 6, var = 1L, crit = 0.25),
    list(x = column(2, 1, 2, 1, 1, 2), kind = 0L, thr = 1.5, var = 1L, crit = 0),
    # ascending 0, 1, 1, 1, 2: no admissible cut, the node criterion stays
    list(x = column(1, 2, 1, 0, 1), kind = 0L, thr = 1, var = 1L, crit = (4 * 0.5) / 5),
    list(x = matrix(c(3, 1, 2, 7, 8, 9), ncol = 2), kind = 0L, thr = 2.5, var = 1L,
         crit = (2 * 2) / 3),
    list(x = matrix(5, 4, 3), kind = 0L, thr = 5, var = 1L, crit = 0),
    # the second of two identical columns is never preferred
    list(x = matrix(c(10, 1, 11, 2), 4, 2), kind = 0L, thr = 6, var = 1L, crit = 0.5),
    # -0 and +0 are one value: only the second variable offers a cut
    list(x = matrix(c(-0, -0, 0, 0, 0, 0, 10, 10), ncol = 2), kind = 0L, thr = 5,
         var = 2L, crit = 0),
    list(x = column(1, 2, 1, 2), kind = 2L, thr = 1.5, var = 1L, crit = 0)
  )
  for (case in cases) {
    expected <- list(threshold = case$thr, variable = case$var, criterion = case$crit)
    expect_identical(answer(split_c(case$x, case$kind)), expected)
    expect_identical(answer(surr_c(case$x, case$kind)), expected)
  }
})

test_that("a NaN node criterion keeps variable 1 and its default threshold", {
  x <- matrix(c(10, 1, 11, 2, 12, 0, NaN, 3, 4, 5), ncol = 2)
  s <- split_c(x)
  expect_identical(s$threshold, 6)
  expect_identical(s$variable, 1L)
  expect_true(is.nan(s$criterion))
  expect_identical(split_c(column(rep(.Machine$double.xmax, 4)))$threshold, Inf)
})

test_that("nodes without a cut or a variable give variable 1, the node criterion, NaN", {
  nodes <- list(column(1, 2), column(4), matrix(double(0), 0, 2), matrix(double(0), 4, 0))
  for (x in nodes) {
    for (kind in c(0L, 3L)) {
      s <- split_c(x, kind)
      expect_identical(s$variable, 1L)
      expect_true(is.nan(s$threshold))
      expect_identical(s$criterion, critR_by_hand(x, kind, nrow(x)))
    }
  }
})

test_that("arguments are only read", {
  x <- matrix(c(3, -0, 1, 7, 2, 0, 5, -4, 1, 2, 2, 8), ncol = 2)
  before <- x
  s <- split_c(x)
  expect_identical(s[[1]], before)
  expect_identical(x, before)
  expect_identical(unname(s[2:4]), list(6L, 2L, 0L))
})

# Brute force from the definition: for every variable and every cut between
# distinct sorted neighbours that leaves two observations on each side, the
# children's sums of squared deviations over all variables; the first strict
# minimum wins. Divided by n it is the criterion split reports.
brute_force_split <- function(x) {
  n <- nrow(x)
  ss <- function(rows) sum(apply(x[rows, , drop = FALSE], 2, function(v) sum((v - mean(v))^2)))
  best <- list(score = ss(seq_len(n)), variable = 1L, threshold = NA_real_, scores = numeric(0))
  for (j in seq_len(ncol(x))) {
    o <- order(x[, j])
    v <- x[o, j]
    for (cut in 2:(n - 2)) {
      if (v[cut] == v[cut + 1]) next
      score <- ss(o[1:cut]) + ss(o[(cut + 1):n])
      best$scores <- c(best$scores, score)
      if (score < best$score) {
        best$score <- score
        best$variable <- j
        best$threshold <- (v[cut] + v[cut + 1]) / 2
      }
    }
  }
  best
}

test_that("split agrees with a brute-force search on random continuous data", {
  set.seed(20261222)
  checked <- 0
  while (checked < 25) {
    n <- sample(6:40, 1)
    p <- sample(1:4, 1)
    x <- matrix(rnorm(n * p, sd = sample(c(0.1, 1, 50), 1)), n, p)
    bf <- brute_force_split(x)
    # Keep only nodes whose best cut is clear of the runner-up.
    gaps <- sort(unique(bf$scores))
    if (length(gaps) >= 2 && (gaps[2] - gaps[1]) <= 1e-9 * gaps[2]) next
    s <- split_c(x)
    expect_identical(s$variable, bf$variable)
    expect_identical(s$threshold, bf$threshold)
    expect_equal(s$criterion, bf$score / n, tolerance = 1e-12)
    expect_identical(answer(surr_c(x)), answer(s))
    checked <- checked + 1
  }
})
