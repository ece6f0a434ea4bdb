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

test_that("na_action = na.omit and na.exclude drop incomplete rows, as in R", {
  x <- USArrests
  x$Murder[c(3, 10)] <- NA
  x$Rape[10] <- NaN
  complete <- grow_tree(USArrests[-c(3, 10), ], scale = TRUE)
  for (action in list(na.omit, "na.exclude")) {
    tree <- grow_tree(x, scale = TRUE, na_action = action)
    expect_identical(tree$frame, complete$frame)
    expect_identical(nobs(tree), 48L)
    expect_identical(names(tree$where), rownames(USArrests))
    expect_identical(tree$where[-c(3, 10)], complete$where)
    expect_true(all(is.na(tree$where[c(3, 10)])))
    expect_identical(as.vector(tree$na_action), c(3L, 10L))
  }
  # na.omit: per-row results for the rows kept, as fitted() of lm gives them.
  omitted <- grow_tree(x, scale = TRUE, na_action = na.omit)
  expect_identical(cut_tree(omitted, 3), cut_tree(complete, 3))
  expect_identical(fitted(omitted), fitted(complete))
  expect_identical(dim(cut_tree(omitted, 1:3)), c(48L, 3L))
  expect_true(any(grepl("2 observations with missing values dropped \\(na_action = na.omit\\)",
                        capture.output(print(omitted)))))
  # na.exclude: one result per row of x, NA for the rows dropped.
  excluded <- grow_tree(x, scale = TRUE, na_action = na.exclude)
  expect_identical(cut_tree(excluded, 3)[-c(3, 10)], cut_tree(complete, 3))
  expect_true(all(is.na(cut_tree(excluded, 1:3)[c(3, 10), ])))
  expect_identical(fitted(excluded), excluded$where)
  # New rows with missing values go where the surrogates send them, in
  # either tree: a complete tree keeps its splits' surrogates too.
  expect_identical(predict(excluded, x), predict(complete, x))
  expect_false(anyNA(predict(complete, x)))
  expect_identical(grow_tree(x, "continuous", na_action = "na.omit")$frame,
                   grow_tree(USArrests[-c(3, 10), ])$frame)
})

test_that("missing values are kept by default and placed by surrogate splits", {
  tree <- grow_tree(airquality, scale = TRUE)
  expect_false(anyNA(tree$where))
  expect_identical(length(tree$where), 153L)
  expect_identical(predict(tree, airquality), tree$where)
  expect_identical(cut_tree(tree, 4), predict(tree, airquality, k = 4))
  expect_identical(fitted(tree), tree$where)
  expect_true(any(grepl("42 observations with missing values placed by surrogate splits",
                        capture.output(print(tree)))))
  # The root splits on Ozone, missing on 37 rows: its surrogates place them,
  # rpart's way (the first that can, then the side most observed rows take).
  frame <- tree$frame
  expect_identical(tree$names[frame$variable[1L]], "Ozone")
  expect_identical(frame$observed_left[1L] + frame$observed_right[1L], 116L)
  first <- frame$surrogates[[1L]]
  expect_gt(nrow(first), 0L)
  expect_true(all(first$observed <= 116L & first$agreeing <= first$observed))
  expect_true(all(diff(first$agreeing) <= 0))
  # Placing the root's rows by hand (in the tree's standardised units): the
  # split where Ozone is observed, the
  # surrogates in order where not, then the blind side.
  goes_left <- function(v, cut, inclusive) v < cut | (inclusive & v == cut)
  data <- tree$data
  left <- goes_left(data[, frame$variable[1L]], frame$cutpoint[1L], frame$inclusive[1L])
  for (s in seq_len(nrow(first))) {
    g <- first[s, ]
    waiting <- is.na(left)
    left[waiting] <- goes_left(data[waiting, g$variable], g$cutpoint, g$inclusive) == g$low_left
  }
  left[is.na(left)] <- frame$blind_left[1L]
  leaves_left <- which(frame$leaf)[tree$where] %in% subtree(frame, frame$left[1L])
  expect_identical(leaves_left, unname(left))
  # A row missing everything goes the blind way at every split.
  nothing <- airquality[1L, ]
  nothing[] <- NA
  node <- 1L
  while (!frame$leaf[node]) node <- if (frame$blind_left[node]) frame$left[node] else frame$right[node]
  expect_identical(unname(predict(tree, nothing)), cumsum(frame$leaf)[node])
  # A column of NA alone (logical) is missing values.
  expect_identical(predict(tree, transform(airquality, Ozone = NA)),
                   predict(tree, transform(airquality, Ozone = NA_real_)))
  # summary() lists each split's surrogates with their agreement.
  shown <- capture.output(summary(tree))
  expect_true(any(grepl("^node 1: Ozone < .* goes left; 37 of 153 rows miss 'Ozone'", shown)))
  expect_true(any(grepl("^  .* goes left, agree = 0\\.[0-9]{3}, adj = [0-9.]+ \\([0-9]+ of 116 rows\\)$", shown)))
})

test_that("surrogates follow max_surrogates, scale, pruning, factors and partykit", {
  none <- grow_tree(airquality, max_surrogates = 0)
  expect_true(all(vapply(none$frame$surrogates, nrow, 0L) == 0L))
  expect_identical(none$frame[c("variable", "cutpoint")][1L, ], grow_tree(airquality)$frame[c("variable", "cutpoint")][1L, ])
  one <- grow_tree(airquality, max_surrogates = 1)
  expect_true(all(vapply(one$frame$surrogates, nrow, 0L) <= 1L))
  # Standardised over the observed values, as scale() does.
  scaled <- grow_tree(airquality, scale = TRUE)
  expect_identical(unname(scaled$data), unname(scale(as.matrix(airquality))[, ]))
  expect_identical(scaled$frame, grow_tree(scale(as.matrix(airquality)))$frame)
  # Pruning keeps the surviving splits' surrogates; its rows are placed again.
  pruned <- prune_tree(scaled, k = 3)
  expect_identical(predict(pruned, airquality), pruned$where)
  # Factors with NA, and codes: missing codes, surrogate subsets.
  set.seed(21)
  people <- data.frame(a = factor(sample(c("x", "y", "z"), 60, TRUE)),
                       b = factor(sample(c("p", "q"), 60, TRUE)),
                       c = factor(sample(c("u", "v", "w"), 60, TRUE)))
  people$b[people$a == "x"] <- "p"
  people$c[people$a == "y"] <- "u"
  people$a[c(2, 9, 30)] <- NA
  people$b[c(5, 9)] <- NA
  cat_tree <- grow_tree(people, "categorical", min_size = 3)
  expect_false(anyNA(cat_tree$where))
  expect_identical(predict(cat_tree, people), cat_tree$where)
  expect_true(any(unlist(lapply(cat_tree$frame$surrogates, `[[`, "subset"))))
  # partykit routes by the same surrogates and blind sides.
  skip_if_not_installed("partykit")
  party <- partykit::as.party(scaled)
  doubles <- as.data.frame(lapply(airquality, as.double))
  expect_identical(unname(predict(party, doubles, type = "node")),
                   unname(which(scaled$frame$leaf)[scaled$where]))
  cat_party <- partykit::as.party(cat_tree)
  expect_identical(unname(predict(cat_party, people, type = "node")),
                   unname(which(cat_tree$frame$leaf)[cat_tree$where]))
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
