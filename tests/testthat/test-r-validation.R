# Every rejected input stops with a message that names the argument (and the
# column), before any native call.

good <- matrix(c(1, 2, 3, 4, 5, 6, 2, 1, 2, 1, 2, 1), 6, 2)
codes <- matrix(c(1, 2, 1, 2, 2, 1), 3, 2)
twins <- matrix(c(1, 2, 3, 4, 5, 6, 2, 1, 2, 1, 2, 1), 6, 2, dimnames = list(NULL, c("a", "a")))
# A list classed as a data frame without row names.
rowless <- structure(list(a = c(1, 2, 3), b = c(3, 1, 2)), class = "data.frame")
three <- good[1:3, ]
counts <- data.frame(colour = c("red", "blue", "red"), size = c("S", "L", "L"), n = c(3, 1, 2))

rejections <- list(
  # node_criterion
  list(quote(node_criterion(list(1, 2))), "`x` must be a numeric matrix"),
  list(quote(node_criterion(data.frame(a = 1:3, b = letters[1:3]), "continuous")),
       "`x` column 'b' holds character strings: criterion = \"continuous\" reads only numbers; criterion = \"mixed\" \\(or the default \"auto\"\\) splits it by its levels beside the numeric columns, or as.numeric\\(\\) makes it a number$"),
  list(quote(node_criterion(iris, "continuous")), "`x` column 'Species' holds a factor: criterion = \"continuous\" reads only numbers"),
  list(quote(node_criterion(esoph, "cont")), "`x` column 'agegp' holds an ordered factor"),
  list(quote(node_criterion(factor(c("a", "b")), "continuous")), "`x` column 'V1' holds a factor"),
  list(quote(node_criterion(c(TRUE, FALSE), "continuous")), "`x` column 'V1' holds logical values"),
  list(quote(node_criterion(Sys.Date() + 1:3)),
       "^`x` is a Date: vorn splits numbers and categories \\(factor, character or logical columns\\); as.numeric\\(it\\) gives days since 1970-01-01"),
  list(quote(node_criterion(complex(real = 1:3))), "^`x` is complex: .*Re\\(it\\), Im\\(it\\)"),
  list(quote(node_criterion(c(1, NA, 3))), "`x` must not contain missing values \\(NA or NaN\\): variable 'V1' has 1$"),
  list(quote(node_criterion(data.frame(a = 1:3, b = c(1, NaN, 3)))),
       "`x` must not contain missing values.*'b' has 1"),
  list(quote(node_criterion(c(1, Inf, 3))), "`x` must contain only finite values: variable 'V1' holds Inf"),
  list(quote(node_criterion(data.frame(a = 1:3, b = c(1, -Inf, 3)))),
       "`x` must contain only finite values: variable 'b' holds -Inf"),
  list(quote(node_criterion(5)), "`x` must have at least 2 observations \\(rows\\) for the continuous criterion; it has 1"),
  list(quote(node_criterion(matrix(numeric(0), 0, 2), "categorical")),
       "`x` must have at least 1 observation \\(rows\\); it has 0"),
  list(quote(node_criterion(matrix(numeric(0), 3, 0))), "`x` must have at least one variable"),
  list(quote(node_criterion(good, "median")), "`criterion` must be one of \"auto\", \"continuous\", \"categorical\", \"mixed\" \\(got \"median\"\\)"),
  list(quote(node_criterion(good, 1)), "`criterion` must be one of"),
  list(quote(node_criterion(good, c("continuous", "categorical", "x"))), "`criterion` must be one of"),
  list(quote(node_criterion(good, divisor = 0)), "`divisor` must not be 0"),
  list(quote(node_criterion(good, divisor = 1.5)), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = c(1, 2))), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = NA)), "`divisor` must be a single whole number"),
  list(quote(node_criterion(good, divisor = 2^31)), "`divisor` must lie in -2147483647..2147483647 \\(got 2147483648\\)"),
  list(quote(node_criterion(good, "continuous", categories = 3)), "`categories` applies only to criterion = \"categorical\""),
  list(quote(node_criterion(iris, categories = 3)), "`categories` applies only to criterion = \"categorical\": under the mixed criterion each factor has its own levels"),
  list(quote(node_criterion(good, variable_weights = c(1, NA))), "`variable_weights` must be finite and 0 or more: variable 'V2' has NA"),
  list(quote(node_criterion(good, "continuous", variable_weights = c(1, 2))),
       "`variable_weights` apply under criterion = \"mixed\" \\(the default \"auto\" takes it when they are given\\); criterion = \"continuous\" weighs every variable 1"),
  list(quote(node_criterion(dist(good))), "`x` is a dist object \\(distances between observations\\)"),
  list(quote(node_criterion(twins)), "`x` has duplicated column names 'a': give each column its own name"),
  list(quote(node_criterion(cbind(V2 = 1:3, 4:6))), "`x` has duplicated column names 'V2'"),
  # category codes: the column by name, values with 7 significant digits,
  # factor() where it is the likely fix
  list(quote(node_criterion(c(1, 1.5, 2), "categorical")),
       "`x` must hold whole-number category codes under criterion = \"categorical\": column 'V1' holds 1.5; criterion = \"mixed\" \\(or the default \"auto\"\\) takes numeric columns as continuous beside the categories, and factor\\(\\) turns other values into categories$"),
  list(quote(node_criterion(data.frame(a = c(1, 2), b = c(1, 5.1)), "categorical")),
       "column 'b' holds 5.1;"),
  list(quote(node_criterion(data.frame(a = c(1, 2), b = c(1, 1 / 3)), "categorical")),
       "column 'b' holds 0.3333333;"),
  list(quote(node_criterion(data.frame(smoker = c(0, 1, 1)), "categorical")),
       "`x` must hold category codes in 1..1: column 'smoker' holds 0; factor\\(\\) turns other codes \\(such as 0/1\\) into categories"),
  list(quote(node_criterion(c(1, -3, 2), "categorical")), "codes in 1..2: column 'V1' holds -3"),
  list(quote(node_criterion(c(1, 4, 2), "categorical", categories = 3)), "1..categories = 1..3: column 'V1' holds 4; a larger `categories` admits larger codes$"),
  list(quote(node_criterion(c(1, 2), "categorical", categories = 0)), "`categories` must be at least 1"),
  list(quote(node_criterion(c(1, 2), "categorical", categories = NA)), "`categories` must be a single whole number"),
  list(quote(node_criterion(c(1, 2), "categorical", categories = 2^31)), "`categories` must lie in 1..2147483647 \\(got 2147483648\\)"),
  list(quote(node_criterion(c(1, 2), "categorical", categories = 2, k = 2)), "`k` is its former name: give only `categories`"),
  list(quote(node_criterion(factor(c("a", NA, "b")), "categorical")), "`x` must not contain missing values"),
  list(quote(node_criterion(c(2, 2^31 + 1), "categorical")),
       "`x` must hold category codes of at most 2\\^31 - 1; it holds 2147483649"),
  # best_split
  list(quote(best_split(good[1:2, ])), "`x` must have at least 3 observations \\(rows\\) for a split; it has 2"),
  list(quote(best_split(iris, "continuous")), "`x` column 'Species' holds a factor"),
  list(quote(best_split(codes, "categorical", categories = 1)), "1..categories = 1..1: column 'V1' holds 2"),
  list(quote(best_split(good, "cont", categories = 2)), "`categories` applies only"),
  list(quote(best_split(twins)), "duplicated column names 'a'"),
  # mutual_information
  list(quote(mutual_information(matrix(numeric(0), 0, 2))), "`x` must have at least 1 observation"),
  list(quote(mutual_information(c(1, 0))), "codes in 1..1: column 'V1' holds 0; factor\\(\\)"),
  list(quote(mutual_information(codes, categories = 1)), "1..categories = 1..1: column 'V1' holds 2"),
  list(quote(mutual_information(data.frame(a = c("x", "y"), b = I(list(1, 2))))), "`x` column 'b' is a list: vorn splits numbers and categories \\(factor, character or logical columns\\); a column must hold one number or category per row"),
  list(quote(mutual_information(data.frame(a = c(1, 2.5)))), "column 'a' holds 2.5; factor\\(\\) turns other values into categories$"),
  list(quote(mutual_information(c(1, NA))), "missing values"),
  list(quote(mutual_information(dist(good))), "`x` is a dist object"),
  # grow_tree
  list(quote(grow_tree(good[1, , drop = FALSE])), "`x` must have at least 2 observations \\(rows\\) for a tree; it has 1"),
  list(quote(grow_tree(good, min_size = 1)), "`min_size` must be at least 2 \\(got 1\\)"),
  list(quote(grow_tree(good, min_size = "5")), "`min_size` must be a single whole number"),
  list(quote(grow_tree(good, max_depth = -1)), "`max_depth` must be at least 0"),
  list(quote(grow_tree(good, max_depth = Inf)), "`max_depth` must be a single whole number"),
  list(quote(grow_tree(good, min_decrease = 2)), "`min_decrease` must lie between 0 and 1 \\(got 2\\)"),
  list(quote(grow_tree(good, min_decrease = NA)), "`min_decrease` must be a single finite number"),
  list(quote(grow_tree(iris, "continuous")), "`x` column 'Species' holds a factor"),
  list(quote(grow_tree(iris, "categorical")), "`x` must hold whole-number category codes under criterion = \"categorical\": column 'Sepal.Length' holds 5.1;"),
  # columns that are neither numbers nor categories: what they are and the fix
  list(quote(grow_tree(data.frame(a = 1:3, when = as.Date("2024-01-01") + 0:2))),
       "^`x` column 'when' is a Date: vorn splits numbers and categories \\(factor, character or logical columns\\); as.numeric\\(when\\) gives days since 1970-01-01, and months\\(when\\) or format\\(when, '%Y'\\) a category$"),
  list(quote(grow_tree(data.frame(a = 1:3, at = as.POSIXct("2024-01-01", tz = "UTC") + 0:2))),
       "`x` column 'at' is a date-time \\(POSIXct\\): .*as.numeric\\(as.POSIXct\\(at\\)\\) gives seconds since 1970-01-01 UTC"),
  list(quote(grow_tree(data.frame(a = 1:3, took = as.difftime(c(1, 2, 3), units = "mins")))),
       "`x` column 'took' is a time difference \\(difftime, in mins\\): .*as.numeric\\(took, units = 'mins'\\) gives numbers"),
  list(quote(grow_tree(data.frame(a = 1:3, z = complex(real = 1:3, imaginary = 1)))), "`x` column 'z' is complex"),
  list(quote(grow_tree(data.frame(a = 1:3, r = as.raw(1:3)))), "`x` column 'r' is raw bytes: .*as.integer\\(r\\) gives numbers"),
  list(quote(grow_tree(data.frame(a = 1:3, l = I(list(1, 2, 3))))), "`x` column 'l' is a list"),
  list(quote(grow_tree(data.frame(a = 1:3, m = I(matrix(1:6, 3))))), "`x` column 'm' is a matrix of 2 columns inside the data frame: give each of its columns a column of its own"),
  # variable weights
  list(quote(grow_tree(iris, variable_weights = c(1, 2))), "`variable_weights` must hold one weight per variable: 5 variables, 2 weights"),
  list(quote(grow_tree(iris, variable_weights = c(Sepal.Length = 1, Petal = 2))), "`variable_weights` names 'Petal', not among the variables \\('Sepal.Length', "),
  list(quote(grow_tree(iris, variable_weights = c(Sepal.Length = 1, Species = 2))),
       "`variable_weights` gives no weight to 'Sepal.Width', 'Petal.Length', 'Petal.Width': name every variable, or give one weight per variable in their order \\(0 leaves a variable out of the criterion\\)"),
  list(quote(grow_tree(iris, variable_weights = c(1, 1, 1, -2, 1))), "`variable_weights` must be finite and 0 or more: variable 'Petal.Width' has -2"),
  list(quote(grow_tree(iris, variable_weights = c(1, 1, 1, Inf, 1))), "variable 'Petal.Width' has Inf"),
  list(quote(grow_tree(iris, variable_weights = letters[1:5])), "`variable_weights` must be a numeric vector, one weight per variable \\(it is character\\)"),
  list(quote(grow_tree(iris, "categorical", variable_weights = rep(1, 5))), "`variable_weights` apply under criterion = \"mixed\""),
  list(quote(grow_tree(data.frame())), "`x` has no columns: a data frame of at least one variable is needed"),
  list(quote(grow_tree(rowless)), "`x` is a data frame whose columns do not match its row names \\(0 rows\\); build it with data.frame\\(\\)"),
  list(quote(grow_tree(dist(good))), "`x` is a dist object"),
  list(quote(grow_tree(twins)), "`x` has duplicated column names 'a'"),
  list(quote(grow_tree(c(1, NA, 3, 4), na_action = na.fail)),
       "variable 'V1' has 1; the default na_action = na.pass keeps them \\(surrogate splits place them\\), na.omit drops the rows that have them"),
  list(quote(grow_tree(c(1, Inf, 3, 4))), "`x` must contain only finite values: variable 'V1' holds Inf"),
  list(quote(grow_tree(good, max_surrogates = -1)), "`max_surrogates` must"),
  list(quote(grow_tree(c(1, NA, NA, NA), na_action = na.omit)), "at least 2 observations \\(rows\\) for a tree; it has 1"),
  list(quote(grow_tree(good, na_action = na.contiguous)), "`na_action` must be na.pass, na.fail, na.omit or na.exclude"),
  list(quote(grow_tree(good, scale = NA)), "`scale` must be TRUE or FALSE"),
  list(quote(grow_tree(codes, "categorical", scale = TRUE)), "`scale = TRUE` applies to numeric variables \\(criterion = \"continuous\" or \"mixed\"\\): category codes are not standardised"),
  # k, a number of clusters elsewhere, and arguments grow_tree() does not have
  list(quote(grow_tree(good, k = 3)),
       "^grow_tree\\(\\) has no argument `k`: for 3 clusters grow best first with max_leaves = 3, or cut a grown tree with cut_tree\\(tree, k = 3\\)$"),
  list(quote(grow_tree(codes, "categorical", k = 4)),
       "cut_tree\\(tree, k = 4\\); the number of categories is `categories` \\(write categories = 4; it is inferred from the data when left out\\)$"),
  list(quote(grow_tree(good, min_sise = 3)), "grow_tree\\(\\) has no argument `min_sise`"),
  list(quote(grow_tree(good, "continuous", NULL, 5, 4, 0.01, FALSE, na.fail, NULL, 2, "subset", NULL, NULL, 9)),
       "grow_tree\\(\\) takes more arguments than it has; give those after `x` by name"),
  # frequency weights
  list(quote(grow_tree(three, weights = c(1, 2))), "`weights` must have one count per row of `x`: 3 rows, 2 weights"),
  list(quote(grow_tree(three, weights = c(1, 0.5, 2))), "`weights` must be whole-number counts of 0 or more \\(frequency weights\\): row 2 has 0.5; weights that are not counts are not supported"),
  list(quote(grow_tree(three, weights = c(1, -1, 2))), "row 2 has -1$"),
  list(quote(grow_tree(three, weights = c(1, NA, 2))), "row 2 has NA$"),
  list(quote(grow_tree(three, weights = c("1", "2", "3"))), "`weights` must be a numeric vector of counts, one per row \\(it is character\\)"),
  list(quote(grow_tree(three, weights = c(1, 0, 0))), "`x` must have at least 2 observations for a tree, each row counted as often as its weight says; it has 1"),
  list(quote(grow_tree(three, weights = c(2^30, 2^30, 1))), "`weights` stand for 2,147,483,649 observations of 2 variables, more than the library's limit of 2\\^31 - 1 values"),
  list(quote(grow_tree(counts, "categorical", weights = "Count")), "`weights` = \"Count\" names no column of `x` \\(its columns: 'colour', 'size', 'n'\\)"),
  list(quote(grow_tree(counts, "categorical", weights = Count)), "`weights` = Count is neither a column of `x` nor an object that can be found"),
  list(quote(grow_tree(counts, "categorical", weights = counts$n)), "`weights` equal column 'n' of `x`, which would also be a variable: write weights = n"),
  # the formula method
  list(quote(grow_tree(n ~ colour, data = counts)), "`x` must be a one-sided formula such as ~ Hair \\+ Eye: a clustering tree has no response"),
  list(quote(grow_tree(~ colour + shade, data = counts)), "the formula's variables could not be taken from `data`: object 'shade' not found"),
  list(quote(grow_tree(~ 1, data = counts)), "the formula names no variable")
)

test_that("rejected input stops with its message and reaches no native code", {
  expect_refusals(rejections)
})

test_that("a bad vorn.threads option is reported as the option", {
  old <- options(vorn.threads = getOption("vorn.threads"))
  on.exit(options(old), add = TRUE)
  for (value in list("a", 0, 2.5, c(1, 2), list(2), NA)) {
    options(vorn.threads = value)
    expect_refusals(list(
      list(quote(grow_tree(good)), "^option `vorn.threads` must be a single whole number of at least 1 \\(it is "),
      list(quote(best_split(good)), "^option `vorn.threads` must be")))
  }
  options(vorn.threads = "a")
  # An explicit `threads` does not consult the option.
  expect_identical(with_native_counted(grow_tree(good, threads = 1))$calls, 1L)
  expect_refusals(list(list(quote(grow_tree(good, threads = "a")), "^`threads` must be a single whole number")))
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
  unnamed <- unname(as.matrix(iris[, 1:4]))
  doubled <- cbind(as.matrix(iris[, 1:4]), Petal.Width = 1)
  expect_refusals(list(
    list(quote(cut_tree(tree)), "cut_tree\\(\\) needs `k` \\(numbers of clusters\\) or `h`"),
    list(quote(cut_tree(tree, 0)), sprintf("`k` must lie in 1..%d \\(got 0\\)", leaves)),
    list(quote(cut_tree(tree, leaves + 1)),
         sprintf("`k` must lie in 1..%d, the tree's number of leaves \\(got %d\\): for more clusters grow a larger tree, for example with max_leaves = %d, min_decrease = 0 and a larger max_depth \\(this tree: max_depth = 4, min_decrease = 0.01, min_size = 5\\)$",
                 leaves, leaves + 1L, leaves + 1L)),
    list(quote(cut_tree(tree, c(2, leaves + 3))), sprintf("\\(got %d\\): for more clusters", leaves + 3L)),
    list(quote(cut_tree(tree, c(2, 2.5))), "`k` must be a single whole number"),
    list(quote(cut_tree(tree, h = "a")), "`h` must be one or more heights"),
    list(quote(cut_tree(iris, 2)), "`tree` must be a tree from grow_tree\\(\\)"),
    list(quote(prune_tree(tree)), "prune_tree\\(\\) needs exactly one of `k`"),
    list(quote(prune_tree(tree, k = 2, min_decrease = 0.1)), "needs exactly one of"),
    list(quote(prune_tree(tree, k = 99)), "`k` must lie in 1.."),
    list(quote(cluster_profiles(tree, 0)), "`k` must lie in 1.."),
    list(quote(cluster_rules(tree, leaves + 1)), "for more clusters grow a larger tree"),
    list(quote(cluster_rules(tree, 2, digits = 0)), "`digits` must lie in 1..22"),
    list(quote(partition_table(iris)), "`tree` must be a tree from grow_tree\\(\\)"),
    list(quote(predict(tree, iris[, 1:3])), "`newdata` lacks the tree's variable 'Petal.Width'"),
    list(quote(predict(tree, "a")), "`newdata` must be a matrix or data frame with the tree's 4 variables"),
    list(quote(predict(tree, unnamed[, 1:3])), "`newdata` has no column names and 3 columns: matching by position needs the tree's 4"),
    list(quote(predict(tree, doubled)), "`newdata` has more than one column named 'Petal.Width': which one to use is ambiguous"),
    list(quote(predict(tree, dist(unnamed))), "`newdata` is a dist object"),
    list(quote(predict(tree, transform(iris, Petal.Width = "a"))), "`newdata` column 'Petal.Width' must be numeric, as in the tree"),
    list(quote(predict(tree, transform(iris, Petal.Width = Inf))), "`newdata` column 'Petal.Width' must contain only finite values: it holds Inf"),
    list(quote(predict(tree, iris, k = 0)), "`k` must lie in"),
    list(quote(predict(tree, type = "node")), "`type` must be one of \"leaf\", \"cluster\" \\(got \"node\"\\)"),
    list(quote(predict(tree, type = "cluster")), "`k` \\(the number of clusters\\) is needed for type = \"cluster\""),
    list(quote(predict(tree, type = "leaf", k = 2)), "`k` applies only to type = \"cluster\"")
  ))

  passengers <- titanic_passengers()
  categorical <- grow_tree(passengers, "categorical", max_depth = 2)
  odd <- passengers[1:3, ]
  odd$Class <- factor(c("1st", "Steerage", "Crew"))
  coded <- grow_tree(sapply(passengers, as.integer), "categorical", max_depth = 2)
  expect_refusals(list(
    list(quote(predict(categorical, odd)),
         "`newdata` column 'Class' has levels the tree has not seen: Steerage"),
    list(quote(predict(categorical, transform(passengers[1:3, ], Sex = c(1, 2, 3)))),
         "`newdata` column 'Sex' must hold category codes in 1..2, as in the tree; it holds 3"),
    list(quote(predict(coded, cbind(Class = 1, Sex = 1, Age = 1.5, Survived = 1))),
         "`newdata` column 'Age' must hold category codes in 1..4, as in the tree; it holds 1.5"),
    list(quote(predict(coded, passengers)), "`newdata` column 'Class' must hold numeric codes, as in the tree")
  ))
})
