# The one door to the compiled library. Every exported function validates its
# input completely and only then comes here, so a rejected call never reaches
# native code.
# `.Call` for the tree engine, `.C` for the library's host entry points.
native <- function(routine, ..., call = FALSE) {
  if (call) .Call(routine, ...) else .C(routine, ..., NAOK = TRUE)
}

# Node criterion of a validated double matrix; kind 0 is continuous, k > 0 is
# categorical with k categories. The result is pre-filled with NA, which the
# library leaves in place when it cannot allocate its tables (the criterion
# itself is never NA: it is a number, or NaN from IEEE arithmetic).
native_criterion <- function(x, kind, divisor) {
  out <- native(C_critR, x, nrow(x), ncol(x), kind, divisor,
                result = NA_real_)$result
  if (is.na(out) && !is.nan(out))
    stop("vorn: the node criterion could not allocate its tables", call. = FALSE)
  out
}

# Best split of a validated double matrix. Variable 0 marks a refusal: the
# library writes none of its three results when it cannot allocate its tables.
native_split <- function(x, kind) {
  out <- native(C_split, x, nrow(x), ncol(x), kind, threshold = NA_real_,
                variable = 0L, criterion = NA_real_)
  if (out$variable == 0L)
    stop("vorn: the split search could not allocate its tables", call. = FALSE)
  out[c("threshold", "variable", "criterion")]
}

# Mutual information matrix of validated codes in 1..k (p before n, as the
# library expects). The result is left at NA when the tables cannot be
# allocated.
native_mutual_information <- function(x, k) {
  p <- ncol(x)
  out <- native(C_im, x, p, nrow(x), k, result = rep(NA_real_, p * p))$result
  if (p > 0L && is.na(out[1L]) && !is.nan(out[1L]))
    stop("vorn: the mutual information could not allocate its tables", call. = FALSE)
  matrix(out, p, p)
}
