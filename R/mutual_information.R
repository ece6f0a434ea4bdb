mutual_information <- function(x, categories = NULL, k = NULL) {
  categories <- renamed_categories(categories, k, "mutual_information")
  prepared <- data_matrix(x)
  prepared <- apply_na_action(prepared, "na.fail", hint = FALSE)
  check_rows(prepared$data, 1L)
  check_sizes(nrow(prepared$data), ncol(prepared$data), square = TRUE)
  codes <- check_codes(prepared, categories, mixed_hint = FALSE)
  result <- native_mutual_information(prepared$data, codes$kind)
  dimnames(result) <- list(prepared$names, prepared$names)
  result
}
