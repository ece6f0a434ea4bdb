# How soon a long call returns control after SIGINT: each call is started,
# a shell sends the R process SIGINT `delay` seconds later (recording the
# moment), and the call's interrupt handler records when it ran. Every call
# is measured `repeats` times at several delays; the table gives the median
# and the largest latency. Linux only (the shell's date +%N, /proc).
#   Rscript bench/interrupt_latency.R [THREADS] [REPEATS]
# with the package installed. n = 2e6, p = 20 (depth 10, min_decrease 0).
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args) >= 1L) as.integer(args[1L]) else vorn::default_threads()
repeats <- if (length(args) >= 2L) as.integer(args[2L]) else 5L
library(vorn)

stamp <- tempfile("sent")
interrupt_after <- function(seconds)
  system(sprintf("(sleep %s; date +%%s.%%N > %s.tmp; mv %s.tmp %s; kill -INT %d) >/dev/null 2>&1",
                 seconds, stamp, stamp, stamp, Sys.getpid()), wait = FALSE)

# Seconds from the signal to the handler, NA when the call ended first.
latency <- function(call, delay) {
  unlink(stamp)
  interrupt_after(delay)
  at <- tryCatch({ force(call); NA_real_ }, interrupt = function(c) as.numeric(Sys.time()))
  # A call that ended first must not be hit by its late signal elsewhere.
  tryCatch({
    for (i in 1:400) if (file.exists(stamp)) break else Sys.sleep(0.05)
    Sys.sleep(0.2)
  }, interrupt = function(c) NULL)
  at - as.numeric(readLines(stamp))
}

set.seed(1)
n <- 2e6
p <- 20
x <- matrix(rnorm(n * p), n, p)
codes <- matrix(as.double(sample.int(50, 2000 * 1500, TRUE)), 2000, 1500)
calls <- list(
  grow_tree = function() grow_tree(x, max_depth = 10, min_decrease = 0, threads = threads),
  best_split = function() best_split(x, threads = threads),
  `.C("split")` = function() .C("split", x, nrow(x), ncol(x), 0L, threshold = double(1),
                                variable = integer(1), criterion = double(1), PACKAGE = "vorn"),
  `.C("surr")` = function() .C("surr", x, nrow(x), ncol(x), 0L, 0, threshold = double(1),
                               variable = integer(1), criterion = double(1), PACKAGE = "vorn"),
  `.C("im"), 2000 x 1500 codes of 50 levels` = function()
    .C("im", codes, ncol(codes), nrow(codes), 50L, result = double(ncol(codes)^2), PACKAGE = "vorn"))
delays <- c(0.5, 1, 2, 3)
cat(sprintf("threads %d (VORN_THREADS %s for .C), %d repeats at delays %s s\n", threads,
            Sys.getenv("VORN_THREADS", "unset"), repeats, paste(delays, collapse = ", ")))
cat(sprintf("%-44s %10s %10s %8s\n", "call", "median s", "largest s", "ended"))
for (name in names(calls)) {
  seconds <- unlist(lapply(delays, function(d) replicate(repeats, latency(calls[[name]](), d))))
  cat(sprintf("%-44s %10.3f %10.3f %8d\n", name, stats::median(seconds, na.rm = TRUE),
              max(seconds, na.rm = TRUE), sum(is.na(seconds))))
}
