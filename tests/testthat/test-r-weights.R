# Frequency weights give, bit for bit, the tree of the expanded rows; the
# formula method reads variables, weights and subsets as rpart users write
# them.

expanded <- function(x, w) {
  rows <- x[rep(seq_len(nrow(x)), w), , drop = FALSE]
  rownames(rows) <- NULL
  rows
}

# The weighted tree against the tree of the expanded rows: frame, data and
# every cut the same bits; each row in the leaf of its copies, a row of
# weight 0 where the rules send it.
expect_expansion <- function(weighted, plain, x, w, label) {
  expect_identical(weighted$frame, plain$frame, label = label)
  expect_identical(unname(weighted$data), unname(plain$data), label = label)
  expect_identical(partition_table(weighted), partition_table(plain), label = label)
  complete <- stats::complete.cases(x)
  first <- cumsum(w[complete]) - w[complete] + 1L
  counted <- which(complete)[w[complete] > 0]
  zero <- which(complete)[w[complete] == 0]
  for (k in unique(c(1L, 3L, sum(plain$frame$leaf)))) {
    cuts <- cut_tree(weighted, k)
    expect_identical(unname(cuts[counted]), unname(cut_tree(plain, k)[first[w[complete] > 0]]),
                     label = label)
    if (length(zero) > 0L)
      expect_identical(unname(cuts[zero]),
                       unname(predict(plain, x[zero, , drop = FALSE], type = "cluster", k = k)),
                       label = label)
    expect_true(all(is.na(cuts[!complete])), label = label)
    a <- cluster_profiles(weighted, k)
    b <- cluster_profiles(plain, k)
    expect_identical(a[c("size", "criterion", "means", "sds", "shares")],
                     b[c("size", "criterion", "means", "sds", "shares")], label = label)
  }
  expect_identical(nobs(weighted), nobs(plain))
}

set.seed(20261226)
usa_counts <- sample(0:4, nrow(USArrests), replace = TRUE)
with_missing <- USArrests
with_missing$Rape[c(3, 17)] <- NA
tables <- list(hair_eye = HairEyeColor, titanic = Titanic, admissions = UCBAdmissions)

test_that("weighted contingency tables give the trees of their people", {
  for (name in names(tables)) {
    counts <- as.data.frame(tables[[name]])
    variables <- counts[names(counts) != "Freq"]
    people <- expanded(variables, counts$Freq)
    for (how in c("subset", "order")) {
      label <- sprintf("%s, %s", name, how)
      plain <- grow_tree(people, "categorical", min_size = 2, max_depth = 6, min_decrease = 0,
                         factor_splits = how)
      by_name <- grow_tree(counts, "categorical", weights = Freq, min_size = 2, max_depth = 6,
                           min_decrease = 0, factor_splits = how)
      expect_expansion(by_name, plain, variables, counts$Freq, label)
      by_vector <- grow_tree(variables, "categorical", weights = counts$Freq, min_size = 2,
                             max_depth = 6, min_decrease = 0, factor_splits = how)
      expect_identical(by_vector$frame, by_name$frame, label = label)
      expect_identical(by_vector$where, by_name$where, label = label)
    }
  }
})

test_that("weighted continuous rows give the tree of their copies, standardised or not", {
  for (scale in c(FALSE, TRUE)) {
    for (threads in c(1L, 2L)) {
      label <- sprintf("scale = %s, threads = %d", scale, threads)
      plain <- grow_tree(expanded(USArrests, usa_counts), scale = scale, min_size = 3,
                         max_depth = 6, min_decrease = 0, threads = threads)
      weighted <- grow_tree(USArrests, weights = usa_counts, scale = scale, min_size = 3,
                            max_depth = 6, min_decrease = 0, threads = threads)
      expect_expansion(weighted, plain, USArrests, usa_counts, label)
      expect_identical(weighted$scaling, plain$scaling, label = label)
      expect_identical(names(weighted$where), rownames(USArrests))
    }
  }
  # Rows dropped by na_action = na.exclude keep NA; the others count their weights.
  complete <- stats::complete.cases(with_missing)
  plain <- grow_tree(expanded(with_missing[complete, ], usa_counts[complete]), min_size = 3)
  weighted <- grow_tree(with_missing, weights = usa_counts, na_action = na.exclude, min_size = 3)
  expect_expansion(weighted, plain, with_missing, usa_counts, "na.exclude")
  # Weights of 1 are no weights.
  ones <- grow_tree(USArrests, weights = rep(1, 50), scale = TRUE)
  expect_identical(ones$frame, grow_tree(USArrests, scale = TRUE)$frame)
  expect_identical(ones$where, grow_tree(USArrests, scale = TRUE)$where)
})

test_that("the tree is the same for every thread count with weights", {
  skip_on_cran()  # more threads than CRAN allows a check
  counts <- as.data.frame(Titanic)
  one <- grow_tree(counts, "categorical", weights = Freq, threads = 1)
  for (threads in c(3L, 8L)) {
    many <- grow_tree(counts, "categorical", weights = Freq, threads = threads)
    expect_identical(many$frame, one$frame)
    expect_identical(many$where, one$where)
  }
})

test_that("the formula method reads variables, weights and subsets from data", {
  counts <- as.data.frame(HairEyeColor)
  by_default <- grow_tree(counts, "categorical", weights = Freq)
  for (tree in list(grow_tree(~ Hair + Eye + Sex, data = counts, weights = Freq, criterion = "categorical"),
                    grow_tree(~ ., counts, Freq, criterion = "categorical"))) {
    expect_identical(tree$frame, by_default$frame)
    expect_identical(tree$where, by_default$where)
    expect_identical(tree$names, c("Hair", "Eye", "Sex"))
  }
  two <- grow_tree(~ Hair + Eye, data = counts, weights = Freq, criterion = "categorical",
                   max_leaves = 4)
  expect_identical(two$names, c("Hair", "Eye"))
  expect_identical(two$frame, grow_tree(counts[c("Hair", "Eye")], "categorical",
                                        weights = counts$Freq, max_leaves = 4)$frame)
  expect_identical(deparse(two$call[[2]]), "~Hair + Eye")
  # subset keeps the rows it selects, as in model.frame().
  female <- grow_tree(~ Hair + Eye, data = counts, weights = Freq, subset = Sex == "Female",
                      criterion = "categorical")
  expect_identical(female$frame, grow_tree(counts[counts$Sex == "Female", c("Hair", "Eye")],
                                           "categorical", weights = counts$Freq[counts$Sex == "Female"])$frame)
  # Terms that transform a variable are applied to new data too.
  logged <- grow_tree(~ log(Assault) + Murder, data = USArrests)
  expect_identical(logged$names, c("log(Assault)", "Murder"))
  expect_identical(predict(logged, USArrests), logged$where)
  expect_identical(logged$frame, grow_tree(data.frame(log(USArrests$Assault), USArrests$Murder))$frame)
})
