# The one door to the compiled library: `call` is a .C call, evaluated here.
# Every exported function validates its input completely and only then comes
# here, so a rejected call never reaches native code. A failure inside the
# library (it cannot allocate its work memory) ends the call with an R error
# that carries the library's message.
native <- function(call) {
  tryCatch(call, error = function(e) fail("vorn: %s", conditionMessage(e)))
}

# Node criterion of a validated double matrix; kind 0 is continuous, k > 0 is
# categorical with codes 1..k. The result is pre-filled with NA, which the
# library leaves in place when it cannot allocate its tables (the criterion
# itself is never NA: it is a number, or NaN from IEEE arithmetic).
native_criterion <- function(x, kind, divisor) {
  out <- native(.C(C_critR, x, nrow(x), ncol(x), kind, as.integer(divisor),
                   result = NA_real_, NAOK = TRUE))$result
  if (is.na(out) && !is.nan(out))
    fail("vorn: the node criterion could not allocate its tables")
  out
}

# Best split of a validated double matrix. Variable 0 marks a refusal: the
# library writes none of its three results when it cannot allocate its tables.
native_split <- function(x, kind) {
  out <- native(.C(C_split, x, nrow(x), ncol(x), kind, threshold = NA_real_,
                   variable = 0L, criterion = NA_real_, NAOK = TRUE))
  if (out$variable == 0L)
    fail("vorn: the split search could not allocate its tables (about %s for a node of %d observations)",
         format_bytes(split_scratch_bytes(nrow(x), ncol(x), kind)), nrow(x))
  out[c("threshold", "variable", "criterion")]
}

# A rough size of the split search's work memory: a few tables of the node's
# values, plus the category tables.
split_scratch_bytes <- function(n, p, kind) {
  4 * 8 * as.double(n) * p + if (kind > 0L) category_table_bytes(kind, p, TRUE) else 0
}

# Mutual information matrix of validated codes in 1..k (p before n, as the
# library expects). The result is left at NA when the tables cannot be
# allocated.
native_mutual_information <- function(x, k) {
  p <- ncol(x)
  out <- native(.C(C_im, x, p, nrow(x), k, result = rep(NA_real_, p * p),
                   NAOK = TRUE))$result
  if (p > 0L && is.na(out[1L]) && !is.nan(out[1L]))
    fail("vorn: the mutual information could not allocate its tables")
  matrix(out, p, p)
}
