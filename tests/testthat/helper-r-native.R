# Helpers for the R interface tests.

# Raw bytes of doubles: tells -0 from +0 and NaN payloads apart.
bits <- function(x) writeBin(as.double(x), raw())

expect_same_bits <- function(actual, expected) {
  expect_identical(bits(actual), bits(expected))
}

# Runs `code` with the package's one door to native code replaced by a
# counter that refuses to run. Returns the number of attempted native calls
# and the message of the error `code` stopped with (NULL if none).
with_native_counted <- function(code) {
  ns <- asNamespace("vorn")
  original <- get("native", envir = ns)
  calls <- 0L
  unlockBinding("native", ns)
  assign("native", function(...) {
    calls <<- calls + 1L
    stop("native code reached")
  }, envir = ns)
  on.exit({
    assign("native", original, envir = ns)
    lockBinding("native", ns)
  })
  message <- tryCatch({
    force(code)
    NULL
  }, error = function(e) conditionMessage(e))
  list(calls = calls, message = message)
}

# The passengers of the Titanic, one row each: four factors.
titanic_passengers <- function() {
  counts <- as.data.frame(Titanic)
  rows <- counts[rep(seq_len(nrow(counts)), counts$Freq), 1:4]
  rownames(rows) <- NULL
  rows
}
