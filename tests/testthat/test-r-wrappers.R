# The R functions give exactly what the entry points give when R calls them
# through .C by hand, argument by argument as the library expects them.


set.seed(20261222)
continuous_sets <- list(
  iris = as.matrix(iris[, 1:4]),
  mtcars = as.matrix(mtcars),
  normal = matrix(rnorm(60 * 3), 60, 3),
  ties = matrix(sample(c(-0, 0, 1, 2), 40 * 2, replace = TRUE), 40, 2),
  three = matrix(c(1, 5, 2, 7, 7, 7), 3, 2)
)
passengers <- titanic_passengers()
passenger_codes <- sapply(passengers, as.integer) * 1.0
categorical_sets <- list(
  titanic = list(frame = passengers, codes = passenger_codes, k = 4L),
  random = local({
    m <- matrix(sample(1:5, 50 * 3, replace = TRUE) * 1.0, 50, 3)
    list(frame = m, codes = m, k = 5L)
  })
)

test_that("node_criterion agrees bit for bit with critR", {
  for (name in names(continuous_sets)) {
    x <- continuous_sets[[name]]
    for (divisor in c(nrow(x), 1L, 7L, -3L))
      expect_same_bits(node_criterion(x, divisor = divisor), critR_by_hand(x, 0L, divisor))
  }
  for (set in categorical_sets) {
    for (divisor in c(nrow(set$codes), 1L)) {
      expect_same_bits(node_criterion(set$frame, "categorical", divisor = divisor),
                       critR_by_hand(set$codes, set$k, divisor))
    }
    # More categories add empty ones only.
    expect_same_bits(node_criterion(set$frame, "categorical", categories = set$k + 3L),
                     critR_by_hand(set$codes, set$k + 3L, nrow(set$codes)))
  }
  # A data frame and a vector reach the library as the same matrix.
  expect_same_bits(node_criterion(iris[, 1:4]), critR_by_hand(continuous_sets$iris, 0L, 150L))
  expect_same_bits(node_criterion(iris$Sepal.Width),
                   critR_by_hand(matrix(iris$Sepal.Width), 0L, 150L))
})

test_that("node_criterion gives the worked values exactly", {
  expect_same_bits(node_criterion(c(1, 2, 3), divisor = 3), 2 / 3)
  expect_same_bits(node_criterion(c(1, 2, 3), divisor = 6), 1 / 3)
  expect_same_bits(node_criterion(c(1, 1, 2, 2), "categorical"), log(2))
  expect_same_bits(node_criterion(factor(c("a", "a", "b", "b")), "categorical"), log(2))
  # One observation: its entropy is -0, added to a sum that starts at +0, so
  # the criterion is +0.
  expect_same_bits(node_criterion(2, "categorical"), 0)
  # Six additions of 1/6 give 1 - 2^-53, so a pure node of six is not 0.
  share <- 1 - 2^-53
  expect_same_bits(node_criterion(rep(1, 6), "categorical", divisor = 1),
                   6 * -(share * log(share)))
})

test_that("best_split agrees bit for bit with split and surr", {
  check <- function(x, frame, kind, criterion) {
    mine <- best_split(frame, criterion, factor_splits = "order")
    for (entry in c("split", "surr")) {
      direct <- split_by_hand(x, kind, entry)
      expect_identical(mine$index, direct$variable)
      expect_same_bits(mine$threshold, direct$threshold)
      expect_same_bits(mine$criterion, direct$criterion)
    }
    expect_same_bits(mine$node_criterion, critR_by_hand(x, kind, nrow(x)))
    expect_identical(mine$found, mine$criterion < mine$node_criterion)
    if (mine$found) {
      v <- x[, mine$index]
      # The left set is a cut of the sorted variable at the reported threshold.
      expect_true(max(v[mine$left]) < min(v[!mine$left]))
      expect_same_bits((max(v[mine$left]) + min(v[!mine$left])) * 0.5, mine$threshold)
      expect_gte(sum(mine$left), 2L)
      expect_gte(sum(!mine$left), 2L)
    }
  }
  for (x in continuous_sets) check(x, x, 0L, "continuous")
  for (set in categorical_sets) check(set$codes, set$frame, set$k, "categorical")
})

test_that("best_split names the variable and gives the worked answers", {
  s <- best_split(iris[, 1:4])
  expect_identical(s$variable, colnames(iris)[s$index])
  expect_identical(best_split(matrix(c(1, 2, 3, 4, 9, 8, 1, 2), 4, 2))$variable, "V1")

  # Values 10, 1, 11, 2: one cut, the two smallest against the two largest.
  s <- best_split(c(10, 1, 11, 2))
  expect_identical(s$index, 1L)
  expect_same_bits(s$threshold, 6)
  expect_same_bits(s$criterion, 0.25)
  expect_identical(s$left, c(FALSE, TRUE, FALSE, TRUE))

  # Sorted 1, 1, 1, 2, 2, 2: only the cut between the two groups.
  s <- best_split(c(2, 1, 2, 1, 1, 2))
  expect_same_bits(s$threshold, 1.5)
  expect_same_bits(s$criterion, 0)
  expect_identical(s$left, c(FALSE, TRUE, FALSE, TRUE, TRUE, FALSE))

  # No admissible cut: the library's default answer stands, with no partition.
  for (x in list(c(0, 1, 1, 1, 2), rep(5, 7), c(3, 1, 2))) {
    s <- best_split(x)
    expect_false(s$found)
    expect_null(s$left)
    expect_same_bits(s$criterion, s$node_criterion)
    expect_same_bits(s$threshold, split_by_hand(matrix(x), 0L)$threshold)
  }
})

test_that("mutual_information agrees bit for bit with im and names both margins", {
  for (set in categorical_sets) {
    mine <- mutual_information(set$frame)
    expect_same_bits(mine, im_c(set$codes, set$k))
    names <- if (is.null(colnames(set$codes))) paste0("V", 1:3) else colnames(set$codes)
    expect_identical(dimnames(mine), list(names, names))
    expect_same_bits(mutual_information(set$frame, categories = set$k + 2L),
                     im_c(set$codes, set$k + 2L))
  }
  expect_identical(rownames(mutual_information(passengers)), names(passengers))

  # Worked values: entropy ln 2 on the diagonal, independence gives 0.
  mi <- mutual_information(cbind(a = c(1, 1, 2, 2), b = c(1, 2, 1, 2)))
  expect_same_bits(mi, c(log(2), 0, 0, log(2)))
  expect_identical(dimnames(mi), list(c("a", "b"), c("a", "b")))
  # A factor alone is one variable.
  expect_same_bits(mutual_information(factor(c("x", "y", "x", "y"))), log(2))
})

test_that("a printed split shows both rules and both criteria", {
  s <- best_split(c(10, 1, 11, 2))
  expect_identical(capture.output(print(s)), c(
    "Best split of 4 observations",
    "  left  (2): V1 < 6",
    "  right (2): V1 >= 6",
    sprintf("  split criterion 0.25, node criterion %s", format(s$node_criterion))))
  s <- best_split(data.frame(colour = factor(c("red", "red", "blue", "blue", "green", "green"),
                                             levels = c("red", "green", "blue"))),
                  "categorical")
  out <- capture.output(print(s))
  expect_identical(out[2:3], c("  left  (2): colour in {red}", "  right (4): colour in {green, blue}"))
  expect_identical(capture.output(print(best_split(rep(5, 4))))[2],
                   sprintf("  no cut lowers the node criterion %s", format(0)))
})
