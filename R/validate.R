# Input checks shared by the exported functions. Each stops with a message
# that names the argument and the problem; none of them calls native code.

fail <- function(...) stop(sprintf(...), call. = FALSE)

int_max <- .Machine$integer.max

# A single whole number in [lower, upper], returned as an integer.
check_whole <- function(value, arg, lower = -int_max, upper = int_max) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      !is.finite(value) || value != trunc(value))
    fail("`%s` must be a single whole number", arg)
  if (value < lower || value > upper) {
    if (value < lower && upper == int_max)
      fail("`%s` must be at least %s (got %s)", arg, format(lower), format(value))
    fail("`%s` must lie in %s..%s (got %s)", arg, format(lower), format(upper),
         format(value))
  }
  as.integer(value)
}

# A single finite number in [lower, upper].
check_number <- function(value, arg, lower, upper) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || !is.finite(value))
    fail("`%s` must be a single finite number", arg)
  if (value < lower || value > upper)
    fail("`%s` must lie between %s and %s (got %s)", arg, format(lower),
         format(upper), format(value))
  as.double(value)
}

# One of `choices`, unambiguously abbreviated; the default vector means the
# first choice, as with match.arg().
check_choice <- function(value, choices, arg) {
  if (identical(value, choices)) return(choices[1L])
  if (!is.character(value) || length(value) != 1L || is.na(value))
    fail("`%s` must be one of %s", arg, paste0('"', choices, '"', collapse = ", "))
  hit <- pmatch(value, choices)
  if (is.na(hit))
    fail("`%s` must be one of %s (got \"%s\")", arg,
         paste0('"', choices, '"', collapse = ", "), value)
  choices[hit]
}

# The library takes n, p (and for the mutual information p * p result cells)
# as 32-bit integers and addresses the data with 32-bit offsets.
check_sizes <- function(n, p, arg = "x", square = FALSE) {
  if (as.double(n) * p > int_max)
    fail("`%s` is too large: %s rows times %s columns exceed the library's limit of 2^31 - 1 values",
         arg, format(n), format(p))
  if (square && as.double(p) * p > int_max)
    fail("`%s` has too many columns: %s columns give more than 2^31 - 1 result cells",
         arg, format(p))
  invisible(TRUE)
}

# Variable names, with V1, V2, ... for columns that have none.
default_names <- function(names, p) {
  if (is.null(names)) names <- rep("", p)
  missing <- is.na(names) | names == ""
  names[missing] <- paste0("V", which(missing))
  names
}

# Turns `x` into the double matrix the library reads, column-major as R keeps
# it. Accepts a numeric matrix, a numeric vector (one variable) or a data frame
# of numeric columns; factors (as their level codes) only when `categorical`.
# Returns the matrix, the variable names and, per column, the factor levels
# (NULL for numeric columns).
data_matrix <- function(x, categorical, arg = "x") {
  levels <- NULL
  if (is.data.frame(x)) {
    p <- length(x)
    n <- nrow(x)
    check_sizes(n, p, arg)
    names <- default_names(names(x), p)
    levels <- vector("list", p)
    columns <- vector("list", p)
    for (j in seq_len(p)) {
      v <- x[[j]]
      if (is.factor(v)) {
        if (!categorical)
          fail("`%s` column '%s' is a factor: factors are accepted only with criterion = \"categorical\"",
               arg, names[j])
        levels[[j]] <- levels(v)
        v <- as.integer(v)
      } else if (!is.numeric(v) || !is.null(dim(v))) {
        fail("`%s` column '%s' must be numeric%s (it is %s)", arg, names[j],
             if (categorical) " or a factor" else "", class(v)[1L])
      }
      columns[[j]] <- as.double(v)
    }
    data <- matrix(unlist(columns, use.names = FALSE), n, p)
    if (all(vapply(levels, is.null, logical(1)))) levels <- NULL
  } else if (is.factor(x)) {
    if (!categorical)
      fail("`%s` is a factor: factors are accepted only with criterion = \"categorical\"", arg)
    names <- "V1"
    levels <- list(levels(x))
    data <- matrix(as.double(as.integer(x)), ncol = 1L)
  } else if (is.numeric(x) && (is.matrix(x) || is.null(dim(x)))) {
    if (is.matrix(x)) {
      check_sizes(nrow(x), ncol(x), arg)
      names <- default_names(colnames(x), ncol(x))
      data <- matrix(as.double(x), nrow(x), ncol(x))
    } else {
      check_sizes(length(x), 1, arg)
      names <- "V1"
      data <- matrix(as.double(x), ncol = 1L)
    }
  } else {
    fail("`%s` must be a numeric matrix, a numeric vector or a data frame of numeric columns%s",
         arg, if (categorical) " or factors" else "")
  }
  for (j in seq_len(ncol(data))) {
    v <- data[, j]
    if (anyNA(v))
      fail("`%s` must not contain missing values (NA or NaN): variable '%s' has %d",
           arg, names[j], sum(is.na(v)))
    if (any(is.infinite(v)))
      fail("`%s` must contain only finite values: variable '%s' holds Inf or -Inf",
           arg, names[j])
  }
  list(data = data, names = names, levels = levels)
}

# `why` completes the message, e.g. " for a split".
check_rows <- function(data, minimum, arg = "x", why = "") {
  if (nrow(data) < minimum)
    fail("`%s` must have at least %d observation%s (rows)%s; it has %d", arg,
         minimum, if (minimum == 1L) "" else "s", why, nrow(data))
  if (ncol(data) < 1L)
    fail("`%s` must have at least one variable (column)", arg)
}

# Category codes must be whole numbers in 1..k. Without `k`, k is the largest
# code or the largest number of factor levels, whichever is greater.
check_codes <- function(data, k, levels, arg = "x") {
  if (!all(data == trunc(data))) {
    j <- which(colSums(data != trunc(data)) > 0)[1L]
    fail("`%s` must hold whole-number category codes: column %d holds %s", arg, j,
         format(data[data[, j] != trunc(data[, j]), j][1L], digits = 17))
  }
  largest <- max(data, vapply(levels, length, integer(1)), 1)
  if (largest > int_max)
    fail("`%s` must hold category codes of at most 2^31 - 1; it holds %s", arg,
         format(largest, digits = 17))
  if (is.null(k)) {
    k <- check_whole(largest, "k", 1)
  } else {
    k <- check_whole(k, "k", 1)
  }
  low <- min(data)
  if (low < 1 || max(data) > k)
    fail("`%s` must hold category codes in 1..k = 1..%d; it holds %s", arg, k,
         format(if (low < 1) low else max(data)))
  k
}

# Validates everything a criterion-based call needs and returns the data
# matrix, names, levels and the library's criterion kind (0 or k).
prepare <- function(x, criterion, k, minimum, why = "", arg = "x") {
  criterion <- check_choice(criterion, c("continuous", "categorical"), "criterion")
  categorical <- criterion == "categorical"
  if (!categorical && !is.null(k))
    fail("`k` applies only to criterion = \"categorical\"")
  prepared <- data_matrix(x, categorical, arg)
  check_rows(prepared$data, minimum, arg, why)
  prepared$criterion <- criterion
  prepared$kind <- if (categorical)
    check_codes(prepared$data, k, prepared$levels, arg) else 0L
  prepared
}
