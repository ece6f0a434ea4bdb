# Only the four host entry points are reachable through .C, each with its
# argument types, and no path from R reaches the library's fatal stop.

test_that("the entry points are registered under their names with their types", {
  x <- matrix(c(1, 2, 3, 4), ncol = 1)
  expect_same_bits(.C("critR", x, 4L, 1L, 0L, 4L, result = double(1), PACKAGE = "vorn")$result,
                   node_criterion(x))
  expect_same_bits(.C("critR", x, 4L, 1L, 0L, 4L, result = double(1))$result,
                   node_criterion(x))
  # Doubles where integers belong, an integer matrix where doubles belong.
  expect_error(.C("critR", x, 4, 1, 0, 4, result = double(1), PACKAGE = "vorn"),
               "wrong type for argument 2 in call to critR")
  expect_error(.C("split", matrix(1:4), 4L, 1L, 0L, threshold = double(1), variable = integer(1),
                  criterion = double(1), PACKAGE = "vorn"),
               "wrong type for argument 1 in call to split")
  expect_error(.C("im", x, 1L, 4L, 4L, result = integer(1), PACKAGE = "vorn"),
               "wrong type for argument 5 in call to im")
  expect_error(.C("surr", x, 4L, 1L, 0L, 0, threshold = double(1), variable = 1, criterion = double(1),
                  PACKAGE = "vorn"),
               "wrong type for argument 7 in call to surr")
  # The library's other routines are not reachable by name.
  for (routine in c("indexx", "hpsort", "nrerror", "dvector", "hasard", "crit"))
    expect_error(.C(routine, 3L, PACKAGE = "vorn"), "not available for .C\\(\\) for package \"vorn\"",
                 label = routine)
})

test_that("no R path reaches the library's fatal stop: the sort's work stack is never allocated", {
  skip_on_os(c("windows", "mac", "solaris"))
  # A child R process whose malloc fails the next request of 204 bytes once
  # armed: the exported index sort's work stack (51 32-bit positions), whose
  # failure is the library's fatal stop. The searches behind split and
  # best_split sort on a stack of their own, so they answer as unarmed and
  # the failure is still pending after them. The shim is compiled here with
  # R CMD SHLIB and preloaded into the child.
  dir <- tempfile("fatal")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  shim <- file.path(dir, "failing_malloc.c")
  writeLines(c(
    "#include <stddef.h>",
    "void *__libc_malloc(size_t size);",
    "static int armed = 0;",
    "void arm_failing_malloc(void) { armed = 1; }",
    "void disarm_failing_malloc(int *was_armed) { *was_armed = armed; armed = 0; }",
    "void *malloc(size_t size) {",
    "    if (armed && size == 204) { armed = 0; return NULL; }",
    "    return __libc_malloc(size);",
    "}"), shim)
  r <- file.path(R.home("bin"), "R")
  built <- suppressWarnings(system2(r, c("CMD", "SHLIB", shQuote(shim)), stdout = TRUE, stderr = TRUE))
  library_file <- file.path(dir, paste0("failing_malloc", .Platform$dynlib.ext))
  skip_if_not(file.exists(library_file), "no C compiler for the allocator shim")
  child <- file.path(dir, "child.R")
  writeLines(c(
    "library(vorn)",
    sprintf("dyn.load('%s')", library_file),
    "x <- matrix(rep(c(1, 2, 2, 3), 5), ncol = 1)",
    "arm <- function() invisible(.C('arm_failing_malloc', PACKAGE = 'failing_malloc'))",
    "disarm <- function() .C('disarm_failing_malloc', integer(1), PACKAGE = 'failing_malloc')[[1]]",
    "arm()",
    "m <- tryCatch(.C('split', x, nrow(x), 1L, 0L, threshold = double(1), variable = integer(1),",
    "                 criterion = double(1), PACKAGE = 'vorn')$threshold, error = conditionMessage)",
    "cat('by name:', m, 'still armed:', disarm(), '\\n')",
    "arm()",
    "m <- tryCatch(best_split(x)$threshold, error = conditionMessage)",
    "cat('best_split:', m, 'still armed:', disarm(), '\\n')"), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- system2(rscript, shQuote(child), stdout = TRUE, stderr = TRUE,
                 env = c(sprintf("LD_PRELOAD=%s", library_file),
                         sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":"))))
  expect_null(attr(out, "status"))
  expect_identical(out, c("by name: 1.5 still armed: 1 ", "best_split: 1.5 still armed: 1 "))
})
