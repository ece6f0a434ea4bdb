# Total criterion (divisor 1, summed over the leaves) of the best-first trees
# of k = 2..8 clusters, subset splits of the unordered factors against cuts
# along the level codes, and the root split criterion of each; then the time
# of a tree of depth one (one node) under each. Data: the Titanic's
# passengers, the hair and eye colour of 592 students, and 10^5 simulated
# observations of 20 factors of 8 levels from five latent classes.
#
#   Rscript bench/subset_totals.R [threads]
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args)) as.integer(args[1]) else 1L
suppressPackageStartupMessages(library(vorn))

expand <- function(table, columns) {
  counts <- as.data.frame(table)
  rows <- counts[rep(seq_len(nrow(counts)), counts$Freq), columns]
  rownames(rows) <- NULL
  rows
}
simulated <- function(n = 1e5, p = 20, levels = 8, classes = 5) {
  set.seed(20261224)
  class <- sample(classes, n, replace = TRUE)
  columns <- lapply(seq_len(p), function(j) {
    shares <- matrix(runif(classes * levels)^3, classes, levels)
    codes <- integer(n)
    for (z in seq_len(classes)) {
      at <- class == z
      codes[at] <- sample(levels, sum(at), replace = TRUE, prob = shares[z, ])
    }
    factor(codes, seq_len(levels), paste0("L", seq_len(levels)))
  })
  stats::setNames(as.data.frame(columns), paste0("V", seq_len(p)))
}
sets <- list(titanic = expand(Titanic, 1:4), hair_eye = expand(HairEyeColor, 1:3),
             simulated = simulated())

total <- function(tree) sum(tree$frame$criterion[tree$frame$leaf])
cat(sprintf("threads %d\n", threads))
for (name in names(sets)) {
  x <- sets[[name]]
  cat(sprintf("\n%s: n %d, p %d\n", name, nrow(x), ncol(x)))
  cat(sprintf("%3s %16s %16s %12s\n", "k", "subset", "code order", "difference"))
  for (k in 2:8) {
    grow <- function(how) grow_tree(x, "categorical", min_size = 5, max_depth = 10, min_decrease = 0,
                                    max_leaves = k, threads = threads, factor_splits = how)
    s <- grow("subset")
    o <- grow("order")
    if (k == 2L)
      cat(sprintf("root split criterion: subset %.10g, code order %.10g (%s)\n",
                  s$frame$split_criterion[1L], o$frame$split_criterion[1L],
                  if (s$frame$split_criterion[1L] <= o$frame$split_criterion[1L]) "never worse: holds" else "WORSE"))
    cat(sprintf("%3d %16.6f %16.6f %12.6f  leaves %d/%d\n", k, total(s), total(o), total(s) - total(o),
                sum(s$frame$leaf), sum(o$frame$leaf)))
  }
  for (how in c("subset", "order")) {
    times <- replicate(5, system.time(grow_tree(x, "categorical", max_depth = 1, min_decrease = 0,
                                                threads = threads, factor_splits = how))[["elapsed"]])
    cat(sprintf("one node (depth-1 tree), %-6s: median %.4f s (min %.4f, max %.4f)\n", how,
                stats::median(times), min(times), max(times)))
  }
}
