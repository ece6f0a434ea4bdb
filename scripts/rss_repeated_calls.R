# Resident set size of this R process while each R function of the package
# is called 10^4 times, sampled every 10^3 calls after one warm-up call and a
# garbage collection. Memory that the calls kept (native or R) would show as
# a rising line; a flat one means nothing accumulates.
library(vorn)

rss_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE))) / 1024
}

repeat_call <- function(label, f, calls = 10000L, every = 1000L) {
  f()
  gc()
  samples <- rss_mb()
  started <- proc.time()[["elapsed"]]
  for (i in seq_len(calls)) {
    f()
    if (i %% every == 0L) {
      gc()
      samples <- c(samples, rss_mb())
    }
  }
  elapsed <- proc.time()[["elapsed"]] - started
  cat(sprintf("%-18s %6.1f s  RSS %s  (last - first %+.1f MB)\n", label, elapsed,
              paste(sprintf("%.1f", samples), collapse = " "), samples[length(samples)] - samples[1]))
}

flowers <- iris[seq(1, 150, by = 5), 1:4]
codes <- data.frame(a = rep(1:3, 10), b = rep(1:2, 15), c = rep(c(1, 2, 2, 3, 1), 6))
tree <- grow_tree(flowers)
newdata <- iris[1:10, 1:4]

repeat_call("node_criterion", function() node_criterion(flowers))
repeat_call("best_split", function() best_split(flowers))
repeat_call("mutual_information", function() mutual_information(codes))
repeat_call("grow_tree", function() grow_tree(flowers))
repeat_call("cut_tree", function() cut_tree(tree, 3))
repeat_call("predict", function() predict(tree, newdata))
