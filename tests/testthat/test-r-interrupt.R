# Long calls stop on an interrupt: a child R process sends itself SIGINT a
# second into each long call and catches R's own interrupt condition; the
# call's threads and memory are gone and R goes on. The progress line of
# long calls, and who asks for it.

test_that("an interrupt stops every long call, releases it and leaves R usable", {
  skip_on_cran()  # a child process with some 800 MB and several seconds
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(Sys.which("sh") == "" || Sys.which("date") == "", "no POSIX shell")
  dir <- tempfile("interrupt")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  child <- file.path(dir, "child.R")
  writeLines(c(
    "library(vorn)",
    sprintf("stamp <- '%s'", file.path(dir, "sent")),
    # The shell records the moment it sends the signal.
    "interrupt_after <- function(seconds)",
    "  system(sprintf('(sleep %s; date +%%s.%%N > %s.tmp; mv %s.tmp %s; kill -INT %d) >/dev/null 2>&1',",
    "                 seconds, stamp, stamp, stamp, Sys.getpid()), wait = FALSE)",
    "tasks <- function() length(list.files('/proc/self/task'))",
    "resident_mb <- function() {",
    "  line <- grep('^VmRSS', readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', line)) / 1024",
    "}",
    "run <- function(name, call) {",
    "  unlink(stamp); before <- tasks(); resident <- resident_mb()",
    "  interrupt_after(1)",
    "  caught <- tryCatch({ force(call); 'finished' }, interrupt = function(c) paste(class(c), collapse = ' '))",
    "  at <- as.numeric(Sys.time())",
    # A call that ended first must not be hit by its late signal elsewhere.
    "  tryCatch({",
    "    for (i in 1:200) if (file.exists(stamp)) break else Sys.sleep(0.05)",
    "    Sys.sleep(0.2)",
    "  }, interrupt = function(c) NULL)",
    "  latency <- at - as.numeric(readLines(stamp))",
    # R's own copies of a stopped .C call's arguments are garbage until a collection.
    "  invisible(gc())",
    "  cat(sprintf('%s|%s|%.3f|%d|%d|%.1f\\n', name, caught, latency, before, tasks(),",
    "              resident_mb() - resident))",
    "}",
    "set.seed(1)",
    "x <- matrix(rnorm(1e6 * 20), ncol = 20)",
    "codes <- matrix(as.double(sample.int(50, 2000 * 600, TRUE)), 2000, 600)",
    "run('grow_tree', grow_tree(x, max_depth = 10, min_decrease = 0, threads = 2))",
    "run('best_split', best_split(x, threads = 1))",
    # The library's split of x alone ends within about a second on one thread.
    "wide <- cbind(x, x)",
    "run('split', .C('split', wide, nrow(wide), ncol(wide), 0L, threshold = double(1), variable = integer(1),",
    "                criterion = double(1), PACKAGE = 'vorn'))",
    "run('im', .C('im', codes, ncol(codes), nrow(codes), 50L, result = double(600 * 600), PACKAGE = 'vorn'))",
    "cat('usable|', best_split(matrix(c(1, 2, 3, 10, 11, 12), ncol = 1))$threshold, '\\n', sep = '')"), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- system2(rscript, shQuote(child), stdout = TRUE, stderr = FALSE,
                 env = sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":")))
  expect_null(attr(out, "status"))
  fields <- strsplit(out, "|", fixed = TRUE)
  runs <- Filter(function(f) length(f) == 6L, fields)
  expect_identical(vapply(runs, `[`, "", 1L), c("grow_tree", "best_split", "split", "im"))
  for (f in runs) {
    expect_identical(f[2], "interrupt condition", label = f[1])
    # 0.5 s is the aim (see the README); this bound is for a slow machine.
    expect_lt(as.numeric(f[3]), 5, label = paste(f[1], "seconds from the signal to the handler"))
    expect_identical(f[5], f[4], label = paste(f[1], "threads after the call"))
    expect_lt(as.numeric(f[6]), 100, label = paste(f[1], "MB still held after the call"))
  }
  expect_identical(tail(out, 1L), "usable|6.5")
})

test_that("the progress line is written only when asked for, and cleared", {
  x <- matrix(c(1, 2, 3, 10, 11, 12, 20, 21, 22, 30, 31, 32), ncol = 2)
  control <- list(min_size = 2L, max_depth = 2L, min_decrease = 0, max_leaves = 0L, threads = 1L,
                  factor_splits = integer(0))
  # Shown at once and then at every poll (some 10 ms apart): one line
  # rewritten with carriage returns, then blanked.
  progress_of <- function(data, progress = TRUE)
    paste(capture.output(invisible(vorn:::native_tree(data, list(criterion = 0L, categories = 0L), control, progress, 0, 0)),
                         type = "message"), collapse = "\n")
  shown <- progress_of(x)
  expect_match(shown, "^\rvorn: checking the data, [0-9.]+ s")
  expect_match(shown, "\r +\r$")
  expect_false(grepl("\n", shown))
  set.seed(3)
  longer <- matrix(rnorm(3e5), ncol = 3)
  shown <- progress_of(longer)
  expect_match(shown, "\rvorn: depth [0-9]+, [0-9]+ nodes searched, [0-9]+ leaves, [0-9.]+ s")
  expect_identical(progress_of(x, FALSE), "")
  # Who asks: the argument, else the option, else an interactive session.
  asked <- NULL
  native_tree <- vorn:::native_tree
  record <- function(data, kind, control, progress = FALSE, ...) {
    asked <<- c(asked, progress)
    native_tree(data, kind, control)
  }
  old <- options(vorn.progress = NULL)
  on.exit(options(old))
  with_binding("native_tree", record, {
    grow_tree(x, min_size = 2)
    grow_tree(x, min_size = 2, progress = TRUE)
    options(vorn.progress = TRUE)
    grow_tree(x, min_size = 2)
    best_split(x)
    options(vorn.progress = FALSE)
    grow_tree(x, min_size = 2)
  })
  expect_identical(asked, c(interactive(), TRUE, TRUE, TRUE, FALSE))
  expect_error(grow_tree(x, progress = NA), "`progress` must be TRUE or FALSE")
})

test_that("the default thread count is the processors the process may run on", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(Sys.which("taskset") == "", "no taskset")
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- system2("taskset", c("-c", "0", shQuote(rscript), "-e",
                              shQuote("cat(vorn::default_threads())")),
                 stdout = TRUE, stderr = FALSE,
                 env = c(sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":")), "_R_CHECK_LIMIT_CORES_="))
  expect_identical(out, "1")
  old <- options(vorn.threads = NULL)
  on.exit(options(old))
  expect_gte(default_threads(), 1L)
})
