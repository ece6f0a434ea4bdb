# The criteria a call may name. "auto" picks one from the columns' kinds:
# continuous for numbers only, categorical for categories only (factor,
# character, logical columns, or numeric codes when `categories` is given),
# mixed for a table of both or when variable weights are given.
criteria <- c("auto", "continuous", "categorical", "mixed")

# Validates everything a criterion-based call needs and returns the data
# matrix, names, levels, row names, the criterion, the number of categories
# and the library's criterion kind (0, or the largest category code present);
# under the mixed criterion `kinds` tells each column's kind and `kind` is 0.
# `search` marks calls that run the split search, whose tables are the
# larger.
prepare <- function(x, criterion, categories, minimum, why = "", arg = "x", search = FALSE,
                    na_action = "na.fail", weighted = FALSE) {
  criterion <- check_choice(criterion, criteria, "criterion")
  prepared <- data_matrix(x, arg)
  prepared <- apply_na_action(prepared, na_action, arg, hint = search && minimum == 2L)
  check_rows(prepared$data, minimum, arg, why)
  criterion <- chosen_criterion(criterion, prepared, categories, weighted, arg)
  prepared$criterion <- criterion
  prepared$kind <- 0L
  if (criterion == "continuous" && !is.null(categories))
    fail("`categories` applies only to criterion = \"categorical\"")
  if (criterion == "mixed" && !is.null(categories))
    fail("`categories` applies only to criterion = \"categorical\": under the mixed criterion each factor has its own levels; numeric columns are continuous (factor() makes numeric codes categories)")
  if (criterion == "categorical") {
    codes <- check_codes(prepared, categories, arg)
    prepared$categories <- codes$categories
    prepared$kind <- codes$kind
    check_table_memory(codes$kind, ncol(prepared$data), search, arg)
  }
  if (criterion == "mixed") {
    categorical <- prepared$kinds != "numeric"
    present <- rep(0L, length(categorical))
    for (j in which(categorical))
      present[j] <- as.integer(max(c(1, prepared$data[, j]), na.rm = TRUE))
    prepared$variable_categories <- present
    if (any(categorical)) check_table_memory(max(present), sum(categorical), search, arg)
  }
  prepared
}

# The criterion the call grows with; a column the named criterion cannot
# read is refused with what it is and which criterion reads it.
chosen_criterion <- function(criterion, prepared, categories, weighted, arg) {
  numeric <- prepared$kinds == "numeric"
  if (criterion == "auto") {
    if (weighted) return("mixed")
    if (all(numeric)) return(if (is.null(categories)) "continuous" else "categorical")
    if (!any(numeric)) return("categorical")
    return("mixed")
  }
  if (weighted && criterion != "mixed")
    fail("`variable_weights` apply under criterion = \"mixed\" (the default \"auto\" takes it when they are given); criterion = \"%s\" weighs every variable 1",
         criterion)
  if (criterion == "continuous" && !all(numeric)) {
    j <- which(!numeric)[1L]
    fail("`%s` column '%s' holds %s: criterion = \"continuous\" reads only numbers; criterion = \"mixed\" (or the default \"auto\") splits it by its levels beside the numeric columns, or as.numeric() makes it a number",
         arg, prepared$names[j], column_description(prepared, j))
  }
  criterion
}

# What a category column was in the user's data, for messages.
column_description <- function(prepared, j) {
  switch(prepared$classes[j], ordered = "an ordered factor", factor = "a factor",
         character = "character strings", logical = "logical values", "categories")
}

# `why` completes the message, e.g. " for a split".
check_rows <- function(data, minimum, arg = "x", why = "") {
  if (nrow(data) < minimum)
    fail("`%s` must have at least %d observation%s (rows)%s; it has %d", arg,
         minimum, if (minimum == 1L) "" else "s", why, nrow(data))
}

# The number of categories, given as `categories` or under its former name
# `k`, which still works with a warning that says what to write.
renamed_categories <- function(categories, k, caller) {
  if (is.null(k)) return(categories)
  if (!is.null(categories))
    fail("%s() takes the number of categories as `categories`; `k` is its former name: give only `categories`", caller)
  warning(sprintf("%s(): `k` is now called `categories`; write categories = %s", caller,
                  paste(deparse(k), collapse = " ")), call. = FALSE)
  k
}
