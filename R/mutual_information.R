mutual_information <- function(x, k = NULL) {
  prepared <- data_matrix(x, categorical = TRUE)
  check_rows(prepared$data, 1L)
  check_sizes(nrow(prepared$data), ncol(prepared$data), square = TRUE)
  k <- check_codes(prepared$data, k, prepared$levels)
  result <- native_mutual_information(prepared$data, k)
  dimnames(result) <- list(prepared$names, prepared$names)
  result
}
