column <- function(...) matrix(c(...), ncol = 1)

test_that("the results stand at positions 5-7 of split and 6-8 of surr", {
  x <- column(10, 1, 11, 2)
  s <- split_c(x)
  expect_identical(s[[5]], 6)
  expect_identical(s[[6]], 1L)
  expect_identical(s[[7]], 0.25)
  r <- surr_c(x)
  expect_identical(r[[5]], 0)
  expect_identical(unname(r[6:8]), unname(s[5:7]))
})

# The worked cases shared with the C++ tests: one a line, tab-separated.
worked_cases <- function() {
  lines <- readLines(test_path("..", "split_cases.tsv"))
  fields <- strsplit(lines[!startsWith(lines, "#")], "\t")
  lapply(fields, function(f) {
    number <- function(text) as.numeric(strsplit(text, " ")[[1L]])
    list(name = f[1L], kind = as.integer(f[2L]),
         x = matrix(number(f[5L]), as.integer(f[3L]), as.integer(f[4L])),
         var = as.integer(f[6L]), thr = number(f[7L]), crit = number(f[8L]))
  })
}

# Bits, except that any NaN stands for every NaN.
expect_same_answer <- function(actual, case) {
  expect_identical(actual$variable, case$var, label = case$name)
  for (field in c("thr", "crit")) {
    got <- actual[[c(thr = "threshold", crit = "criterion")[[field]]]]
    if (is.nan(case[[field]])) expect_true(is.nan(got), label = case$name)
    else expect_identical(bits(got), bits(case[[field]]), label = case$name)
  }
}

test_that("worked examples give their exact answers", {
  cases <- worked_cases()
  expect_gte(length(cases), 15L)
  for (case in cases) {
    expect_same_answer(split_c(case$x, case$kind), case)
    expect_same_answer(surr_c(case$x, case$kind), case)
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
