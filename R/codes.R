# Category codes under the categorical criterion: whole numbers in 1..k,
# where k is `categories` when given, else the largest code or the largest
# number of factor levels, whichever is greater. Categories that no
# observation carries add nothing to any criterion, so the library is given
# the smallest table that gives the same bits: the largest code present (the
# `kind`), whatever k is.
check_codes <- function(prepared, categories, arg = "x", mixed_hint = TRUE) {
  data <- prepared$data
  names <- prepared$names
  if (prepared$scan[["fractional"]] > 0) fail_fractional(data, names, prepared$whole, arg, mixed_hint)
  observed <- prepared$scan[["missing"]] < length(data)
  present <- if (observed) prepared$scan[c("min", "max")] else c(1, 1)
  largest <- max(present[[2L]], vapply(prepared$levels, length, integer(1)), 1)
  if (largest > int_max)
    fail("`%s` must hold category codes of at most 2^31 - 1; it holds %s", arg,
         format(largest, digits = 15))
  k <- check_whole(if (is.null(categories)) largest else categories, "categories", 1)
  codes <- sprintf(if (is.null(categories)) "1..%d" else "1..categories = 1..%d", k)
  if (present[[1L]] < 1) {
    j <- which(colSums(data < 1, na.rm = TRUE) > 0)[1L]
    fail("`%s` must hold category codes in %s: column '%s' holds %s; factor() turns other codes (such as 0/1) into categories",
         arg, codes, names[j], shown(min(data[, j], na.rm = TRUE)))
  }
  if (present[[2L]] > k) {
    j <- which(colSums(data > k, na.rm = TRUE) > 0)[1L]
    fail("`%s` must hold category codes in %s: column '%s' holds %s; a larger `categories` admits larger codes",
         arg, codes, names[j], shown(max(data[, j], na.rm = TRUE)))
  }
  list(categories = k, kind = as.integer(present[[2L]]))
}

# The first column that holds a code with a fraction.
fail_fractional <- function(data, names, whole, arg, mixed_hint = TRUE) {
  for (j in which(!whole)) {
    v <- data[, j]
    fraction <- !is.na(v) & v != trunc(v)
    if (any(fraction))
      fail("`%s` must hold whole-number category codes%s: column '%s' holds %s; %sfactor() turns other values into categories",
           arg, if (mixed_hint) " under criterion = \"categorical\"" else "", names[j],
           shown(v[fraction][1L]),
           if (mixed_hint) "criterion = \"mixed\" (or the default \"auto\") takes numeric columns as continuous beside the categories, and " else "")
  }
}

# Bytes of the category tables the library allocates for a node of p
# variables with codes up to `kind`: one table of kind + 1 doubles for a node
# criterion; for a split search, three count tables of p * kind 32-bit
# integers besides.
category_table_bytes <- function(kind, p, search) {
  8 * (as.double(kind) + 1) + if (search) 12 * as.double(p) * kind else 0
}

# Memory the system can still give, in bytes (Inf where it cannot be read).
available_memory <- function() {
  info <- tryCatch(suppressWarnings(readLines("/proc/meminfo", n = 5L)),
                   error = function(e) character())
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (length(line) != 1L) return(Inf)
  1024 * as.double(sub("^MemAvailable: *([0-9]+) kB.*$", "\\1", line))
}

# Codes so large that the tables cannot be had are refused before the call:
# a table's element count must stay a 32-bit count (codes up to 2^31 - 3),
# and its size within the memory the system can give.
check_table_memory <- function(kind, p, search, arg = "x") {
  if (kind > int_max - 2L)
    fail("`%s` holds category codes up to %s: the library's category tables cannot hold so many categories; recode the categories as 1, 2, ... (factor() does)",
         arg, format(kind))
  need <- category_table_bytes(kind, p, search)
  if (need < 2^28) return(invisible(TRUE))
  have <- available_memory()
  if (need > have)
    fail("`%s` holds category codes up to %s: the library's category tables would need %s of memory, more than the %s available; recode the categories as 1, 2, ... (factor() does)",
         arg, shown(kind), format_bytes(need), format_bytes(have))
  invisible(TRUE)
}

format_bytes <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB")
  e <- min(max(floor(log(bytes, 1024)), 0), length(units) - 1L)
  sprintf("%s %s", format(bytes / 1024^e, digits = 3), units[e + 1L])
}
