# Helpers for the R interface tests.

# Raw bytes of doubles: tells -0 from +0 and NaN payloads apart.
bits <- function(x) writeBin(as.double(x), raw())

expect_same_bits <- function(actual, expected) {
  expect_identical(bits(actual), bits(expected))
}

# The entry points through .C by name, with the host's argument positions, as
# a user calls them. NAOK lets NaN (and NA sentinels) reach the library.
crit_c <- function(x, kind, divisor = nrow(x)) {
  .C("critR", x, nrow(x), ncol(x), as.integer(kind), as.integer(divisor),
     result = double(1), NAOK = TRUE, PACKAGE = "vorn")
}
critR_by_hand <- function(x, kind, divisor) crit_c(x, kind, divisor)$result

split_c <- function(x, kind = 0L) {
  .C("split", x, nrow(x), ncol(x), as.integer(kind),
     threshold = double(1), variable = integer(1), criterion = double(1),
     NAOK = TRUE, PACKAGE = "vorn")
}
# surr's fifth argument is never read; hosts pass a number there.
surr_c <- function(x, kind = 0L, ignored = 0) {
  .C("surr", x, nrow(x), ncol(x), as.integer(kind), ignored,
     threshold = double(1), variable = integer(1), criterion = double(1),
     NAOK = TRUE, PACKAGE = "vorn")
}
answer <- function(out) out[c("threshold", "variable", "criterion")]
split_by_hand <- function(x, kind, entry = "split") {
  answer(if (entry == "surr") surr_c(x, kind) else split_c(x, kind))
}

# The mutual information matrix (p before n). The result is pre-filled with
# NA so that a refused call, which writes nothing, can be told apart.
im_c <- function(x, k, p = ncol(x), n = nrow(x)) {
  storage.mode(x) <- "double"
  .C("im", x, as.integer(p), as.integer(n), as.integer(k),
     result = rep(NA_real_, max(p * p, 1)), NAOK = TRUE, PACKAGE = "vorn")$result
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

# Runs `code` with the package's function `name` replaced by `value`.
with_binding <- function(name, value, code) {
  ns <- asNamespace("vorn")
  original <- get(name, envir = ns)
  unlockBinding(name, ns)
  assign(name, value, envir = ns)
  on.exit({
    assign(name, original, envir = ns)
    lockBinding(name, ns)
  })
  force(code)
}

# Each case is a call and the message it must stop with, before any native
# call.
expect_refusals <- function(cases) {
  for (case in cases) {
    seen <- with_native_counted(eval(case[[1]], parent.frame()))
    label <- deparse(case[[1]])
    expect_identical(seen$calls, 0L, label = label)
    expect_false(is.null(seen$message), label = label)
    expect_match(seen$message, case[[2]], label = label)
  }
}

# The passengers of the Titanic, one row each: four factors.
titanic_passengers <- function() {
  counts <- as.data.frame(Titanic)
  rows <- counts[rep(seq_len(nrow(counts)), counts$Freq), 1:4]
  rownames(rows) <- NULL
  rows
}

# Rows of the tree's data in node `id`, from `where` and the frame.
members <- function(tree, id) vorn:::node_observations(tree, id)
