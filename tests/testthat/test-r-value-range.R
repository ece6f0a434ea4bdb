# Tables once refused for their values, as a user meets them: blocks of
# zeros, sparse indicators, zero-inflated counts, one value of 1e130, values
# near 1e-125. The C++ tests hold their answers to the straightforward
# search's bits; here every call answers, and the tree's nodes, best_split,
# split and surr agree bit for bit.

# Every split node's answer is the library's split of its own observations
# (min_size = 2, the library's smallest child).
expect_library_nodes <- function(tree) {
  frame <- tree$frame
  expect_gt(nrow(frame), 1L)
  for (id in which(!frame$leaf)) {
    rows <- members(tree, id)
    x <- tree$data[rows, , drop = FALSE]
    s <- split_c(x)
    expect_identical(s$variable, frame$variable[id])
    expect_same_bits(s$threshold, frame$threshold[id])
    expect_same_bits(s$criterion, frame$split_criterion[id])
  }
}

test_that("blocks of zeros, sparse indicators and zero-inflated counts grow their trees", {
  steps <- c(rep(0, 40000), rep(1, 40000))
  tree <- grow_tree(steps)
  expect_identical(nrow(tree$frame), 3L)
  expect_identical(tree$frame$threshold[1L], 0.5)
  expect_identical(as.vector(table(tree$where)), c(40000L, 40000L))
  # The child of zeros has no cut: variable 1, its criterion, threshold 0.
  zeros <- split_c(matrix(0, 40000, 1))
  expect_identical(answer(zeros), list(threshold = 0, variable = 1L, criterion = 0))

  set.seed(18)
  indicators <- matrix(rbinom(2e5 * 3, 1, 0.02), ncol = 3)
  expect_library_nodes(grow_tree(indicators, min_size = 2))
  counts <- cbind(rpois(1e5, 0.4) * rbinom(1e5, 1, 0.3), 0, rbinom(1e5, 1, 0.05))
  expect_library_nodes(grow_tree(counts, min_size = 2, min_decrease = 0, max_depth = 6))
})

test_that("one value of 1e130 and values near 1e-125 are answered by every door alike", {
  set.seed(130)
  giant <- matrix(rnorm(2e4 * 2), ncol = 2)
  giant[17, 1] <- 1e130
  tiny <- matrix(rnorm(2e4 * 2), ncol = 2) * 1e-125
  for (x in list(giant, tiny)) {
    s <- split_c(x)
    expect_identical(s$variable %in% 1:2, TRUE)
    for (ignored in list(0, double(1), -1.5))
      expect_identical(answer(surr_c(x, ignored = ignored)), answer(s))
    b <- best_split(x)
    expect_identical(b$index, s$variable)
    expect_same_bits(b$threshold, s$threshold)
    expect_same_bits(b$criterion, s$criterion)
    expect_library_nodes(grow_tree(x[1:3000, ], min_size = 2))
  }
})

test_that("VORN_THREADS far beyond the memory gives the one-thread answer", {
  skip_on_cran()
  skip_on_os(c("windows", "mac", "solaris"))
  dir <- tempfile("threads")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  data_file <- file.path(dir, "x.rds")
  set.seed(512)
  x <- matrix(rnorm(2e5 * 10), ncol = 10)
  saveRDS(x, data_file)
  expected <- answer(split_c(x))
  child <- file.path(dir, "child.R")
  writeLines(c(
    "library(vorn)",
    sprintf("x <- readRDS('%s')", data_file),
    "s <- .C('split', x, nrow(x), ncol(x), 0L, threshold = double(1), variable = integer(1),",
    "        criterion = double(1), PACKAGE = 'vorn')",
    "cat(sprintf('%d %a %a', s$variable, s$threshold, s$criterion), '\\n')"), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  for (threads in c("512", "99999")) {
    out <- system2("sh", c("-c", shQuote(sprintf("ulimit -v 8000000 && exec %s %s", shQuote(rscript),
                                                 shQuote(child)))),
                   stdout = TRUE, stderr = TRUE,
                   env = c(sprintf("VORN_THREADS=%s", threads),
                           sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":"))))
    expect_null(attr(out, "status"))
    expect_identical(trimws(out), sprintf("%d %a %a", expected$variable, expected$threshold,
                                          expected$criterion), label = threads)
  }
})

test_that("surr's ignored argument takes the numbers hosts pass", {
  x <- matrix(c(10, 1, 11, 2, 5, 7, 3, 4), ncol = 2)
  s <- answer(split_c(x))
  for (ignored in list(0, double(1), 3.5, c(1, 2)))
    expect_identical(answer(surr_c(x, ignored = ignored)), s)
  # The place is registered as a double, so that every other argument keeps
  # its registered type: an integer or NULL there is .C's type error.
  for (ignored in list(0L, NULL))
    expect_error(surr_c(x, ignored = ignored), "wrong type for argument 5 in call to surr")
})

test_that("a refusal for memory names the bytes the tree needs", {
  skip_on_cran()
  skip_on_os(c("windows", "mac", "solaris"))
  dir <- tempfile("memory")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  child <- file.path(dir, "child.R")
  # 160 MB of data, whose tree needs about 700 MB more. The child first
  # reports its address space with the data in hand, then runs again with
  # 300 MB beside that.
  writeLines(c(
    "library(vorn)",
    "x <- matrix(1:2e7 / 7, ncol = 20)",
    "status <- readLines('/proc/self/status')",
    "if (nzchar(Sys.getenv('REPORT'))) { cat(sub('VmSize:[[:space:]]*([0-9]+) kB', '\\\\1', grep('^VmSize', status, value = TRUE)), '\\n'); quit() }",
    "m <- tryCatch({grow_tree(x, threads = 1); 'grown'}, error = conditionMessage)",
    "cat(m, '\\n')"), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":"))
  held <- as.numeric(system2(rscript, shQuote(child), stdout = TRUE, env = c("REPORT=1", libs)))
  expect_true(is.finite(held) && held > 0)
  out <- system2("sh", c("-c", shQuote(sprintf("ulimit -v %.0f && exec %s %s", held + 300000, shQuote(rscript),
                                               shQuote(child)))),
                 stdout = TRUE, stderr = TRUE, env = libs)
  expect_match(paste(out, collapse = "\n"),
               "^vorn: the tree's scratch memory could not be allocated: the tree needs about [0-9.]+ [MG]B \\([0-9]+ bytes\\) of memory")
})
