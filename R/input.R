# Turns the user's data into the double matrix the library reads, column-major
# as R keeps it. Accepts a numeric matrix, a vector (one variable), a
# character or logical matrix, or a data frame. Each column keeps its kind:
# "numeric" (numbers, as they are), "factor" (an unordered factor, a
# character or a logical column, as its level codes 1, 2, ...: character
# levels sorted as factor() sorts them, logical ones FALSE, TRUE) or
# "ordered" (an ordered factor's codes); the criterion then decides what each
# kind is. Returns the matrix, the variable names, the kinds, per column the
# levels (NULL for numeric columns), the row names (NULL when there are none
# to carry), which columns hold codes that are whole by construction, and
# which rows miss a value.
data_matrix <- function(x, arg = "x") {
  if (inherits(x, "dist"))
    fail("`%s` is a dist object (distances between observations): vorn splits observations on their variables, so pass the data the distances came from", arg)
  prepared <- if (is.matrix(x) && is.numeric(x)) numeric_matrix(x, arg)
              else column_matrix(data_columns(x, arg), arg)
  prepared$scan <- scan_values(prepared$data)
  prepared$incomplete <- NULL
  if (prepared$scan[["missing"]] > 0) prepared$incomplete <- rowSums(is.na(prepared$data)) > 0
  if (prepared$scan[["infinite"]] > 0) fail_infinite(prepared$data, prepared$names, arg)
  prepared
}

# A numeric matrix is read as it is (converted once when it is integer).
numeric_matrix <- function(x, arg) {
  p <- ncol(x)
  if (p < 1L) fail("`%s` must have at least one variable (column)", arg)
  check_sizes(nrow(x), p, arg)
  names <- variable_names(colnames(x), p, arg)
  data <- x
  if (!is.double(data)) {
    data <- as.double(x)
    dim(data) <- dim(x)
  }
  list(data = data, names = names, kinds = rep("numeric", p), classes = rep("numeric", p),
       levels = NULL, rownames = rownames(x), whole = rep(is.integer(x), p))
}

column_matrix <- function(columns, arg) {
  p <- length(columns$values)
  if (p < 1L) fail("`%s` must have at least one variable (column)", arg)
  n <- length(columns$values[[1L]])
  check_sizes(n, p, arg)
  names <- variable_names(columns$names, p, arg)
  data <- if (n > 0L) vapply(columns$values, as.double, numeric(n)) else matrix(0, 0L, p)
  dim(data) <- c(n, p)
  levels <- columns$levels
  if (all(vapply(levels, is.null, logical(1)))) levels <- NULL
  list(data = data, names = names, kinds = columns$kinds, classes = columns$classes, levels = levels,
       rownames = columns$rownames, whole = columns$whole)
}

# Missing, infinite and fractional values and the range of the others, in
# one native pass over the data.
scan_values <- function(data) {
  stats::setNames(.Call(C_vorn_scan_values, data),
                  c("missing", "infinite", "fractional", "min", "max"))
}

# The columns of `x` as a list of vectors, with their names and levels.
data_columns <- function(x, arg) {
  if (is.data.frame(x)) return(frame_columns(x, arg))
  if (is.matrix(x) && (is.numeric(x) || is_category(x))) {
    values <- lapply(seq_len(ncol(x)), function(j) x[, j])
    return(category_columns(values, colnames(x), rownames(x), arg))
  }
  if (is.null(dim(x)) && (is.numeric(x) || is_category(x)))
    return(category_columns(list(x), NULL, names(x), arg))
  if (is.null(dim(x)) && is.atomic(x) && length(x) > 0L)
    fail("`%s` %s", arg, refused_column(x, "it"))
  fail("`%s` must be a numeric matrix, a vector or a data frame of numeric, factor, character or logical columns",
       arg)
}

is_category <- function(v) is.factor(v) || is.character(v) || is.logical(v)

frame_columns <- function(x, arg) {
  values <- unclass(x)
  attributes(values) <- NULL
  if (length(values) == 0L)
    fail("`%s` has no columns: a data frame of at least one variable is needed", arg)
  lengths <- vapply(values, NROW, integer(1))
  if (any(lengths != .row_names_info(x, 2L)))
    fail("`%s` is a data frame whose columns do not match its row names (%d rows); build it with data.frame()",
         arg, .row_names_info(x, 2L))
  category_columns(values, names(x), row_names(x), arg)
}

# Factors, character and logical columns become level codes; numeric columns
# stay as they are. Any other column is refused with what it is and how to
# make it one of these.
category_columns <- function(values, names, rownames, arg) {
  p <- length(values)
  shown_names <- default_names(names, p)
  levels <- vector("list", p)
  whole <- logical(p)
  kinds <- classes <- rep("numeric", p)
  for (j in seq_len(p)) {
    v <- values[[j]]
    if (!is.null(dim(v)) || !(is.numeric(v) || is_category(v)))
      fail("`%s` column '%s' %s", arg, shown_names[j], refused_column(v, shown_names[j]))
    if (is.numeric(v) && !is.factor(v)) {
      whole[j] <- is.integer(v)
      next
    }
    if (is.logical(v)) {
      levels[[j]] <- c("FALSE", "TRUE")
      values[[j]] <- as.integer(v) + 1L
      kinds[j] <- "factor"
      classes[j] <- "logical"
    } else {
      f <- if (is.factor(v)) v else factor(v)
      levels[[j]] <- levels(f)
      kinds[j] <- if (is.ordered(f)) "ordered" else "factor"
      classes[j] <- if (is.ordered(f)) "ordered" else if (is.factor(v)) "factor" else "character"
      values[[j]] <- as.integer(f)
    }
    whole[j] <- TRUE
  }
  list(values = values, names = names, kinds = kinds, classes = classes, levels = levels,
       rownames = rownames, whole = whole)
}

# What a column that is neither numbers nor categories is, and how to make
# it one ("is a Date: ..."); `name` is how the fix refers to the column.
refused_column <- function(v, name) {
  if (!is.null(dim(v)))
    return(sprintf("is a %s of %d columns inside the data frame: give each of its columns a column of its own",
                   if (is.data.frame(v)) "data frame" else "matrix", NCOL(v)))
  what <- function(kind, fix)
    sprintf("is %s: vorn splits numbers and categories (factor, character or logical columns); %s",
            kind, fix)
  if (inherits(v, "Date"))
    return(what("a Date", sprintf("as.numeric(%s) gives days since 1970-01-01, and months(%s) or format(%s, '%%Y') a category",
                                  name, name, name)))
  if (inherits(v, c("POSIXct", "POSIXlt")))
    return(what(sprintf("a date-time (%s)", if (inherits(v, "POSIXct")) "POSIXct" else "POSIXlt"),
                sprintf("as.numeric(as.POSIXct(%s)) gives seconds since 1970-01-01 UTC, and format(%s, '%%H') or cut(%s, 'month') a category",
                        name, name, name)))
  if (inherits(v, "difftime"))
    return(what(sprintf("a time difference (difftime, in %s)", attr(v, "units")),
                sprintf("as.numeric(%s, units = '%s') gives numbers", name, attr(v, "units"))))
  if (is.complex(v))
    return(what("complex", sprintf("Re(%s), Im(%s), Mod(%s) or Arg(%s) give numbers",
                                   name, name, name, name)))
  if (is.raw(v)) return(what("raw bytes", sprintf("as.integer(%s) gives numbers", name)))
  if (is.list(v))
    return(what("a list", "a column must hold one number or category per row: unlist() it, or make one column of each element"))
  what(sprintf("of class %s", shown_class(v)),
       sprintf("as.numeric(%s) or factor(%s) makes it a number or a category", name, name))
}

# Names V1, V2, ... for columns that have none.
default_names <- function(names, p) {
  if (is.null(names)) names <- rep("", p)
  missing <- is.na(names) | names == ""
  names[missing] <- paste0("V", which(missing))
  names
}

# Rules, profiles and predict() find a variable by its name, so names must be
# unique.
variable_names <- function(names, p, arg) {
  names <- default_names(names, p)
  twice <- unique(names[duplicated(names)])
  if (length(twice) > 0L)
    fail("`%s` has duplicated column names %s: give each column its own name (for example with make.unique())",
         arg, paste0("'", twice, "'", collapse = ", "))
  names
}

# Infinite values have no place in a sum of squares or among codes.
fail_infinite <- function(data, names, arg) {
  j <- which(colSums(is.infinite(data)) > 0)[1L]
  fail("`%s` must contain only finite values: variable '%s' holds %s", arg, names[j],
       shown(data[is.infinite(data[, j]), j][1L]))
}

# Rows with a missing value: kept (na.pass, their missing values placed by
# surrogate splits), refused (na.fail) or dropped (na.omit, na.exclude).
# Dropped rows are remembered, with the class of their action ("omit" or
# "exclude"), so that outputs can leave them out or give them NA.
apply_na_action <- function(prepared, na_action, arg = "x", hint = TRUE) {
  incomplete <- prepared$incomplete
  prepared$omitted <- NULL
  if (is.null(incomplete) || na_action == "na.pass") return(prepared)
  if (na_action == "na.fail") {
    j <- which(colSums(is.na(prepared$data)) > 0)[1L]
    fail("`%s` must not contain missing values (NA or NaN): variable '%s' has %d%s",
         arg, prepared$names[j], sum(is.na(prepared$data[, j])),
         if (hint) "; the default na_action = na.pass keeps them (surrogate splits place them), na.omit drops the rows that have them" else "")
  }
  omitted <- which(incomplete)
  prepared$data <- prepared$data[-omitted, , drop = FALSE]
  prepared$scan <- scan_values(prepared$data)
  prepared$omitted <- structure(omitted, names = prepared$rownames[omitted],
                                class = if (na_action == "na.exclude") "exclude" else "omit")
  prepared
}

# `actions`: the ones the caller takes, as functions of stats or their names.
check_na_action <- function(na_action, actions = c("na.pass", "na.fail", "na.omit", "na.exclude")) {
  if (is.function(na_action)) {
    for (name in actions)
      if (identical(na_action, get(name, envir = asNamespace("stats")))) return(name)
  } else if (is.character(na_action) && length(na_action) == 1L && na_action %in% actions) {
    return(na_action)
  }
  fail("`na_action` must be %s", paste(c(paste(actions[-length(actions)], collapse = ", "),
                                          actions[length(actions)]), collapse = " or "))
}

# Row names worth carrying: a data frame's own (not 1, 2, ...), a matrix's.
row_names <- function(x) {
  if (!is.data.frame(x)) return(rownames(x))
  if (.row_names_info(x) > 0L) row.names(x)
}
