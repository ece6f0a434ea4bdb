# The double that c additions of 1/n give, in order, as the library builds it.
repeated_share <- function(c, n) {
  s <- 0
  for (i in seq_len(c)) s <- s + 1 / n
  s
}
# One term: the product of the marginals first, then quotient, log, product.
term <- function(joint, first, second) joint * log(joint / (first * second))

# Mutual information in nats from table() counts, written independently of
# the library's arithmetic: shares as count / n, matrix algebra for the sum.
mi_from_table <- function(a, b) {
  joint <- table(a, b) / length(a)
  outer_shares <- outer(rowSums(joint), colSums(joint))
  keep <- joint > 1e-5
  sum(joint[keep] * log(joint[keep] / outer_shares[keep]))
}

test_that("the small examples give their exact values", {
  # Two independent halves at n = 4: ln 2 on the diagonal, exactly 0 beside it.
  x <- cbind(c(1, 1, 2, 2), c(1, 2, 1, 2))
  h2 <- term(0.5, 0.5, 0.5) + term(0.5, 0.5, 0.5)
  expect_identical(im_c(x, 2L), c(h2, 0, 0, h2))
  expect_identical(h2, log(2))
  # Identical variables (1, 2, 3, 1): all four elements are 1.5 ln 2.
  x <- cbind(c(1, 2, 3, 1), c(1, 2, 3, 1))
  h3 <- term(0.5, 0.5, 0.5) + term(0.25, 0.25, 0.25) + term(0.25, 0.25, 0.25)
  expect_identical(im_c(x, 3L), rep(h3, 4))
  expect_equal(h3, 1.5 * log(2), tolerance = 1e-15)
  # n = 6: shares after repeated additions of 1/6, each term in cell order.
  x <- cbind(c(1, 2, 2, 1, 3, 3), c(1, 2, 2, 1, 1, 2))
  s1 <- repeated_share(1, 6); s2 <- repeated_share(2, 6); s3 <- repeated_share(3, 6)
  first <- term(s2, s2, s2) + term(s2, s2, s2) + term(s2, s2, s2)
  second <- term(s3, s3, s3) + term(s3, s3, s3)
  shared <- term(s2, s2, s3) + term(s2, s2, s3) + term(s1, s2, s3) + term(s1, s2, s3)
  result <- im_c(x, 3L)
  expect_identical(result, c(first, shared, shared, second))
  expect_equal(result, c(log(3), 2 / 3 * log(2), 2 / 3 * log(2), log(2)),
               tolerance = 1e-15)
  # Codes truncate toward zero: 1.9 is category 1, 2.99 category 2.
  expect_identical(im_c(cbind(c(1, 1.9, 2, 2.99), c(1.5, 2.5, 1, 2)), 2L), c(h2, 0, 0, h2))
})

test_that("a single-code variable follows the repeated additions", {
  expect_identical(im_c(matrix(1, 4, 1), 1L), 0)
  s <- repeated_share(6, 6)
  expect_identical(s, 1 - 2^-53)
  at_six <- im_c(matrix(1, 6, 1), 1L)
  expect_identical(at_six, term(s, s, s))
  expect_true(at_six > 2e-16 && at_six < 2.3e-16)
})

test_that("a share of exactly 1e-5 takes no part, one just above it does", {
  for (n in c(100000L, 99999L)) {
    v <- rep(1, n)
    v[18] <- 2
    rest <- repeated_share(n - 1, n)
    expected <- term(rest, rest, rest)
    if (n == 99999L) expected <- expected + term(1 / n, 1 / n, 1 / n)
    expect_identical(im_c(matrix(v, ncol = 1), 2L), expected)
  }
})

test_that("random codes agree with mutual information from table() counts", {
  set.seed(20261222)
  for (k in c(2L, 3L, 5L, 9L, 12L, 40L)) {
    n <- sample(c(7L, 60L, 500L, 3000L), 1)
    p <- 4L
    x <- matrix(sample.int(k, n * p, replace = TRUE), n, p)
    x[, 4] <- x[, 1]  # an exact copy: mutual information equals the entropy
    result <- matrix(im_c(x, k), p, p)
    by_table <- outer(seq_len(p), seq_len(p),
                      Vectorize(function(i, j) mi_from_table(x[, i], x[, j])))
    expect_lt(max(abs(result - by_table)), 1e-12)
    expect_identical(result, t(result))
    expect_identical(result[1, 4], result[1, 1])
    # Fractional codes truncate to the same categories and give the same bits.
    expect_identical(im_c(x + 0.75, k), as.vector(result))
  }
})

test_that("calls with nothing to compute and refused calls", {
  # No observation: every element is 0, whatever k.
  for (k in c(3L, 0L)) expect_identical(im_c(matrix(0, 0, 3), k), rep(0, 9))
  # No variable: nothing is written.
  expect_identical(im_c(matrix(0, 3, 0), 2L), NA_real_)
  # Codes outside 1..k, NaN and infinities, and k <= 0 with observations:
  # the call is refused and the host's NA stay in place.
  good <- cbind(c(1, 2, 3), c(3, 2, 1))
  for (bad in c(0, 0.5, 4, -1, NaN, Inf, -Inf, NA)) {
    x <- good
    x[2, 2] <- bad
    expect_identical(im_c(x, 3L), rep(NA_real_, 4))
  }
  expect_identical(im_c(good, 0L), rep(NA_real_, 4))
  expect_identical(im_c(good, -2L), rep(NA_real_, 4))
})

test_that("the registered entry point takes exactly five arguments", {
  x <- cbind(c(1, 2), c(2, 1))
  expect_error(.C("im", x, 2L, 2L, 2L, PACKAGE = "vorn"))
  expect_identical(.C(vorn:::C_im, x, 2L, 2L, 2L, result = double(4))$result,
                   im_c(x, 2L))
})
