# Time of grow_tree on 10^6 x 50 normal values, depth 4 (the engine table of docs/performance.md).
# Rscript bench/grow_tree_timing.R THREADS   (NA: the package's default argument,
# for a version of the package without `threads`)
args <- commandArgs(TRUE)
threads <- suppressWarnings(as.integer(args[1]))
library(vorn)
set.seed(1)
x <- matrix(rnorm(1e6 * 50), 1e6, 50)
grow <- function() {
  if (is.na(threads)) grow_tree(x, max_depth = 4, min_size = 5, min_decrease = 0)
  else grow_tree(x, max_depth = 4, min_size = 5, min_decrease = 0, threads = threads)
}
elapsed <- system.time(tree <- grow())[["elapsed"]]
cat(sprintf("grow_tree threads=%s: %.1f s, %d nodes\n", args[1], elapsed, nrow(tree$frame)))
