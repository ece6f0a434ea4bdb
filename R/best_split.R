best_split <- function(x, criterion = c("auto", "continuous", "categorical", "mixed"),
                       categories = NULL, threads = default_threads(),
                       factor_splits = c("subset", "order", "prefix"), k = NULL,
                       progress = getOption("vorn.progress", interactive()),
                       variable_weights = NULL) {
  categories <- renamed_categories(categories, k, "best_split")
  threads <- check_whole(threads, "threads", 1L)
  progress <- check_flag(progress, "progress")
  prepared <- prepare(x, criterion, categories, minimum = 3L, why = " for a split", search = TRUE,
                      weighted = !is.null(variable_weights))
  data <- prepared$data
  weights <- check_variable_weights(variable_weights, prepared$names)
  answer <- split_node(data, engine_table(prepared, factor_splits, weights), threads, progress)
  g <- answer$node_criterion
  j <- answer$variable
  result <- list(variable = prepared$names[j], index = j,
                 threshold = answer$threshold, criterion = answer$criterion,
                 node_criterion = g, found = answer$found,
                 left = answer$left, cutpoint = answer$cutpoint,
                 inclusive = answer$inclusive, left_levels = answer$left_levels,
                 rule = NULL, n = nrow(data))
  if (answer$found) {
    levels <- prepared$levels[[j]]
    present <- if (!is.null(levels)) present_codes(data[, j])
    result$rule <- vapply(c(left = "left", right = "right"), function(side)
      rule_text(prepared$names[j], answer$cutpoint, answer$inclusive, levels, side,
                getOption("digits"), present, answer$left_levels), "")
    names(result$left) <- prepared$rownames
  }
  structure(result, class = "vorn_split")
}

print.vorn_split <- function(x, digits = getOption("digits"), ...) {
  cat(sprintf("Best split of %d observations\n", x$n))
  if (!x$found) {
    cat(sprintf("  no cut lowers the node criterion %s\n",
                format(x$node_criterion, digits = digits)))
    return(invisible(x))
  }
  n_left <- sum(x$left)
  cat(sprintf("  left  (%d): %s\n", n_left, x$rule[["left"]]))
  cat(sprintf("  right (%d): %s\n", x$n - n_left, x$rule[["right"]]))
  cat(sprintf("  split criterion %s, node criterion %s\n",
              format(x$criterion, digits = digits),
              format(x$node_criterion, digits = digits)))
  invisible(x)
}
