# Input the R functions accept beyond plain numeric matrices: standardised
# variables, rows with missing values, text and logical categories, and
# category codes far above the categories present.

test_that("scale = TRUE reads exactly the bits of scale() and predicts alike", {
  tree <- grow_tree(USArrests, scale = TRUE)
  by_hand <- grow_tree(scale(USArrests))
  expect_same_bits(tree$data, unname(scale(USArrests)))
  expect_identical(tree$frame, by_hand$frame)
  expect_identical(tree$where, by_hand$where)
  # scale()'s own centres and scales (its root mean square, not sd(): the two
  # agree only to rounding, and differ where long double sums are shorter).
  standardised <- scale(USArrests)
  expect_same_bits(tree$scaling$center, attr(standardised, "scaled:center"))
  expect_same_bits(tree$scaling$scale, attr(standardised, "scaled:scale"))
  # New data in original units are standardised as the training data were.
  expect_identical(predict(tree, USArrests), tree$where)
  expect_identical(predict(tree, USArrests[50:1, ]), tree$where[50:1])
  # Rules are shown in original units: the root's cut is on Assault.
  root <- tree$frame[1L, ]
  shown <- root$cutpoint * sd(USArrests$Assault) + mean(USArrests$Assault)
  expect_true(any(grepl(sprintf("^  2\\) Assault < %s ", format(shown, digits = 5)),
                        capture.output(print(tree)))))
  # Raw USArrests splits on Assault alone, and print says why.
  raw <- grow_tree(USArrests)
  expect_identical(unique(raw$names[raw$frame$variable[!raw$frame$leaf]]), "Assault")
  expect_true(any(grepl("note: the variables' standard deviations range from 4.35551 \\('Murder'\\) to 83.33766 \\('Assault'\\); scale = TRUE",
                        capture.output(print(raw)))))
  # A constant variable is centred only.
  constant <- grow_tree(cbind(USArrests, one = 1), scale = TRUE)
  expect_identical(constant$scaling$scale[["one"]], 1)
  expect_identical(constant$where, tree$where)
})

test_that("na_action = na.omit drops incomplete rows and gives them NA", {
  x <- USArrests
  x$Murder[c(3, 10)] <- NA
  x$Rape[10] <- NaN
  tree <- grow_tree(x, scale = TRUE, na_action = na.omit)
  complete <- grow_tree(USArrests[-c(3, 10), ], scale = TRUE)
  expect_identical(tree$frame, complete$frame)
  expect_identical(nobs(tree), 48L)
  expect_identical(names(tree$where), rownames(USArrests))
  expect_identical(tree$where[-c(3, 10)], complete$where)
  expect_true(all(is.na(tree$where[c(3, 10)])))
  expect_identical(cut_tree(tree, 3)[-c(3, 10)], cut_tree(complete, 3))
  expect_true(all(is.na(cut_tree(tree, 1:3)[c(3, 10), ])))
  expect_identical(predict(tree, x), tree$where)
  expect_identical(as.vector(tree$na_action), c(3L, 10L))
  expect_true(any(grepl("2 observations with missing values dropped", capture.output(print(tree)))))
  expect_identical(grow_tree(x, "continuous", na_action = "na.omit")$frame,
                   grow_tree(USArrests[-c(3, 10), ])$frame)
})

test_that("character and logical columns are categories like factors", {
  passengers <- titanic_passengers()
  as_text <- as.data.frame(lapply(passengers, as.character))
  as_text$Survived <- as_text$Survived == "Yes"
  text_tree <- grow_tree(as_text, "categorical", max_depth = 3)
  # factor() sorts text levels (Adult before Child); logical levels are
  # FALSE, TRUE, as No, Yes.
  factors <- as.data.frame(lapply(passengers, function(v) factor(as.character(v))))
  factor_tree <- grow_tree(factors, "categorical", max_depth = 3)
  expect_identical(text_tree$frame, factor_tree$frame)
  expect_identical(text_tree$levels, unname(c(lapply(factors[1:3], levels), list(c("FALSE", "TRUE")))))
  expect_identical(predict(text_tree, as_text), text_tree$where)
  expect_same_bits(node_criterion(as_text, "categorical"), node_criterion(factors, "categorical"))
  expect_same_bits(mutual_information(as_text), mutual_information(factors))
  expect_same_bits(node_criterion(c("a", "b", "b", "a"), "categorical"), log(2))
})

test_that("categories above the codes present give the same bits with the smallest tables", {
  codes <- matrix(c(1, 3, 2, 3, 1, 1, 2, 3, 3, 1, 2, 2, 1, 3, 3, 2), 8, 2)
  for (k in c(3, 4, 1e9, 2^31 - 2, 2^31 - 1)) {
    expect_same_bits(node_criterion(codes, "categorical", categories = k), critR_by_hand(codes, 3L, 8L))
    split <- best_split(codes, "categorical", categories = k)
    expect_identical(answer(unclass(split)[c("threshold", "index", "criterion")]),
                     answer(setNames(split_by_hand(codes, 3L), c("threshold", "index", "criterion"))))
    expect_same_bits(mutual_information(codes, categories = k), im_c(codes, 3L))
    tree <- grow_tree(codes, "categorical", categories = k, min_size = 2)
    expect_identical(tree$kind, 3L)
    expect_identical(tree$categories, as.integer(k))
  }
  # Factors with unused levels: the largest code present is the kind.
  f <- factor(c("a", "b", "a", "b"), levels = c("a", "b", "c", "d"))
  expect_same_bits(node_criterion(f, "categorical"), critR_by_hand(matrix(c(1, 2, 1, 2)), 2L, 4L))
})

test_that("codes whose tables cannot be had are refused before the call", {
  # The memory the system reports is set to 4 GB for the test.
  with_binding("available_memory", function() 4 * 2^30, {
    expect_refusals(list(
      list(quote(node_criterion(c(1, 2, 2^30), "categorical")),
           "`x` holds category codes up to 1073741824: the library's category tables would need 8 GB of memory, more than the 4 GB available; recode the categories as 1, 2, ... \\(factor\\(\\) does\\)"),
      list(quote(best_split(cbind(c(1, 2, 3), c(1, 2, 2^28)), "categorical")), "would need 8 GB"),
      list(quote(grow_tree(cbind(c(1, 2, 3), c(1, 2, 2^28)), "categorical")), "would need 8 GB")))
    expect_identical(with_native_counted(node_criterion(c(1, 2, 2^28), "categorical"))$calls, 1L)
  })
  # Tables of 2^31 cells and more are beyond the library's 32-bit counts.
  expect_refusals(list(
    list(quote(node_criterion(c(1, 2^31 - 2), "categorical")),
         "`x` holds category codes up to 2147483646: the library's category tables cannot hold so many categories")))
})
