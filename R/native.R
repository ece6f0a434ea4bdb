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
    fail("vorn: the node criterion could not allocate its tables: it needs about %s (two copies of the %s x %s data)",
         format_bytes(16 * as.double(nrow(x)) * ncol(x) + 24 * (as.double(nrow(x)) + ncol(x))),
         format(nrow(x)), format(ncol(x)))
  out
}

# The whole tree of a validated double matrix from the native engine (the
# table's kinds, categories and weights as engine_table() gives them), as
# plain vectors: nodes in preorder numbered from 1 (0 for none), each
# observation's leaf. The engine refuses what it cannot compute with a
# message, which ends the call as an R error; an interrupt (Ctrl-C) stops it
# within a fraction of a second and arrives as R's own interrupt condition.
# With `progress`, a call that runs past `progress_after` seconds shows where
# it stands on one line, updated every `progress_every` seconds and cleared
# at the end.
native_tree <- function(data, table, control, progress = FALSE, progress_after = 2,
                        progress_every = 0.25) {
  timing <- if (isTRUE(progress)) as.double(c(progress_after, progress_every)) else double(0)
  native(.Call(C_vorn_grow_tree, data, as.integer(table$criterion), as.integer(table$categories),
               as.integer(table$kinds), as.integer(table$variable_categories),
               as.double(table$weights), as.integer(control$min_size),
               as.integer(control$max_depth), as.double(control$min_decrease),
               as.integer(control$max_leaves), as.integer(control$threads), timing,
               if (is.null(control$max_surrogates)) integer(0) else as.integer(control$max_surrogates)))
}

# Mutual information matrix of validated codes in 1..k (p before n, as the
# library expects). The result is left at NA when the tables cannot be
# allocated.
native_mutual_information <- function(x, k) {
  p <- ncol(x)
  out <- native(.C(C_im, x, p, nrow(x), k, result = rep(NA_real_, p * p),
                   NAOK = TRUE))$result
  if (p > 0L && is.na(out[1L]) && !is.nan(out[1L]))
    fail("vorn: the mutual information could not allocate its tables: it needs at least %s (a copy of the %s x %s codes)",
         format_bytes(as.double(nrow(x)) * p), format(nrow(x)), format(p))
  matrix(out, p, p)
}
