node_criterion <- function(x, criterion = c("auto", "continuous", "categorical", "mixed"),
                           categories = NULL, divisor = NULL, k = NULL, variable_weights = NULL) {
  categories <- renamed_categories(categories, k, "node_criterion")
  prepared <- prepare(x, criterion, categories, minimum = 1L, weighted = !is.null(variable_weights))
  data <- prepared$data
  if (any(data_kinds(prepared) == "continuous"))
    check_rows(data, 2L, why = sprintf(" for the %s criterion", prepared$criterion))
  divisor <- if (is.null(divisor)) nrow(data) else check_whole(divisor, "divisor")
  if (divisor == 0L) fail("`divisor` must not be 0")
  if (prepared$criterion != "mixed") return(native_criterion(data, prepared$kind, divisor))
  # The mixed criterion comes from the tree engine's root, with divisor 1;
  # dividing that by the divisor is the criterion's own last step.
  weights <- check_variable_weights(variable_weights, prepared$names)
  root <- split_node(data, engine_table(prepared, variable_weights = weights), threads = 1L,
                     max_depth = 0L)
  root$root_criterion / divisor
}
