node_criterion <- function(x, criterion = c("continuous", "categorical"),
                           categories = NULL, divisor = NULL, k = NULL) {
  categories <- renamed_categories(categories, k, "node_criterion")
  prepared <- prepare(x, criterion, categories, minimum = 1L)
  data <- prepared$data
  if (prepared$criterion == "continuous")
    check_rows(data, 2L, why = " for the continuous criterion")
  divisor <- if (is.null(divisor)) nrow(data) else check_whole(divisor, "divisor")
  if (divisor == 0L) fail("`divisor` must not be 0")
  native_criterion(data, prepared$kind, divisor)
}
