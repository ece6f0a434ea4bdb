# Frequency (case) weights: a row of weight w stands for w identical
# observations, as a row of a contingency table stands for its count. The
# tree is grown from the expanded rows, each row repeated w times in place,
# so it is the tree of x[rep(seq_len(nrow(x)), w), ] bit for bit. Identical
# rows always go to the same child (a cut or a set of levels sends a value
# one way), so every copy of a row ends in one leaf, which is the row's.

# The weights argument: a column of a data frame `x` named by a bare name or
# a string (then taken out of the variables), an expression evaluated among
# the columns of `x`, or a vector.
weights_argument <- function(expr, x, env) {
  if (is.data.frame(x)) {
    name <- if (is.symbol(expr)) as.character(expr)
            else if (is.character(expr) && length(expr) == 1L && !is.na(expr)) expr
    if (!is.null(name) && name %in% names(x)) return(list(values = x[[name]], column = name))
    if (is.character(expr) && length(expr) == 1L)
      fail("`weights` = \"%s\" names no column of `x` (its columns: %s)", expr,
           paste0("'", names(x), "'", collapse = ", "))
    values <- tryCatch(eval(expr, x, env), error = function(e)
      fail("`weights` = %s is neither a column of `x` nor an object that can be found: %s",
           paste(deparse(expr), collapse = " "), conditionMessage(e)))
    check_not_a_variable(values, x)
  } else {
    values <- eval(expr, env)
  }
  list(values = values, column = NULL)
}

# A counts column passed by value would also be taken as a variable.
check_not_a_variable <- function(values, x) {
  if (!is.numeric(values)) return(invisible(TRUE))
  for (name in names(x)) {
    v <- x[[name]]
    if (is.numeric(v) && !is.factor(v) && length(v) == length(values) &&
        identical(as.double(v), as.double(values)))
      fail("`weights` equal column '%s' of `x`, which would also be a variable: write weights = %s (the column's name) to take it out of the variables",
           name, name)
  }
  invisible(TRUE)
}

# Whole-number counts, one per row of the data (before na_action), whose
# expansion stays within the library's limit.
check_weights <- function(weights, n, p, rownames) {
  if (!is.numeric(weights) || is.factor(weights) || !is.null(dim(weights)))
    fail("`weights` must be a numeric vector of counts, one per row (it is %s)", class(weights)[1L])
  if (length(weights) != n)
    fail("`weights` must have one count per row of `x`: %d rows, %d weights", n, length(weights))
  row_name <- function(i) if (is.null(rownames)) sprintf("row %d", i) else sprintf("row '%s'", rownames[i])
  bad <- which(is.na(weights) | !is.finite(weights) | weights < 0 | weights != trunc(weights))
  if (length(bad) > 0L) {
    i <- bad[1L]
    fail("`weights` must be whole-number counts of 0 or more (frequency weights): %s has %s%s",
         row_name(i), shown(weights[i]),
         if (is.finite(weights[i]) && weights[i] > 0) "; weights that are not counts are not supported" else "")
  }
  total <- sum(as.double(weights))
  if (total * p > int_max)
    fail("`weights` stand for %s observations of %d variables, more than the library's limit of 2^31 - 1 values",
         format(total, big.mark = ","), p)
  invisible(TRUE)
}

# The prepared data with every complete row repeated as often as its weight
# says; the complete rows themselves are kept aside for those of weight 0,
# which are then sent down the tree by its rules.
expand_rows <- function(prepared, weights) {
  data <- prepared$data
  n <- nrow(data) + length(prepared$omitted)
  check_weights(weights, n, ncol(data), prepared$rownames)
  weights <- as.integer(weights)
  kept <- if (length(prepared$omitted) > 0L) weights[-prepared$omitted] else weights
  if (sum(kept) < 2L)
    fail("`x` must have at least 2 observations for a tree, each row counted as often as its weight says; it has %d",
         sum(kept))
  expanded <- data[rep(seq_len(nrow(data)), kept), , drop = FALSE]
  dimnames(expanded) <- list(NULL, colnames(data))
  prepared$complete_rows <- data
  prepared$data <- expanded
  prepared$weights <- weights
  prepared
}

# The leaf number of each complete row of a weighted tree, from those of the
# expanded rows: the first copy's; a row of weight 0 goes down the tree's
# rules as a new observation does.
weighted_row_leaves <- function(prepared, frame, expanded_leaves) {
  weights <- prepared$weights
  if (length(prepared$omitted) > 0L) weights <- weights[-prepared$omitted]
  leaves <- integer(length(weights))
  counted <- weights > 0L
  leaves[counted] <- expanded_leaves[(cumsum(weights) - weights + 1L)[counted]]
  if (!all(counted)) {
    values <- prepared$complete_rows[!counted, , drop = FALSE]
    scaling <- prepared$scaling
    if (!is.null(scaling))
      values <- (values - rep(scaling$center, each = nrow(values))) /
        rep(scaling$scale, each = nrow(values))
    leaves[!counted] <- cumsum(frame$leaf)[route(frame, values)]
  }
  leaves
}
