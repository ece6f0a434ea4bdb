# Validates everything a criterion-based call needs and returns the data
# matrix, names, levels, row names, the criterion, the number of categories
# and the library's criterion kind (0, or the largest category code present). `search` marks
# calls that run the split search, whose tables are the larger.
prepare <- function(x, criterion, categories, minimum, why = "", arg = "x", search = FALSE,
                    na_action = "na.fail") {
  criterion <- check_choice(criterion, c("continuous", "categorical"), "criterion")
  categorical <- criterion == "categorical"
  if (!categorical && !is.null(categories))
    fail("`categories` applies only to criterion = \"categorical\"")
  prepared <- data_matrix(x, categorical, arg)
  prepared <- apply_na_action(prepared, na_action, arg, hint = search && minimum == 2L)
  check_rows(prepared$data, minimum, arg, why)
  prepared$criterion <- criterion
  prepared$kind <- 0L
  if (categorical) {
    codes <- check_codes(prepared, categories, arg)
    prepared$categories <- codes$categories
    prepared$kind <- codes$kind
    check_table_memory(codes$kind, ncol(prepared$data), search, arg)
  }
  prepared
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
