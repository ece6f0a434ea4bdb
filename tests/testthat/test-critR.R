test_that("continuous criterion is the within-node sum of squares over the divisor", {
  x <- matrix(c(1, 2, 3), ncol = 1)
  expect_identical(crit_c(x, 0L, 3L)$result, (2 * 1) / 3)
  expect_identical(crit_c(x, 0L, 6L)$result, (2 * 1) / 6)
  iris_x <- as.matrix(iris[, 1:4])
  total_ss <- sum(apply(iris_x, 2, function(v) sum((v - mean(v))^2)))
  expect_equal(crit_c(iris_x, 0L, 1L)$result, total_ss, tolerance = 1e-13)
  expect_equal(crit_c(iris_x, 0L)$result, total_ss / 150, tolerance = 1e-13)
})

test_that("categorical criterion is n times the summed entropies over the divisor", {
  x <- matrix(c(1, 1, 2, 2), ncol = 1)
  expect_equal(crit_c(x, 2L, 4L)$result, log(2), tolerance = 1e-15)
  set.seed(7)
  codes <- matrix(sample(1:4, 300, replace = TRUE), ncol = 3)
  storage.mode(codes) <- "double"
  by_hand <- sum(apply(codes, 2, function(v) {
    s <- table(v) / length(v)
    -sum(s * log(s))
  }))
  expect_equal(crit_c(codes, 4L, 1L)$result, 100 * by_hand, tolerance = 1e-12)
  # Codes outside 1..k have no category: the criterion is NaN.
  expect_true(is.nan(crit_c(codes, 3L)$result))
})

test_that("degenerate nodes give the IEEE values", {
  expect_true(is.nan(crit_c(matrix(4, 1, 1), 0L)$result))
  expect_identical(crit_c(matrix(4, 1, 1), 5L)$result, 0)
  expect_identical(crit_c(matrix(c(1, 2, 3), ncol = 1), 0L, 0L)$result, Inf)
})

test_that("the data matrix and the integer arguments are left unchanged", {
  for (kind in c(0L, 3L)) {
    x <- matrix(c(1, 2, 3, 3, 1, 2), ncol = 2)
    before <- x
    out <- crit_c(x, kind, 4L)
    expect_identical(out[[1]], before)
    expect_identical(x, before)
    expect_identical(unname(out[2:5]), list(3L, 2L, kind, 4L))
  }
})
