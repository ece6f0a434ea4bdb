# Times of the tables the fast search once declined for their values: the
# tree (R's defaults) and the library's split through .C, on 1 and 8
# threads, each the best of three. Usage:
#   Rscript bench/value_range_timing.R [library path]
# The split's threads come from VORN_THREADS, read at each call.
args <- commandArgs(trailingOnly = TRUE)
library(vorn, lib.loc = if (length(args) > 0L) args[[1L]] else NULL)

set.seed(1)
giant <- matrix(rnorm(2e4 * 2), ncol = 2)
giant[17, 1] <- 1e130
tables <- list(
  "zeros then ones, 8e4 x 1" = matrix(c(rep(0, 40000), rep(1, 40000))),
  "sparse indicators, 2e5 x 3" = matrix(rbinom(2e5 * 3, 1, 0.02), ncol = 3),
  "zero-inflated counts, 1e5 x 2" = matrix(rpois(2e5, 0.4) * rbinom(2e5, 1, 0.3), ncol = 2),
  "one value of 1e130, 2e4 x 2" = giant,
  "values near 1e-125, 2e4 x 2" = matrix(rnorm(2e4 * 2), ncol = 2) * 1e-125,
  "normal values, 2e4 x 2" = matrix(rnorm(2e4 * 2), ncol = 2),
  "values near 1e-125, 2e5 x 10" = matrix(rnorm(2e6), ncol = 10) * 1e-125,
  "one value of 1e130, 2e5 x 10" = replace(matrix(rnorm(2e6), ncol = 10), 17, 1e130),
  "normal values, 2e5 x 10" = matrix(rnorm(2e6), ncol = 10))

best_of_three <- function(expr) {
  expr <- substitute(expr)
  times <- replicate(3, {
    t <- system.time(r <- tryCatch(eval(expr, parent.frame(3)), error = function(e) e))[["elapsed"]]
    if (inherits(r, "error")) NA else t
  })
  if (anyNA(times)) NA else min(times)
}
shown <- function(t) if (is.na(t)) "refused" else sprintf("%.3f s", t)

cat(sprintf("%-32s %12s %12s %12s %12s\n", "table", "tree, 1 th", "tree, 8 th", "split, 1 th", "split, 8 th"))
for (name in names(tables)) {
  x <- tables[[name]]
  storage.mode(x) <- "double"  # .C's registered type
  tree1 <- best_of_three(grow_tree(x, threads = 1))
  tree8 <- best_of_three(grow_tree(x, threads = 8))
  split_at <- function(threads) {
    Sys.setenv(VORN_THREADS = threads)
    on.exit(Sys.unsetenv("VORN_THREADS"))
    best_of_three({
      s <- .C("split", x, nrow(x), ncol(x), 0L, threshold = double(1), variable = integer(1),
              criterion = double(1), PACKAGE = "vorn")
      if (s$variable == 0L) stop("refused")
    })
  }
  cat(sprintf("%-32s %12s %12s %12s %12s\n", name, shown(tree1), shown(tree8), shown(split_at(1)),
              shown(split_at(8))))
}
