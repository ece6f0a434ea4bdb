best_split <- function(x, criterion = c("continuous", "categorical"), k = NULL) {
  prepared <- prepare(x, criterion, k, minimum = 3L, why = " for a split")
  data <- prepared$data
  kind <- prepared$kind
  g <- native_criterion(data, kind, nrow(data))
  answer <- native_split(data, kind)
  j <- answer$variable
  found <- isTRUE(answer$criterion < g)
  result <- list(variable = prepared$names[j], index = j,
                 threshold = answer$threshold, criterion = answer$criterion,
                 node_criterion = g, found = found,
                 left = NULL, cutpoint = NA_real_, inclusive = NA,
                 rule = NULL, n = nrow(data))
  if (found) {
    cut <- rebuild_cut(data, j, answer$threshold, answer$criterion, kind)
    result$left <- cut$left
    result$cutpoint <- cut$cutpoint
    result$inclusive <- cut$inclusive
    levels <- prepared$levels[[j]]
    present <- if (!is.null(levels)) sort(unique(data[, j]))
    result$rule <- vapply(c(left = "left", right = "right"), function(side)
      rule_text(prepared$names[j], cut$cutpoint, cut$inclusive, levels, side,
                getOption("digits"), present), "")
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
