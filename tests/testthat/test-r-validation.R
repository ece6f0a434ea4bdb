# Every rejected input stops with a message naming the argument, before any
# native call.

good <- matrix(c(1, 2, 3, 4, 5, 6, 2, 1, 2, 1, 2, 1), 6, 2)
codes <- matrix(c(1, 2, 1, 2, 2, 1), 3, 2)

rejections <- list(
  # node_criterion
  list(quote(node_criterion("a")), "`x` must be a numeric matrix, a numeric vector or a data frame"),
  list(quote(node_criterion(list(1, 2))), "`x` must be a numeric matrix"),
  list(quote(node_criterion(matrix("a", 2, 2))), "`x` must be a numeric matrix"),
  list(quote(node_criterion(data.frame(a = 1:3, b = letters[1:3]))),
       "`x` column 'b' must be numeric \\(it is character\\)"),
  list(quote(node_criterion(iris)), "`x` column 'Species' is a factor"),
  list(quote(node_criterion(factor(c("a", "b")))), "`x` is a factor"),
  list(quote(node_criterion(c(1, NA, 3))), "`x` must not contain missing values.*'V1' has 1"),
  list(quote(node_criterion(data.frame(a = 1:3, b = c(1, NaN, 3)))),
       "`x` must not contain missing values.*'b'"),
  list(quote(node_criterion(c(1, Inf, 3))), "`x` must contain only finite values"),
  list(quote(node_criterion(c(1, -Inf, 3))), "`x` must contain only finite values"),
  list(quote(node_criterion(5)), "`x` must have at least 2 observations \\(rows\\) for the continuous criterion; it has 1"),
  list(quote(node_criterion(matrix(numeric(0), 0, 2), "categorical")),
       "`x` must have at least 1 observation \\(rows\\); it has 0"),
  list(quote(node_criterion(matrix(numeric(0), 3, 0))), "`x` must have at least one variable"),
  list(quote(node_criterion(good, "median")), "`criterion` must be one of \"continuous\", \"categorical\" \\(got \"median\"\\)"),
  list(quote(node_criterion(good, 1)), "`criterion` must be one of"),
  list(quote(node_criterion(good, c("continuous", "categorical", "x"))), "`criterion` must be one of"),
  list(quote(node_criterion(good, divisor = 0)), "`divisor` must not be 0"),
  list(quote(node_criterion(good, divisor = 1.5)), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = c(1, 2))), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = NA)), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = 2^31)), "`divisor` must lie in -2147483647..2147483647 \\(got 2147483648\\)"),
  list(quote(node_criterion(good, k = 3)), "`k` applies only to criterion = \"categorical\""),
  list(quote(node_criterion(c(1, 1.5, 2), "categorical")), "`x` must hold whole-number category codes: column 1 holds 1.5"),
  list(quote(node_criterion(c(1, 0, 2), "categorical")), "`x` must hold category codes in 1..k = 1..2; it holds 0"),
  list(quote(node_criterion(c(1, -3, 2), "categorical")), "1..k = 1..2; it holds -3"),
  list(quote(node_criterion(c(1, 4, 2), "categorical", k = 3)), "1..k = 1..3; it holds 4"),
  list(quote(node_criterion(c(1, 2), "categorical", k = 0)), "`k` must be at least 1"),
  list(quote(node_criterion(c(1, 2), "categorical", k = NA)), "`k` must be a single whole number"),
  list(quote(node_criterion(c(1, 2), "categorical", k = 2^31)), "`k` must lie in 1..2147483647 \\(got 2147483648\\)"),
  list(quote(node_criterion(factor(c("a", NA, "b")), "categorical")), "`x` must not contain missing values"),
  list(quote(node_criterion(c(2, 2^31 + 1), "categorical")),
       "`x` must hold category codes of at most 2\\^31 - 1; it holds 2147483649"),
  # best_split
  list(quote(best_split(good[1:2, ])), "`x` must have at least 3 observations \\(rows\\) for a split; it has 2"),
  list(quote(best_split(iris)), "`x` column 'Species' is a factor"),
  list(quote(best_split(codes, "categorical", k = 1)), "1..k = 1..1; it holds 2"),
  list(quote(best_split(good, "cont", k = 2)), "`k` applies only"),
  # mutual_information
  list(quote(mutual_information(matrix(numeric(0), 0, 2))), "`x` must have at least 1 observation"),
  list(quote(mutual_information(c(1, 0))), "1..k = 1..1; it holds 0"),
  list(quote(mutual_information(codes, k = 1)), "1..k = 1..1; it holds 2"),
  list(quote(mutual_information(data.frame(a = c("x", "y")))), "`x` column 'a' must be numeric or a factor"),
  list(quote(mutual_information(c(1, NA))), "missing values"),
  # grow_tree
  list(quote(grow_tree(good[1, , drop = FALSE])), "`x` must have at least 2 observations \\(rows\\) for a tree; it has 1"),
  list(quote(grow_tree(good, min_size = 1)), "`min_size` must be at least 2 \\(got 1\\)"),
  list(quote(grow_tree(good, min_size = "5")), "`min_size` must be a single whole number"),
  list(quote(grow_tree(good, max_depth = -1)), "`max_depth` must be at least 0"),
  list(quote(grow_tree(good, max_depth = Inf)), "`max_depth` must be a single whole number"),
  list(quote(grow_tree(good, min_decrease = 2)), "`min_decrease` must lie between 0 and 1 \\(got 2\\)"),
  list(quote(grow_tree(good, min_decrease = NA)), "`min_decrease` must be a single finite number"),
  list(quote(grow_tree(iris)), "`x` column 'Species' is a factor"),
  list(quote(grow_tree(iris, "categorical")), "`x` must hold whole-number category codes")
)

test_that("rejected input stops with its message and reaches no native code", {
  for (case in rejections) {
    seen <- with_native_counted(eval(case[[1]]))
    label <- deparse(case[[1]])
    expect_identical(seen$calls, 0L, label = label)
    expect_false(is.null(seen$message), label = label)
    expect_match(seen$message, case[[2]], label = label)
  }
})

test_that("the native counter sees the calls of accepted input", {
  # Without this the zero counts above would prove nothing.
  expect_identical(with_native_counted(node_criterion(good))$calls, 1L)
  expect_identical(with_native_counted(best_split(good))$calls, 1L)
  expect_identical(with_native_counted(mutual_information(codes))$calls, 1L)
  expect_identical(with_native_counted(grow_tree(good))$calls, 1L)
})

test_that("sizes beyond the library's 32-bit limits are refused before conversion", {
  # Columns that share one compact sequence cost almost no memory, so the
  # refusal of 2^16 x (2^15 + 1) values can be shown without allocating them.
  column <- seq_len(2^16)
  wide <- structure(rep(list(column), 2^15 + 1), class = "data.frame",
                    names = paste0("v", seq_len(2^15 + 1)),
                    row.names = c(NA, -2^16))
  seen <- with_native_counted(node_criterion(wide))
  expect_identical(seen$calls, 0L)
  expect_match(seen$message, "`x` is too large: 65536 rows times 32769 columns exceed the library's limit of 2\\^31 - 1 values")

  # The mutual information matrix holds p * p cells.
  many <- structure(rep(list(1), 46341), class = "data.frame",
                    names = paste0("v", seq_len(46341)), row.names = c(NA, -1L))
  seen <- with_native_counted(mutual_information(many))
  expect_identical(seen$calls, 0L)
  expect_match(seen$message, "`x` has too many columns: 46341 columns give more than 2\\^31 - 1 result cells")
})

test_that("tree methods check their arguments", {
  tree <- grow_tree(iris[, 1:4])
  leaves <- sum(tree$frame$leaf)
  cases <- list(
    list(quote(cut_tree(tree, 0)), sprintf("`k` must lie in 1..%d \\(got 0\\)", leaves)),
    list(quote(cut_tree(tree, leaves + 1)), sprintf("`k` must lie in 1..%d", leaves)),
    list(quote(cut_tree(tree, 2.5)), "`k` must be a single whole number"),
    list(quote(cut_tree(iris, 2)), "`tree` must be a tree from grow_tree\\(\\)"),
    list(quote(predict(tree, iris[, 1:3])), "`newdata` lacks the tree's variables 'Petal.Width'"),
    list(quote(predict(tree, "a")), "`newdata` must be a matrix or data frame with the tree's 4 variables"),
    list(quote(predict(tree, transform(iris, Petal.Width = NA_real_))), "`newdata` must not contain missing values: column 'Petal.Width'"),
    list(quote(predict(tree, transform(iris, Petal.Width = "a"))), "`newdata` column 'Petal.Width' must be numeric, as in the tree"),
    list(quote(predict(tree, iris, k = 0)), "`k` must lie in")
  )
  for (case in cases) {
    seen <- with_native_counted(eval(case[[1]]))
    label <- deparse(case[[1]])
    expect_identical(seen$calls, 0L, label = label)
    expect_match(seen$message, case[[2]], label = label)
  }

  passengers <- titanic_passengers()
  categorical <- grow_tree(passengers, "categorical", max_depth = 2)
  odd <- passengers[1:3, ]
  odd$Class <- factor(c("1st", "Steerage", "Crew"))
  expect_error(predict(categorical, odd),
               "`newdata` column 'Class' has levels the tree has not seen: Steerage")
})
