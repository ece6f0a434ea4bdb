# Checks of single arguments shared by the exported functions. Each stops with
# a message that names the argument and the problem; none calls native code.

fail <- function(...) stop(sprintf(...), call. = FALSE)

int_max <- .Machine$integer.max

# A value as messages show it: seven significant digits, as R prints.
shown <- function(value) format(value, digits = 7)

# Any R value as a message shows it: short vectors as R would write them,
# anything else by its class and length.
shown_value <- function(value) {
  if (is.atomic(value) && length(value) >= 1L && length(value) <= 3L && is.null(dim(value)))
    return(paste(deparse(unclass(value), width.cutoff = 60L)[1L], collapse = ""))
  sprintf("%s of length %d", shown_class(value), length(value))
}

# The class a message names: a column wrapped in I() is named by what it
# holds ("list", "character", ...), not "AsIs".
shown_class <- function(value) {
  classes <- setdiff(class(value), "AsIs")
  if (length(classes) == 0L) classes <- class(unclass(value))
  classes[1L]
}

# A single whole number in [lower, upper], returned as an integer.
check_whole <- function(value, arg, lower = -int_max, upper = int_max) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      !is.finite(value) || value != trunc(value))
    fail("`%s` must be a single whole number", arg)
  if (value < lower || value > upper) {
    if (value < lower && upper == int_max)
      fail("`%s` must be at least %s (got %s)", arg, shown(lower), shown(value))
    fail("`%s` must lie in %s..%s (got %s)", arg, format(lower), format(upper),
         format(value, digits = 15))
  }
  as.integer(value)
}

# Whole numbers in [lower, upper], one or more, returned as integers.
check_wholes <- function(values, arg, lower, upper) {
  if (!is.numeric(values) || length(values) == 0L)
    fail("`%s` must be one or more whole numbers", arg)
  vapply(values, check_whole, integer(1), arg = arg, lower = lower, upper = upper)
}

# A single finite number in [lower, upper].
check_number <- function(value, arg, lower, upper) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || !is.finite(value))
    fail("`%s` must be a single finite number", arg)
  if (value < lower || value > upper)
    fail("`%s` must lie between %s and %s (got %s)", arg, shown(lower),
         shown(upper), shown(value))
  as.double(value)
}

check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    fail("`%s` must be TRUE or FALSE", arg)
  value
}

# One of `choices`, unambiguously abbreviated; the default vector means the
# first choice, as with match.arg().
check_choice <- function(value, choices, arg) {
  if (identical(value, choices)) return(choices[1L])
  listed <- paste0('"', choices, '"', collapse = ", ")
  if (!is.character(value) || length(value) != 1L || is.na(value))
    fail("`%s` must be one of %s", arg, listed)
  hit <- pmatch(value, choices)
  if (is.na(hit)) fail("`%s` must be one of %s (got \"%s\")", arg, listed, value)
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

check_tree <- function(tree, arg = "tree") {
  if (!inherits(tree, "vorn_tree"))
    fail("`%s` must be a tree from grow_tree()", arg)
}
